/*
 * Hosts the page in a WebKit view inside a GTK window and carries messages both ways. Page files
 * are served from the stored table under the page scheme. Script messages are parsed into commands
 * and routed to the shell's facilities, the test hook or the command host. Answers and events go
 * back through a shared PageLink, which posts to the GTK main loop and calls the page's receiver.
 * Pending replies and the event sink share the link, so it outlives the window; its view and
 * window are cleared on destroy, and later deliveries are dropped. A close while a port runs
 * cancels the port, and a watcher thread closes the window once the port has stopped.
 */
#include "shell.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <utility>

#include <glib-unix.h>
#include <libsoup/soup.h>

#include "page_files.h"
#include "shell_args.h"
#include "test_hook.h"

namespace dizoda {

namespace {

// The same name appears as the detail of "script-message-received::dizoda", which the handler in
// build_window listens on.
constexpr const char* kHandlerName = "dizoda";
constexpr std::chrono::milliseconds kWatchInterval{50};

// Keeps the link alive until the posted function has run and GLib's destroy notify deletes it.
struct Posted {
  std::shared_ptr<PageLink> link;
  std::function<void(PageLink&)> fn;
};

std::string message_script(const nlohmann::ordered_json& message) {
  // ASCII-only JSON is a valid script literal; broken UTF-8 (odd file
  // names) is replaced rather than thrown.
  std::string json = message.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
  // When the page has not defined __dizodaReceive, the call goes to an empty function and the
  // message is dropped without a script error.
  return "(window.__dizodaReceive || function () {})(" + json + ");";
}

// One command's answer: delivered once; a reply dropped unanswered still
// settles the page's call.
struct ReplyState {
  std::shared_ptr<PageLink> link;
  int64_t id;
  std::string command;
  std::atomic<bool> answered{false};

  void answer(CommandResult result) {
    // exchange makes the answer happen at most once, even when two copies of the reply race or the
    // destructor runs after an answer.
    if (answered.exchange(true)) return;
    nlohmann::ordered_json message{{"id", id}, {"ok", result.has_value()}};
    if (result)
      message["value"] = std::move(*result);
    else
      message["error"] = std::move(result.error());
    // The answer is posted rather than delivered directly, so the view is touched only from the
    // GTK main loop.
    PageLink::post(link, [message = std::move(message)](PageLink& page) { page.deliver(message); });
  }

  ~ReplyState() {
    // For command "x" the page receives {"id": id, "ok": false, "error": "The command x ended
    // without an answer."}.
    if (!answered.load()) answer(std::unexpected("The command " + command + " ended without an answer."));
  }
};

void respond_not_found(WebKitURISchemeRequest* request) {
  static constexpr char kText[] = "not found";
  // The length leaves out the terminating NUL. The text is static, so no free function is given.
  GInputStream* body = g_memory_input_stream_new_from_data(kText, sizeof kText - 1, nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, sizeof kText - 1);
  webkit_uri_scheme_response_set_status(response, 404, "Not Found");
  webkit_uri_scheme_response_set_content_type(response, "text/plain");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(body);
}

}  // namespace

// --- PageLink ----------------------------------------------------------------

void PageLink::post(std::shared_ptr<PageLink> link, std::function<void(PageLink&)> fn) {
  auto* posted = new Posted{std::move(link), std::move(fn)};
  // The idle callback runs once and returns G_SOURCE_REMOVE, and the destroy notify then deletes
  // the Posted with its link reference.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Posted*>(data);
        p->fn(*p->link);
        return G_SOURCE_REMOVE;
      },
      posted, [](gpointer data) { delete static_cast<Posted*>(data); });
}

void PageLink::deliver(const nlohmann::ordered_json& message) const {
  // After the window is destroyed, view is null and every message is silently dropped.
  if (view == nullptr) return;
  std::string script = message_script(message);
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// --- events ------------------------------------------------------------------

class Shell::PageSink final : public EventSink {
 public:
  explicit PageSink(std::shared_ptr<PageLink> link) : link_(std::move(link)) {}
  // Events take the same {event, payload} shape as file drops, but they are posted to the main
  // loop instead of being delivered at once.
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    nlohmann::ordered_json message{{"event", event}, {"payload", payload}};
    PageLink::post(link_, [message = std::move(message)](PageLink& page) { page.deliver(message); });
  }

 private:
  std::shared_ptr<PageLink> link_;
};

// --- Shell -------------------------------------------------------------------

Shell::Shell(AppSettings settings, std::unique_ptr<TestHook> test_hook)
    : settings_(std::move(settings)),
      test_hook_(std::move(test_hook)),
      link_(std::make_shared<PageLink>()),
      sink_(std::make_unique<PageSink>(link_)) {}

