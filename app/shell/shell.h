// The Dizoda's desktop shell: one undecorated GTK window with a web view that
// shows the page from the stored files, the script-message bridge between the
// page and the CommandHost, the page-side facilities ("shell:*": pickers,
// links, reveal, window moves), file drops, and the close request.
//
// Wire with the page (see ui/src/bridge.js):
//   page -> shell  window.webkit.messageHandlers.dizoda.postMessage({id, command, args})
//   shell -> page  window.__dizodaReceive({id, ok, value|error}) or ({event, payload})
//
// Everything here runs on the GTK main thread, except Shell::events() and the
// replies handed to the host, which may be used from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include "lib/command_host.h"
#include "shell_rules.h"

namespace dizoda {

class TestHook;

// What outlives the window on other threads: posted work finds the view gone
// instead of a dangling pointer.
struct PageLink {
  WebKitWebView* view = nullptr;  // main thread only
  GtkWindow* window = nullptr;    // main thread only

  // Runs fn on the GTK main thread, in posting order; callable from any thread.
  static void post(std::shared_ptr<PageLink> link, std::function<void(PageLink&)> fn);
  // Hands one message to the page's __dizodaReceive (main thread).
  void deliver(const nlohmann::ordered_json& message) const;
};

class Shell {
 public:
  Shell(AppSettings settings, std::unique_ptr<TestHook> test_hook);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Events for the page; usable from any thread, for as long as the Shell lives.
  EventSink& events();

  // Opens the window and runs the event loop until the window has closed.
  // Returns the loop's exit status.
  int run(CommandHost& host);

  // Asks the window to close as a user would (main thread).
  void request_close();

  // Sends "shell://file-drop" {type, paths} to the page (main thread).
  void send_file_drop(std::string_view type, const std::vector<std::string>& paths);

  // The open file picker, if any, answered as if the user had: a path, or
  // nothing for a cancel. Answers the picker's {title, directory, filters}.
  std::optional<nlohmann::ordered_json> answer_picker(std::optional<std::string> path);

  const AppSettings& settings() const { return settings_; }
  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  TestHook* test_hook() const { return test_hook_.get(); }
  CommandHost* host() const { return host_; }

 private:
  class PageSink;
  struct Picker {
    GtkFileChooserNative* native = nullptr;
    CommandReply reply;
    nlohmann::ordered_json description;  // what the page asked for
  };

  void build_window(GtkApplication* app);
  void on_message(const nlohmann::json& message);
  CommandReply reply_for(int64_t id, std::string command);
  void call_facility(std::string_view name, const nlohmann::json& args, CommandReply reply);
  bool on_close_request();
  void close_when_port_stops();

  // facilities (facilities.cpp)
  void open_picker(const nlohmann::json& args, CommandReply reply);
  void finish_picker(std::optional<std::string> path);
  void reveal(const std::string& path, CommandReply reply);
  void open_outside(const std::string& uri, CommandReply reply);
  void start_dragging(CommandReply reply);
  bool show_script_dialog(WebKitScriptDialog* dialog);

  // file drops (drops.cpp)
  void connect_drops();

  static void on_activate(GtkApplication* app, Shell* self);
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, Shell* self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   Shell* self);
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, Shell* self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, Shell* self);

  AppSettings settings_;
  std::unique_ptr<TestHook> test_hook_;
  std::shared_ptr<PageLink> link_;
  std::unique_ptr<PageSink> sink_;
  CommandHost* host_ = nullptr;
  GtkApplication* app_ = nullptr;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<Picker> picker_;
  std::thread watcher_;
  std::atomic<bool> watching_{false};
  bool dragging_files_ = false;
  bool drop_requested_ = false;
  uint32_t last_press_time_ = GDK_CURRENT_TIME;
  guint signal_sources_[2] = {0, 0};
};

}  // namespace dizoda
