/*
 * Implements the end-to-end test hook. from_environment reads the listed scripts, the constructor
 * makes the new instance the process's active hook, install injects the scripts into the page, and
 * call serves the page's "test:*" requests. record, take_launch, navigation_refused,
 * message_dialog_shown and window_closed collect checks and seen events, and finish turns the
 * tally into the exit status. In call, each branch either answers its reply once or hands it on to
 * an asynchronous snapshot that answers it later.
 */
#include "test_hook.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <cairo.h>

#include "shell.h"
#include "shell_args.h"
#include "shell_rules.h"

namespace dizoda {

namespace {

// Set by the constructor; the destructor clears it only while it still points at that instance, so
// destroying an older hook never clears a newer one.
TestHook* g_active = nullptr;

// Milliseconds between a message dialog showing and its automatic answer.
constexpr guint kDialogAnswerDelayMs = 150;

// An unset or empty variable means the current folder: the name "main view" becomes
// "./main_view.png", and a name with no characters becomes "shot.png".
std::string shot_path(std::string_view name) {
  const char* dir = std::getenv(TestHook::kShotDirVariable);
  std::string folder = dir && *dir ? dir : ".";
  g_mkdir_with_parents(folder.c_str(), 0755);
  std::string safe;
  for (char c : name) safe += g_ascii_isalnum(c) || c == '-' || c == '_' ? c : '_';
  return folder + "/" + (safe.empty() ? "shot" : safe) + ".png";
}

// Pending goes to WebKit as the callback's user data and is taken back by a unique_ptr in the
// callback, so it is freed on every outcome.
void take_snapshot(WebKitWebView* view, std::string path, CommandReply reply) {
  struct Pending {
    std::string path;
    CommandReply reply;
  };
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GError* error = nullptr;
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!surface) {
          // On failure the reply carries WebKit's error message; on success it carries the PNG's
          // path.
          pending->reply(std::unexpected(std::string(error->message)));
          g_error_free(error);
          return;
        }
        cairo_status_t status = cairo_surface_write_to_png(surface, pending->path.c_str());
        cairo_surface_destroy(surface);
        if (status == CAIRO_STATUS_SUCCESS)
          pending->reply(nlohmann::ordered_json(pending->path));
        else
          pending->reply(std::unexpected(std::string(cairo_status_to_string(status))));
      },
      new Pending{std::move(path), std::move(reply)});
}

// A pointer move, press and release of the primary button at (x, y) of
// `target`, handed to GTK as if they came from the display.
void click_at(GdkWindow* target, double x, double y, bool ctrl) {
  // The event coordinates are relative to target; its screen origin is added to them to fill
  // x_root and y_root.
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(target)));
  int root_x = 0, root_y = 0;
  gdk_window_get_origin(target, &root_x, &root_y);
  // member selects the motion or button struct of the GdkEvent union, both of which have the same
  // field names; extra fills the fields that only one kind has.
  auto deliver = [&](GdkEventType type, auto member, auto&& extra) {
    GdkEvent* event = gdk_event_new(type);
    auto& e = event->*member;
    e.window = GDK_WINDOW(g_object_ref(target));
    e.time = GDK_CURRENT_TIME;
    e.x = x;
    e.y = y;
    e.x_root = root_x + x;
    e.y_root = root_y + y;
    e.state = ctrl ? GDK_CONTROL_MASK : 0;
    extra(e);
    gdk_event_set_device(event, pointer);
    gtk_main_do_event(event);
    gdk_event_free(event);  // also drops the window reference
  };
  // The events go in the order move, press, release, and every one of them carries the Control
  // mask when ctrl is set.
  deliver(GDK_MOTION_NOTIFY, &GdkEvent::motion, [](GdkEventMotion&) {});
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE})
    deliver(type, &GdkEvent::button, [](GdkEventButton& b) { b.button = GDK_BUTTON_PRIMARY; });
}

}  // namespace

