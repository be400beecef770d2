// The Dizoda's shell run against a stand-in command host, for the end-to-end
// test of the bridge: quick commands answered inline, slow ones from worker
// threads, a port that reports events from its own thread, and a slow port
// that lingers after a cancel so that the close handling can be watched.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gtk/gtk.h>

#include "run.h"
#include "test_hook.h"

namespace {

using namespace std::chrono_literals;
using dizoda::CommandReply;
using nlohmann::ordered_json;

// A small window beside the Dizoda's that offers a file for dragging, and a
// pointer driven through the X server's test extension: a real drag and
// drop between two windows, as a file manager would make it.
constexpr int kSourceX = 1100, kSourceY = 40, kSourceSize = 80;
// The space is percent-encoded, as a file URI requires.
constexpr const char* kDraggedUri = "file:///tmp/Dropped%20Game.apk";

// Answers every drag-data-get with this one URI in a null-terminated list. The const_cast is
// needed because the GTK call takes char** while the list holds string literals.
void give_dragged_uri(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint) {
  const char* uris[] = {kDraggedUri, nullptr};
  gtk_selection_data_set_uris(data, const_cast<char**>(uris));
}

// The static pointer means the window is built once per process. Later calls return at once, so
// the command can be repeated without stacking windows. The event box offers URI targets for
// button-1 drags with the copy action.
void show_drag_source() {
  static GtkWidget* window = nullptr;
  if (window) return;
  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), kSourceSize, kSourceSize);
  gtk_window_move(GTK_WINDOW(window), kSourceX, kSourceY);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_source_add_uri_targets(box);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(give_dragged_uri), nullptr);
  gtk_widget_show_all(window);
}

// Press on the source, move over the Dizoda's page, release; on its own
// connection, so that the main loop goes on serving both windows meanwhile.
void drag_to(int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  // Each fake event is flushed at once and followed by 60 ms, so the server and the drag handling
  // get separate, paced events rather than one burst.
  auto step = [display](auto&& fake) {
    fake();
    XFlush(display);
    std::this_thread::sleep_for(60ms);
  };
  int from_x = kSourceX + kSourceSize / 2, from_y = kSourceY + kSourceSize / 2;
  step([&] { XTestFakeMotionEvent(display, -1, from_x, from_y, CurrentTime); });
  step([&] { XTestFakeButtonEvent(display, 1, True, CurrentTime); });
  // Ten evenly spaced moves with the button held, starting from the source's middle at (1140, 80).
  // For the target (500, 400), step 5 lands at 1140 + (500 - 1140) * 5 / 10 = 820 across, and step
  // 10 reaches the target exactly.
  for (int i = 1; i <= 10; ++i)
    step([&] { XTestFakeMotionEvent(display, -1, from_x + (x - from_x) * i / 10, from_y + (y - from_y) * i / 10, CurrentTime); });
  // One more move, a pixel on from the last point, so the pointer ends on a fresh position over
  // the target before the release.
  step([&] { XTestFakeMotionEvent(display, -1, x + 1, y + 1, CurrentTime); });
  step([&] { XTestFakeButtonEvent(display, 1, False, CurrentTime); });
  XCloseDisplay(display);
}

std::string text(const nlohmann::json& args, const char* key) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Cheap commands reply inline, slower ones through later() threads, and the port runs on its own
// thread that reports through the event sink. running_ and cancel_ are shared between call(), that
// thread and the shell's close handling.
class StandInHost final : public dizoda::CommandHost {
 public:
  explicit StandInHost(dizoda::EventSink& events) : events_(events) {}

  // Joins every worker first, so no delayed reply runs after the host is gone. It then records
  // whether the shell both called wait_for_port and let the port thread finish its last step.
  ~StandInHost() override {
    for (auto& worker : workers_) worker.join();
    if (auto* hook = dizoda::TestHook::active()) {
      hook->record("the shell waits for the port thread before the process ends", wait_called_ && last_step_done_,
                   wait_called_ ? "the port's last step was not done" : "wait_for_port was never called");
    }
  }