Shell::~Shell() {
  // Joins a watcher thread that is still sleeping on the port, so it never outlives the Shell it
  // uses.
  if (watcher_.joinable()) watcher_.join();
}

EventSink& Shell::events() { return *sink_; }

int Shell::run(CommandHost& host) {
  // host_ is set before the main loop runs, since every message, close request and window callback
  // reads it.
  host_ = &host;
  g_set_application_name(settings_.product_name.c_str());
  // NON_UNIQUE lets each launch run its own instance instead of handing activation to one already
  // running.
  app_ = gtk_application_new(settings_.identifier.c_str(), G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app_, "activate", G_CALLBACK(on_activate), this);
  // A terminal's Ctrl+C or a polite kill is a close request like any other,
  // so that a running port is cancelled and waited for.
  auto on_signal = [](gpointer data) -> gboolean {
    static_cast<Shell*>(data)->request_close();
    return G_SOURCE_CONTINUE;
  };
  signal_sources_[0] = g_unix_signal_add(SIGINT, on_signal, this);
  signal_sources_[1] = g_unix_signal_add(SIGTERM, on_signal, this);

  int status = g_application_run(G_APPLICATION(app_), 0, nullptr);

  // Removes both signal sources and zeroes their ids once the loop has ended.
  for (guint& source : signal_sources_) g_source_remove(std::exchange(source, 0));
  if (watcher_.joinable()) watcher_.join();
  g_object_unref(app_);
  app_ = nullptr;
  return status;
}

void Shell::on_activate(GtkApplication* app, Shell* self) {
  // activate can be emitted more than once; only the first one builds the window.
  if (self->window_ == nullptr) self->build_window(app);
}

void Shell::build_window(GtkApplication* app) {
  // Nothing of the page is kept between runs.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  std::string scheme(kPageScheme);
  // Every page-scheme request goes to on_scheme_request, with this Shell as the user data.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // The page scheme is treated as a secure origin and is allowed in cross-origin requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::dizoda", G_CALLBACK(on_script_message), this);
  webkit_user_content_manager_register_script_message_handler(content, kHandlerName);

  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_object_unref(content);
  g_object_unref(context);

  WebKitSettings* web = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(web, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(web, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(web, FALSE);
  if (test_hook_) test_hook_->install(content, web);

  GdkRGBA dark{10 / 255.0, 12 / 255.0, 18 / 255.0, 1.0};  // the page's own background, not a white flash
  webkit_web_view_set_background_color(view_, &dark);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  // Records the time of the primary press, which start_dragging needs to begin a window move.
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "script-dialog",
                   G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog, Shell* self) -> gboolean {
                     return self->show_script_dialog(dialog);
                   }),
                   this);
  // The page is the whole application: no "Reload" or "Back" menu.
  g_signal_connect(view_, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer)
                                  -> gboolean { return TRUE; }),
                   nullptr);
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason reason, Shell* self) {
                     std::fprintf(stderr, "the page's process ended (%d); loading the page again\n",
                                  static_cast<int>(reason));
                     // Loading the page again starts it from scratch, under a new web process.
                     webkit_web_view_load_uri(view, page_uri(self->settings_.page).c_str());
                   }),
                   this);
  // The drop handlers connect to view_, so they can only be set up once it exists.
  connect_drops();

  window_ = GTK_WINDOW(gtk_application_window_new(app));
  gtk_widget_set_name(GTK_WIDGET(window_), settings_.window_label.c_str());
  gtk_window_set_role(window_, settings_.window_label.c_str());
  gtk_window_set_title(window_, settings_.title.c_str());
  gtk_window_set_decorated(window_, settings_.decorated);
  gtk_window_set_default_size(window_, settings_.width, settings_.height);
  GdkGeometry geometry{};
  geometry.min_width = settings_.min_width;
  geometry.min_height = settings_.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  // delete-event goes through on_close_request, which keeps the window open while a port is still
  // running.
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete_event), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, Shell* self) {
                     // Clearing the link makes every queued answer and event drop quietly instead
                     // of touching a destroyed view.
                     self->link_->view = nullptr;
                     self->link_->window = nullptr;
                     self->view_ = nullptr;
                     self->window_ = nullptr;
                     if (self->test_hook_) self->test_hook_->window_closed(self->host_->port_running());
                   }),
                   this);

  // The link gets the view before the page loads, so the page's first messages can be answered.
  link_->view = view_;
  link_->window = window_;
  webkit_web_view_load_uri(view_, page_uri(settings_.page).c_str());
  gtk_widget_show_all(GTK_WIDGET(window_));
}