std::expected<std::unique_ptr<TestHook>, std::string> TestHook::from_environment() {
  const char* names = std::getenv(kScriptVariable);
  // An unset or empty variable is success with a null hook, meaning the hook is off.
  if (names == nullptr || *names == '\0') return std::unique_ptr<TestHook>();
  std::vector<std::string> scripts;
  std::stringstream list(names);
  // Empty entries are skipped, so "a::b" reads a and b; a single unreadable file fails the whole
  // list.
  for (std::string name; std::getline(list, name, ':');) {
    if (name.empty()) continue;
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) return std::unexpected("cannot read the test script " + name);
    scripts.push_back(text.str());
  }
  return std::make_unique<TestHook>(std::move(scripts));
}

TestHook* TestHook::active() { return g_active; }

TestHook::TestHook(std::vector<std::string> scripts) : scripts_(std::move(scripts)) { g_active = this; }

TestHook::~TestHook() {
  if (g_active == this) g_active = nullptr;
}

// Each script is injected into the top frame only, once the document has loaded; the local
// reference is dropped after adding it, because the manager takes its own.
void TestHook::install(WebKitUserContentManager* content, WebKitSettings* settings) {
  // The page's own complaints (blocked loads, errors) show in the test's log.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  for (const auto& source : scripts_) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
}

// The output is flushed after each line, so the line is in the log even if the process ends
// abruptly afterwards.
void TestHook::record(std::string_view name, bool ok, std::string_view detail) {
  (ok ? passed_ : failed_)++;
  if (ok)
    std::printf("ok - %.*s\n", static_cast<int>(name.size()), name.data());
  else
    std::printf("not ok - %.*s: %.*s\n", static_cast<int>(name.size()), name.data(), static_cast<int>(detail.size()),
                detail.data());
  std::fflush(stdout);
}

// Every launch is recorded, and the result is always true.
bool TestHook::take_launch(std::string_view kind, std::string_view target) {
  launches_.push_back({{"kind", kind}, {"target", target}});
  return true;
}

void TestHook::navigation_refused(std::string_view uri) { refused_.push_back(uri); }

// The response is fixed when the dialog shows, so a later test:set_dialog_answer does not change a
// pending answer. The dialog stays referenced until the timeout's destroy notify runs. A dialog
// that is already hidden is not answered, and the timeout runs only once.
void TestHook::message_dialog_shown(GtkDialog* dialog, std::string_view kind, std::string_view text) {
  dialogs_.push_back({{"kind", kind}, {"text", text}});
  struct Answer {
    GtkDialog* dialog;
    gint response;
  };
  g_object_ref(dialog);
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kDialogAnswerDelayMs,
      [](gpointer data) -> gboolean {
        auto* a = static_cast<Answer*>(data);
        if (gtk_widget_get_visible(GTK_WIDGET(a->dialog))) gtk_dialog_response(a->dialog, a->response);
        return G_SOURCE_REMOVE;
      },
      new Answer{dialog, accept_dialogs_ ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL},
      [](gpointer data) {
        auto* a = static_cast<Answer*>(data);
        g_object_unref(a->dialog);
        delete a;
      });
}

// The check passes only when port_running is false.
void TestHook::window_closed(bool port_running) {
  record("the window closes only when no port runs", !port_running, "a port was still running");
}

