// The Dizoda's command side as the window shell sees it.
//
// The shell owns the window and the page; everything the page asks of the
// Dizoda itself (the eight commands) goes to one CommandHost, and everything
// the Dizoda tells the page unasked goes through the EventSink
// (base/progress.h) that the shell hands to the host when it is made.
//
//   CommandHost::call(name, args, reply)  one command of the page
//   CommandHost::port_running()           whether a port job is doing its work
//   CommandHost::cancel_port()            asks the running port to stop
//   CommandHost::wait_for_port()          blocks until no port thread is left
//   HostFactory                           makes the host, given the shell's sink
//
// Threading contract
// - The shell calls call(), cancel_port() and wait_for_port() on the GTK main
//   thread, and port_running() there and on its close watcher thread; the last
//   two must be thread-safe (atomics).
// - call() must not block the main thread: a quick command may answer inline
//   (reply() before call() returns), a long one hands its work to another
//   thread and answers from there.
// - reply() must be called exactly once per call, from any thread. The shell
//   carries the answer to the GTK main thread and hands it to the page; a call
//   never answered leaves the page waiting for ever.
// - EventSink::emit() may be called from any thread; the shell delivers the
//   events of one thread to the page in the order they were emitted. Events
//   and answers that arrive after the window has gone are dropped.
// - Close handling: on a close request the shell asks port_running(); when a
//   port runs it calls cancel_port(), keeps the window open and polls
//   port_running() every 50 ms, closing the window once it turns false. After
//   the event loop has ended the shell calls wait_for_port() once, so that a
//   port thread still finishing its last steps (shortcut, final event) is
//   done before the process ends.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/progress.h"

namespace dizoda {

// A command's answer: its JSON result, or its failure text, which the page
// shows unchanged.
using CommandResult = std::expected<nlohmann::ordered_json, std::string>;
using CommandReply = std::function<void(CommandResult)>;

class CommandHost {
 public:
  virtual ~CommandHost() = default;

  // Runs the command `name` (matched exactly) with the page's arguments (a
  // JSON object, camelCase keys). An unknown name, or a missing or mistyped
  // argument, is answered with a failure text without running anything.
  virtual void call(std::string_view name, const nlohmann::json& args, CommandReply reply) = 0;

  // True from the moment a port is accepted until the port job's last
  // working step.
  virtual bool port_running() const = 0;

  // Sets the shared cancel flag (whether or not a port runs).
  virtual void cancel_port() = 0;

  // Returns once no port thread is alive any more.
  virtual void wait_for_port() = 0;
};

using HostFactory = std::function<std::unique_ptr<CommandHost>(EventSink& events)>;

}  // namespace dizoda
