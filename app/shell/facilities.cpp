// The page-side facilities of the shell: the file picker, alert and confirm,
// opening an address in the browser, revealing a file in its folder, and
// moving the window.
#include <cstdio>
#include <memory>

#include "shell.h"
#include "shell_args.h"
#include "test_hook.h"

namespace dizoda {

namespace {

// Deleter that releases GLib-allocated memory with g_free; GText holds strings returned by GLib
// calls.
template <class T>
struct GFree {
  void operator()(T* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFree<char>>;

// GTK 3's patterns match case-sensitively: "apk" becomes "*.[aA][pP][kK]".
std::string extension_pattern(std::string_view extension) {
  // Characters that are not letters or glob characters, such as digits and dots, are copied as
  // they are: "tar.gz" becomes "*.[tT][aA][rR].[gG][zZ]".
  std::string pattern = "*.";
  for (char c : extension) {
    if (g_ascii_isalpha(c)) {
      pattern += '[';
      pattern += g_ascii_tolower(c);
      pattern += g_ascii_toupper(c);
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

// One entry of the picker's filter list: a name shown in the dialog, and the extensions it
// accepts.
struct PickerFilter {
  std::string name;
  std::vector<std::string> extensions;
};

// An absent or null "filters" value gives an empty list. One malformed entry fails the whole call,
// for example a non-object entry, missing or non-list "extensions", or a number among the
// extensions.
std::expected<std::vector<PickerFilter>, std::string> picker_filters(const nlohmann::json& args) {
  constexpr std::string_view kCommand = "shell:open_dialog";
  std::vector<PickerFilter> filters;
  auto it = args.find("filters");
  if (it == args.end() || it->is_null()) return filters;
  if (!it->is_array()) return std::unexpected(arg_error(kCommand, "filters", "a list"));
  for (const auto& f : *it) {
    if (!f.is_object()) return std::unexpected(arg_error(kCommand, "filters", "a list of {name, extensions}"));
    auto name = text_arg(kCommand, f, "name", "");
    auto ext = f.find("extensions");
    if (!name || ext == f.end() || !ext->is_array())
      return std::unexpected(arg_error(kCommand, "filters", "a list of {name, extensions}"));
    PickerFilter filter{*name, {}};
    for (const auto& e : *ext) {
      if (!e.is_string()) return std::unexpected(arg_error(kCommand, "filters", "extensions as strings"));
      filter.extensions.push_back(e.get<std::string>());
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

// Runs the default application for a URI; answers once it has started.
void launch_uri(const std::string& uri, CommandReply reply) {
  // The reply goes on the heap because the C callback only carries a pointer. The callback takes
  // it back into a unique_ptr, so it is deleted exactly once, after it has answered null on
  // success or with the GError message on failure.
  auto* pending = new CommandReply(std::move(reply));
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<CommandReply> reply(static_cast<CommandReply*>(data));
        GError* error = nullptr;
        if (g_app_info_launch_default_for_uri_finish(result, &error)) {
          (*reply)(nlohmann::ordered_json(nullptr));
        } else {
          (*reply)(std::unexpected(std::string(error->message)));
          g_error_free(error);
        }
      },
      pending);
}

// Carries the path and the reply together through the asynchronous steps of reveal, as one
// pointer.
struct RevealRequest {
  std::string path;
  CommandReply reply;
};

// Without a file manager on the session bus, the folder itself is opened.
void reveal_by_folder(std::unique_ptr<RevealRequest> request) {
  // For "/a/b/game.apk" the folder is "/a/b". A path that g_filename_to_uri cannot turn into a
  // URI, such as a relative one, is answered with "Cannot show <path>".
  GText folder(g_path_get_dirname(request->path.c_str()));
  GText uri(g_filename_to_uri(folder.get(), nullptr, nullptr));
  if (!uri) return request->reply(std::unexpected("Cannot show " + request->path));
  launch_uri(uri.get(), std::move(request->reply));
}

}  // namespace

// --- the file picker ---------------------------------------------------------

void Shell::open_picker(const nlohmann::json& args, CommandReply reply) {
  // Each argument is checked before any dialog exists, so a bad argument is answered with its
  // error and leaves no state behind.
  constexpr std::string_view kCommand = "shell:open_dialog";
  auto title = text_arg(kCommand, args, "title", "");
  if (!title) return reply(std::unexpected(title.error()));
  auto directory = bool_arg(kCommand, args, "directory", false);
  if (!directory) return reply(std::unexpected(directory.error()));
  auto filters = picker_filters(args);
  if (!filters) return reply(std::unexpected(filters.error()));
  // Only one picker can be open at a time. A second request gets an error, and the first picker
  // keeps its own reply.
  if (picker_) return reply(std::unexpected("A file dialog is already open."));

  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      title->c_str(), window_, *directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  // A JSON description of the request, holding the patterns exactly as they are given to GTK. It
  // is kept with the picker and handed back by answer_picker.
  auto described = nlohmann::ordered_json::array();
  for (const auto& f : *filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    // Each extension becomes one pattern. GTK accepts a file when any pattern in the selected
    // filter matches it.
    for (const auto& e : f.extensions) gtk_file_filter_add_pattern(filter, extension_pattern(e).c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(native), filter);
    described.push_back({{"name", f.name}, {"patterns", nlohmann::ordered_json::array()}});
    for (const auto& e : f.extensions) described.back()["patterns"].push_back(extension_pattern(e));
  }
  // picker_ owns the native dialog reference and the reply until finish_picker takes them.
  picker_ = std::make_unique<Picker>(Picker{
      native, std::move(reply), {{"title", *title}, {"directory", *directory}, {"filters", std::move(described)}}});
  g_signal_connect(native, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, Shell* self) {
                     std::optional<std::string> path;
                     // Only an accept yields a path. A cancel, a closed dialog, or a chosen file
                     // with no local filename is answered with null.
                     if (response == GTK_RESPONSE_ACCEPT) {
                       GText name(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
                       if (name) path = name.get();
                     }
                     self->finish_picker(std::move(path));
                   }),
                   this);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

void Shell::finish_picker(std::optional<std::string> path) {
  // picker_ is emptied before the reply runs. A second finish, such as a response after
  // answer_picker, then finds nothing and returns, and a new open_dialog can start at once.
  std::unique_ptr<Picker> picker = std::move(picker_);
  if (!picker) return;
  picker->reply(path ? nlohmann::ordered_json(*path) : nlohmann::ordered_json(nullptr));
  // Destroying the dialog and then unreferencing it releases the reference taken by
  // gtk_file_chooser_native_new.
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(picker->native));
  g_object_unref(picker->native);
}

// Answers the open picker without the user, with the given path or with null when there is none.
// The description is copied first, because finish_picker frees picker_. Returns nullopt when no
// picker is open.
std::optional<nlohmann::ordered_json> Shell::answer_picker(std::optional<std::string> path) {
  if (!picker_) return std::nullopt;
  nlohmann::ordered_json description = picker_->description;
  gtk_native_dialog_hide(GTK_NATIVE_DIALOG(picker_->native));
  finish_picker(std::move(path));
  return description;
}

// --- alert and confirm ---------------------------------------------------------

bool Shell::show_script_dialog(WebKitScriptDialog* dialog) {
  WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  // Returning false for any other kind of script dialog, such as prompt, leaves it to WebKit's own
  // handling. Returning true at the end tells WebKit that this dialog has been taken.
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return false;
  bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  const char* text = webkit_script_dialog_get_message(dialog);
  GtkWidget* box = gtk_message_dialog_new(window_, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                          confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", text ? text : "");
  gtk_window_set_title(GTK_WINDOW(box), settings_.product_name.c_str());
  // The page waits until the dialog is answered.
  webkit_script_dialog_ref(dialog);
  // A confirm is confirmed only by OK, so closing the box counts as cancel. The unref balances the
  // earlier webkit_script_dialog_ref.
  g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* box, gint response, WebKitScriptDialog* dialog) {
                     if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
                       webkit_script_dialog_confirm_set_confirmed(dialog, response == GTK_RESPONSE_OK);
                     webkit_script_dialog_close(dialog);
                     webkit_script_dialog_unref(dialog);
                     gtk_widget_destroy(GTK_WIDGET(box));
                   }),
                   dialog);
  gtk_widget_show(box);
  if (test_hook_) test_hook_->message_dialog_shown(GTK_DIALOG(box), confirm ? "confirm" : "alert", text ? text : "");
  return true;
}

// --- the browser and the file manager --------------------------------------------

void Shell::open_outside(const std::string& uri, CommandReply reply) {
  // When the test hook takes the launch, the call is answered with null and nothing is started.
  if (test_hook_ && test_hook_->take_launch("open", uri)) return reply(nlohmann::ordered_json(nullptr));
  launch_uri(uri, std::move(reply));
}

void Shell::reveal(const std::string& path, CommandReply reply) {
  if (test_hook_ && test_hook_->take_launch("reveal", path)) return reply(nlohmann::ordered_json(nullptr));
  auto request = std::make_unique<RevealRequest>(RevealRequest{path, std::move(reply)});
  // The file manager's own interface selects the item in its folder.
  g_bus_get(
      G_BUS_TYPE_SESSION, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        // Ownership of the request comes back from the pointer here. If there is no session bus or
        // no URI for the path, the request falls back to opening the folder.
        std::unique_ptr<RevealRequest> request(static_cast<RevealRequest*>(data));
        GDBusConnection* bus = g_bus_get_finish(result, nullptr);
        GText uri(g_filename_to_uri(request->path.c_str(), nullptr, nullptr));
        if (bus == nullptr || !uri) {
          if (bus) g_object_unref(bus);
          return reveal_by_folder(std::move(request));
        }
        // ShowItems takes an array of item URIs and a startup id, here empty. The call waits up to
        // 5000 ms.
        const char* items[] = {uri.get(), nullptr};
        g_dbus_connection_call(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
              std::unique_ptr<RevealRequest> request(static_cast<RevealRequest*>(data));
              GError* error = nullptr;
              GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
              // On any call failure, such as no FileManager1 service or a timeout, the error is
              // freed and the folder is opened instead. A request therefore reaches at most one of
              // the two answers.
              if (answer) {
                g_variant_unref(answer);
                request->reply(nlohmann::ordered_json(nullptr));
              } else {
                g_error_free(error);
                reveal_by_folder(std::move(request));
              }
            },
            request.release());
        g_object_unref(bus);
      },
      request.release());
}

// --- the window ------------------------------------------------------------------

void Shell::start_dragging(CommandReply reply) {
  // The move starts from the pointer's current position, stamped with the time of the last primary
  // press recorded by on_button_press. The reply is null even when there is no window.
  if (window_) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    gint x = 0, y = 0;
    if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window_, GDK_BUTTON_PRIMARY, x, y, last_press_time_);
  }
  reply(nlohmann::ordered_json(nullptr));
}

}  // namespace dizoda