void TestHook::call(Shell& shell, std::string_view name, const nlohmann::json& args, CommandReply reply) {
  auto null = nlohmann::ordered_json(nullptr);
  if (name == "test:result") {
    auto check = text_arg(name, args, "name");
    auto ok = bool_arg(name, args, "ok", false);
    auto detail = text_arg(name, args, "detail", "");
    // A missing or null ok counts as false and a missing detail as ""; any bad argument gives one
    // combined error.
    if (!check || !ok || !detail) return reply(std::unexpected(arg_error(name, "name/ok/detail", "a check")));
    record(*check, *ok, *detail);
    reply(null);
  } else if (name == "test:done") {
    done_ = true;
    reply(null);
  } else if (name == "test:snapshot") {
    // With no name the shot is saved as "<dir>/window.png".
    auto shot = text_arg(name, args, "name", "window");
    if (!shot || !shell.view()) return reply(std::unexpected("no window to take"));
    take_snapshot(shell.view(), shot_path(*shot), std::move(reply));
  } else if (name == "test:drop") {
    auto type = text_arg(name, args, "type");
    if (!type) return reply(std::unexpected(type.error()));
    std::vector<std::string> uris;
    // A missing uris gives an empty drop; entries that are not strings are skipped, and
    // paths_from_uris then drops the URIs that are not local.
    for (const auto& u : args.value("uris", nlohmann::json::array()))
      if (u.is_string()) uris.push_back(u.get<std::string>());
    shell.send_file_drop(*type, paths_from_uris(uris));
    reply(null);
  } else if (name == "test:answer_picker") {
    auto path = args.find("path");
    std::optional<std::string> answer;
    // Anything but a string, whether null, missing or a number, answers the picker as a cancel.
    if (path != args.end() && path->is_string()) answer = path->get<std::string>();
    auto shown = shell.answer_picker(std::move(answer));
    if (!shown) return reply(std::unexpected("no file picker is open"));
    reply(*shown);
  } else if (name == "test:set_dialog_answer") {
    auto accept = bool_arg(name, args, "accept", true);
    if (!accept) return reply(std::unexpected(accept.error()));
    accept_dialogs_ = *accept;
    reply(null);
  } else if (name == "test:seen") {
    reply(nlohmann::ordered_json{{"launches", launches_}, {"refused", refused_}, {"dialogs", dialogs_}});
  } else if (name == "test:window") {
    GtkWindow* window = shell.window();
    if (!window) return reply(std::unexpected("no window"));
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    // A window without a role reports "".
    const char* role = gtk_window_get_role(window);
    reply(nlohmann::ordered_json{{"title", gtk_window_get_title(window)},
                                 {"decorated", static_cast<bool>(gtk_window_get_decorated(window))},
                                 {"width", width},
                                 {"height", height},
                                 {"role", role ? role : ""}});
  } else if (name == "test:click") {
    // A real button press and release at a point of the page, as GDK would
    // deliver them; the page sees a trusted click.
    auto x = args.find("x"), y = args.find("y");
    auto ctrl = bool_arg(name, args, "ctrl", false);
    if (x == args.end() || !x->is_number() || y == args.end() || !y->is_number() || !ctrl)
      return reply(std::unexpected(arg_error(name, "x/y/ctrl", "a point")));
    // The point is relative to the view's own GdkWindow, not to the whole window.
    GdkWindow* target = shell.view() ? gtk_widget_get_window(GTK_WIDGET(shell.view())) : nullptr;
    if (!target) return reply(std::unexpected("no window"));
    click_at(target, x->get<double>(), y->get<double>(), *ctrl);
    reply(null);
  } else if (name == "test:resize") {
    auto width = args.find("width"), height = args.find("height");
    if (width == args.end() || !width->is_number_integer() || height == args.end() || !height->is_number_integer())
      return reply(std::unexpected(arg_error(name, "width/height", "whole numbers")));
    if (!shell.window()) return reply(std::unexpected("no window"));
    // Sizes are clamped to at least 1, so 0 or a negative width asks for 1.
    gtk_window_resize(shell.window(), std::max(1, width->get<int>()), std::max(1, height->get<int>()));
    reply(null);
  } else {
    reply(std::unexpected("unknown command " + std::string(name)));
  }
}

int TestHook::finish() {
  // A script that never sent test:done adds one failure: three passed checks print "3 passed, 1
  // failed" and give 1.
  if (!done_) record("the test script ran to its end", false, "it never said test:done");
  std::printf("%d passed, %d failed\n", passed_, failed_);
  std::fflush(stdout);
  return failed_ == 0 ? 0 : 1;
}

}  // namespace dizoda
