// A hook for driving the real window from end-to-end tests, off unless
// ZOQ_DIZODA_TEST_SCRIPT names one or more scripts (':'-separated).
//
// With it on, the named scripts are injected into the page once it has
// loaded, and the page may use the "test:*" calls:
//   test:result {name, ok, detail}  records one check (printed "ok - name" or
//                                   "not ok - name: detail")
//   test:done {}                    the script ran to its end
//   test:snapshot {name}            saves the window as <ZOQ_DIZODA_SHOT_DIR>/<name>.png
//   test:drop {type, uris}          a file drag as the window would report it
//   test:answer_picker {path}       answers the open file picker (null: cancel);
//                                   answers what the picker showed
//   test:set_dialog_answer {accept} how alert/confirm boxes get answered
//   test:seen {}                    {launches, refused, dialogs} recorded so far
//   test:window {}                  {title, decorated, width, height, role}
//   test:resize {width, height}     asks the window for a size
//   test:click {x, y, ctrl}         a real primary-button click at a point of the page
// Addresses and folders are recorded instead of being opened, and message
// boxes are answered on their own shortly after they show. When the program
// ends it prints "N passed, N failed" and exits with 1 if anything failed
// or the script never said it was done.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include "lib/command_host.h"

namespace dizoda {

class Shell;

class TestHook {
 public:
  static constexpr const char* kScriptVariable = "ZOQ_DIZODA_TEST_SCRIPT";
  static constexpr const char* kShotDirVariable = "ZOQ_DIZODA_SHOT_DIR";

  // Nothing when the hook is off; an error when a named script cannot be read.
  static std::expected<std::unique_ptr<TestHook>, std::string> from_environment();
  // The hook of this process, or nullptr.
  static TestHook* active();

  explicit TestHook(std::vector<std::string> scripts);
  ~TestHook();

  void install(WebKitUserContentManager* content, WebKitSettings* settings);
  void call(Shell& shell, std::string_view name, const nlohmann::json& args, CommandReply reply);

  void record(std::string_view name, bool ok, std::string_view detail = {});
  bool take_launch(std::string_view kind, std::string_view target);
  void navigation_refused(std::string_view uri);
  void message_dialog_shown(GtkDialog* dialog, std::string_view kind, std::string_view text);
  void window_closed(bool port_running);

  // Prints the tally; the process's exit status.
  int finish();

 private:
  std::vector<std::string> scripts_;
  int passed_ = 0;
  int failed_ = 0;
  bool done_ = false;
  bool accept_dialogs_ = true;
  nlohmann::ordered_json launches_ = nlohmann::ordered_json::array();
  nlohmann::ordered_json refused_ = nlohmann::ordered_json::array();
  nlohmann::ordered_json dialogs_ = nlohmann::ordered_json::array();
};

}  // namespace dizoda