  void call(std::string_view name, const nlohmann::json& args, CommandReply reply) override {
    if (name == "bundled_game") {
      reply(true);
    } else if (name == "bundled_mods") {
      reply(ordered_json::array({ordered_json{{"folder", "Enhancements"},
                                              {"name", "Enhancements"},
                                              {"version", "1.0"},
                                              {"author", "ZOQ-Native team"},
                                              {"description", "PC extras."},
                                              {"code", true},
                                              {"textures", 0}}}));
    } else if (name == "free_folder") {
      reply(text(args, "folder"));
    } else if (name == "inspect_apk") {
      // Paths not ending in .apk get the zip error. For "/tmp/Dropped Game.apk" the cut falls at
      // the last slash, which gives fileName "Dropped Game.apk" and suggestedFolder "/tmp/NHB
      // Lantern Quarter PC".
      later([path = text(args, "path"), reply = std::move(reply)] {
        if (!path.ends_with(".apk"))
          return reply(std::unexpected(std::string("This file could not be opened as an APK (invalid Zip archive).")));
        auto cut = path.rfind('/');
        reply(ordered_json{{"path", path},
                           {"fileName", path.substr(cut + 1)},
                           {"version", "4.4.243"},
                           {"files", 3},
                           {"bytes", 1234},
                           {"suggestedFolder", path.substr(0, cut) + "/NHB Lantern Quarter PC"}});
      });
    } else if (name == "start_port") {
      start_port(text(args, "apk"), text(args, "folder"), std::move(reply));
    } else if (name == "cancel_port") {
      cancel_ = true;
      reply(nullptr);
    } else if (name == "play") {
      reply(nullptr);
    } else if (name == "port_state") {
      reply(ordered_json{{"running", running_.load()}, {"cancelled", cancel_.load()}});
    } else if (name == "show_drag_source") {
      show_drag_source();
      reply(nullptr);
    } else if (name == "drag_file") {
      // Run from a worker because the drag takes fourteen paced steps of 60 ms, about 0.84 s,
      // before the reply is sent.
      later([reply = std::move(reply)] {
        drag_to(500, 400);
        reply(nullptr);
      });
    } else if (name == "never_answers") {
      // the reply is dropped unanswered
    } else if (name == "answers_twice") {
      // The first answer goes inline. The same reply is then moved into a worker and called again
      // 20 ms later, so the bridge gets a second answer to one request.
      reply(ordered_json("first"));
      later([reply = std::move(reply)] { reply(ordered_json("second")); });
    } else {
      reply(std::unexpected("unknown command " + std::string(name)));
    }
  }

  bool port_running() const override { return running_; }
  void cancel_port() override { cancel_ = true; }
  void wait_for_port() override {
    wait_called_ = true;
    if (port_.joinable()) port_.join();
  }

 private:
  // Each deferred reply gets its own thread, which waits 20 ms so the answer comes after call()
  // has returned. These threads are joined only in the destructor.
  template <class F>
  void later(F fn) {
    std::lock_guard lock(mutex_);
    workers_.emplace_back([fn = std::move(fn)]() mutable {
      std::this_thread::sleep_for(20ms);
      fn();
    });
  }

  void start_port(std::string apk, std::string folder, CommandReply reply) {
    // exchange checks and claims in one step, so of two overlapping starts only one gets the
    // thread. The other is refused while running_ stays true.
    if (running_.exchange(true)) return reply(std::unexpected(std::string("A port is already running.")));
    cancel_ = false;
    // A finished earlier port thread must be joined before port_ is reassigned, because assigning
    // over a joinable std::thread calls std::terminate.
    if (port_.joinable()) port_.join();
    // An APK path containing "slow" runs 1000 steps of 30 ms, about 30 s, which leaves time to
    // cancel midway; any other path runs 3 steps.
    bool slow = apk.find("slow") != std::string::npos;
    port_ = std::thread([this, folder, slow] { run_port(folder, slow); });
    reply(nullptr);
  }

  void run_port(const std::string& folder, bool slow) {
    // Byte counts are faked as 100 per file, so step 2 of 3 reports 200 of 300 bytes.
    auto progress = [this](const char* stage, int done, int total) {
      events_.emit("dizoda://progress", ordered_json{{"stage", stage},
                                                     {"filesDone", done},
                                                     {"filesTotal", total},
                                                     {"bytesDone", done * 100},
                                                     {"bytesTotal", total * 100}});
    };
    progress("checking", 0, 0);
    progress("tables", 0, 0);
    int steps = slow ? 1000 : 3;
    for (int i = 1; i <= steps; ++i) {
      // running_ stays true for 1.5 s after the cancel is seen. The thread then lives 0.3 s more
      // and emits failed. A shell that stops waiting once running_ is false would therefore end
      // before this thread's last step, and last_step_done_ shows whether it did.
      if (cancel_) {
        std::this_thread::sleep_for(1500ms);  // a step that does not notice at once
        running_ = false;
        std::this_thread::sleep_for(300ms);  // the last steps after `running` is cleared
        events_.emit("dizoda://failed", "Cancelled.");
        last_step_done_ = true;
        return;
      }
      progress("assets", i, steps);
      std::this_thread::sleep_for(30ms);
    }
    progress("installing", 0, 0);
    // running_ is cleared before the finished event, so a start_port sent in answer to that event
    // is not refused.
    running_ = false;
    events_.emit("dizoda://finished",
                 ordered_json{{"exe", folder + "/NHBZOQ.exe"}, {"folder", folder}, {"shortcut", nullptr}});
    last_step_done_ = true;
  }

  dizoda::EventSink& events_;
  std::atomic<bool> running_{false};
  std::atomic<bool> cancel_{false};
  std::atomic<bool> last_step_done_{false};
  // A plain bool, written by wait_for_port and read in the destructor.
  bool wait_called_ = false;
  std::thread port_;
  std::mutex mutex_;
  std::vector<std::thread> workers_;
};

}  // namespace

int main() {
  return dizoda::run([](dizoda::EventSink& events) { return std::make_unique<StandInHost>(events); });
}