// --- stored files --------------------------------------------------------------

void Shell::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<Shell*>(data);
  // A URI with no page path, or a path that is not in the table, gets a 404 answer.
  auto path = page_path_of(webkit_uri_scheme_request_get_uri(request));
  const StoredFile* file = path ? find_page_file(*path) : nullptr;
  if (file == nullptr) {
    respond_not_found(request);
    return;
  }
  auto bytes = decode_stored(file->stream, file->size);
  if (!bytes) {
    // A stored file that fails to decode finishes the request with the error "<path>: <reason>".
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "%s: %s", path->c_str(), bytes.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The decoded vector moves to the heap, and the GBytes free function deletes it once the last
  // reference is gone, so the bytes are never copied.
  auto* owned = new std::vector<unsigned char>(std::move(*bytes));
  GBytes* body_bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                                  [](gpointer v) { delete static_cast<std::vector<unsigned char>*>(v); },
                                                  owned);
  GInputStream* body = g_memory_input_stream_new_from_bytes(body_bytes);
  // file->size is the body length, because decode_stored only succeeds when exactly that many
  // bytes come out.
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, static_cast<gint64>(file->size));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  std::string type(page_content_type(*path));
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // With headers of its own the response takes its type from them too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  // Every served file carries the content policy from the settings.
  soup_message_headers_append(headers, "Content-Security-Policy", self->settings_.content_policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These unrefs release this function's own references, after the request has finished with the
  // response.
  g_object_unref(response);
  g_object_unref(body);
  g_bytes_unref(body_bytes);
}

// --- navigation ------------------------------------------------------------------

gboolean Shell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 Shell* self) {
  // Response decisions return FALSE, which leaves them to WebKit's default handling.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  NavigationRequest request{
      .uri = uri ? uri : "",
      .new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
      .link_click = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                    webkit_navigation_action_get_mouse_button(action) == 1,
      .ctrl_or_shift = (webkit_navigation_action_get_modifiers(action) & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0,
  };
  switch (navigation_verdict(request)) {
    case Navigation::Load:
      webkit_policy_decision_use(decision);
      break;
    case Navigation::OpenOutside:
      webkit_policy_decision_ignore(decision);
      // The launch result is discarded by an empty reply, since no page call is waiting for it.
      self->open_outside(std::string(request.uri), [](CommandResult) {});
      break;
    case Navigation::Refuse:
      webkit_policy_decision_ignore(decision);
      std::fprintf(stderr, "refused to leave the page for %s\n", std::string(request.uri).c_str());
      if (self->test_hook_) self->test_hook_->navigation_refused(request.uri);
      break;
  }
  // TRUE tells WebKit that the decision has already been made.
  return TRUE;
}

// --- bridge ------------------------------------------------------------------------

void Shell::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, Shell* self) {
  // WebKitGTK names no sender for a script message. Only the page's own
  // files can ever load in this view (navigation policy and content policy
  // refuse every other origin in every frame), and a message is taken only
  // while the view shows the page.
  const char* shown = self->view_ ? webkit_web_view_get_uri(self->view_) : nullptr;
  // When no view exists or the view shows something other than the page, the message is dropped
  // unanswered.
  if (shown == nullptr || !is_page_uri(shown)) {
    std::fprintf(stderr, "ignored a message from outside the page\n");
    return;
  }
  char* json = jsc_value_to_json(webkit_javascript_result_get_js_value(result), 0);
  // A value that cannot be turned into JSON is dropped, and the page's call gets no answer.
  if (json == nullptr) return;
  // Parsing without exceptions gives a discarded value for bad JSON. It is not an object, so
  // on_message ignores it.
  auto message = nlohmann::json::parse(json, nullptr, false);
  g_free(json);
  self->on_message(message);
}

