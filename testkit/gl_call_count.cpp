/*
 * Counts GL calls by swapping libepoxy's function-pointer entry points. For each listed entry,
 * Hook saves the current pointer and stores a wrapper that increments the shared g_calls and then
 * forwards. Hooks applies install or remove across the whole list. The constructor resets the
 * counter before installing, and the destructor writes the saved pointers back.
 */
#include "testkit/gl_call_count.h"

#include <epoxy/gl.h>

#include <type_traits>

namespace testkit {

namespace {

int g_calls = 0;

template <auto& Entry, typename Fn>
struct Hook;

// Deducing the return and parameter types from the entry's pointer type gives counted the exact
// signature the entry holds, so it can be assigned into it.
template <auto& Entry, typename R, typename... Args>
struct Hook<Entry, R (*)(Args...)> {
  // There is one saved pointer per entry point, because each entry is its own template instance.
  static inline R (*saved)(Args...) = nullptr;
  static R counted(Args... args) {
    // The call is counted before it is forwarded, so it counts even when the forwarded call fails.
    ++g_calls;
    return saved(args...);
  }
  static void install() {
    saved = Entry;
    Entry = counted;
  }
  static void remove() { Entry = saved; }
};

template <auto&... Entries>
struct Hooks {
  // The comma fold installs each entry in list order.
  static void install() { (Hook<Entries, std::remove_reference_t<decltype(Entries)>>::install(), ...); }
  static void remove() { (Hook<Entries, std::remove_reference_t<decltype(Entries)>>::remove(), ...); }
};

using Counted = Hooks<
    // State and read-back.
    epoxy_glEnable, epoxy_glDisable, epoxy_glGetIntegerv, epoxy_glGetString, epoxy_glGetError, epoxy_glViewport,
    epoxy_glClear, epoxy_glClearColor, epoxy_glBlendFunc, epoxy_glReadBuffer, epoxy_glReadPixels,
    epoxy_glPushAttrib, epoxy_glPopAttrib, epoxy_glActiveTexture, epoxy_glBindFramebuffer,
    // Textures.
    epoxy_glGenTextures, epoxy_glDeleteTextures, epoxy_glBindTexture, epoxy_glTexParameteri, epoxy_glTexImage2D,
    epoxy_glCopyTexImage2D, epoxy_glCopyTexSubImage2D, epoxy_glTexEnvi,
    // Shaders, programs and uniforms.
    epoxy_glCreateShader, epoxy_glShaderSource, epoxy_glCompileShader, epoxy_glGetShaderiv,
    epoxy_glGetShaderInfoLog, epoxy_glDeleteShader, epoxy_glCreateProgram, epoxy_glAttachShader,
    epoxy_glLinkProgram, epoxy_glGetProgramiv, epoxy_glDeleteProgram, epoxy_glUseProgram,
    epoxy_glGetUniformLocation, epoxy_glUniform1f, epoxy_glUniform3f,
    // Matrices and immediate mode.
    epoxy_glMatrixMode, epoxy_glPushMatrix, epoxy_glPopMatrix, epoxy_glLoadIdentity, epoxy_glOrtho,
    epoxy_glTranslatef, epoxy_glRotatef, epoxy_glScalef, epoxy_glBegin, epoxy_glEnd, epoxy_glVertex2f,
    epoxy_glTexCoord2f, epoxy_glColor4f>;

}  // namespace

GlCallCount::GlCallCount() {
  g_calls = 0;
  Counted::install();
}

GlCallCount::~GlCallCount() { Counted::remove(); }

int GlCallCount::calls() const { return g_calls; }

}  // namespace testkit