void Shell::on_message(const nlohmann::json& message) {
  if (!message.is_object()) return;
  auto id = message.find("id");
  auto command = message.find("command");
  // Without a usable id nothing can be answered, so such a message is only logged.
  if (id == message.end() || !id->is_number_integer() || command == message.end() || !command->is_string()) {
    std::fprintf(stderr, "ignored a message without id and command\n");
    return;
  }
  std::string name = command->get<std::string>();
  // The reply is made before the args are checked, so that a bad args value still gets an error
  // answer.
  CommandReply reply = reply_for(id->get<int64_t>(), name);
  nlohmann::json args = nlohmann::json::object();
  // Absent or null args become an empty object.
  if (auto a = message.find("args"); a != message.end() && !a->is_null()) {
    if (!a->is_object()) {
      reply(std::unexpected("invalid args for command " + name + ": expected an object"));
      return;
    }
    args = *a;
  }
  // Routing goes by prefix. A "test:" command with no test hook falls through to the host like any
  // other name.
  if (name.starts_with("shell:")) {
    call_facility(name, args, std::move(reply));
  } else if (name.starts_with("test:") && test_hook_) {
    test_hook_->call(*this, name, args, std::move(reply));
  } else {
    // Nothing may unwind into GTK's C frames.
    try {
      // The reply is passed as a copy, so the catch can still answer. Whichever copy answers first
      // wins, because every copy shares one ReplyState.
      host_->call(name, args, reply);
    } catch (const std::exception& e) {
      reply(std::unexpected(std::string(e.what())));
    }
  }
}

CommandReply Shell::reply_for(int64_t id, std::string command) {
  // The shared state dies with the last copy of the reply, and its destructor answers any call
  // that was never answered.
  auto state = std::make_shared<ReplyState>();
  state->link = link_;
  state->id = id;
  state->command = std::move(command);
  return [state](CommandResult result) { state->answer(std::move(result)); };
}

void Shell::call_facility(std::string_view name, const nlohmann::json& args, CommandReply reply) {
  // done uses reply by reference, so it is only called on branches that have not moved the reply
  // away.
  auto done = [&reply] { reply(nlohmann::ordered_json(nullptr)); };
  if (name == "shell:open_dialog") {
    open_picker(args, std::move(reply));
  } else if (name == "shell:reveal") {
    auto path = text_arg(name, args, "path");
    if (!path) return reply(std::unexpected(path.error()));
    reveal(*path, std::move(reply));
  } else if (name == "shell:open_link") {
    auto url = text_arg(name, args, "url");
    if (!url) return reply(std::unexpected(url.error()));
    // Addresses outside the fixed set are refused with an error and never launched.
    if (!is_fixed_external_address(*url)) return reply(std::unexpected("The Dizoda does not open " + *url));
    open_outside(*url, std::move(reply));
  } else if (name == "shell:minimize") {
    if (window_) gtk_window_iconify(window_);
    done();
  } else if (name == "shell:toggle_maximize") {
    if (window_ && gtk_window_is_maximized(window_))
      gtk_window_unmaximize(window_);
    else if (window_)
      gtk_window_maximize(window_);
    done();
  } else if (name == "shell:close") {
    done();  // answered first: the window may be gone right after
    request_close();
  } else if (name == "shell:start_dragging") {
    start_dragging(std::move(reply));
  } else {
    reply(std::unexpected("unknown command " + std::string(name)));
  }
}

// --- closing ---------------------------------------------------------------------

void Shell::request_close() {
  // With a window, closing goes through delete-event and on_close_request. With no window, the
  // application quits directly.
  if (window_)
    gtk_window_close(window_);
  else if (app_)
    g_application_quit(G_APPLICATION(app_));
}

gboolean Shell::on_delete_event(GtkWidget*, GdkEvent*, Shell* self) { return self->on_close_request(); }

bool Shell::on_close_request() {
  // Returning false lets GTK destroy the window, and with its only window gone the application run
  // returns.
  if (!host_->port_running()) return false;  // closes, and the process ends
  host_->cancel_port();
  // Only one watcher runs at a time. A watcher that has finished is joined before its thread
  // object is reused, because assigning to a joinable std::thread ends the process.
  if (!watching_.exchange(true)) {
    if (watcher_.joinable()) watcher_.join();
    try {
      watcher_ = std::thread([this] { close_when_port_stops(); });
    } catch (const std::system_error& e) {
      // The port is cancelled all the same; a later close request tries again.
      watching_ = false;
      std::fprintf(stderr, "cannot watch the port to close the window: %s\n", e.what());
    }
  }
  // The window stays open until the watcher closes it.
  return true;
}

void Shell::close_when_port_stops() {
  while (host_->port_running()) std::this_thread::sleep_for(kWatchInterval);
  // watching_ is cleared before the close is posted, so that a close request that again finds a
  // port running can start a new watcher.
  watching_ = false;
  // The close comes back as a new close request, which now finds no port.
  PageLink::post(link_, [](PageLink& page) {
    if (page.window) gtk_window_close(page.window);
  });
}

gboolean Shell::on_button_press(GtkWidget*, GdkEventButton* event, Shell* self) {
  // FALSE lets WebKit handle the press as usual.
  if (event->button == GDK_BUTTON_PRIMARY) self->last_press_time_ = event->time;
  return FALSE;
}

}  // namespace dizoda
