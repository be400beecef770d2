// The result function of a minigame, optionally bound to the life of its
// owner: the owner (a mission) keeps a shared token for as long as it wants
// the result, the result holds only a weak reference to it, and once the
// token has gone the result is dropped unheard.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

template <typename... Args>
class MinigameResult {
 public:
  MinigameResult() = default;
  MinigameResult(std::nullptr_t) {}
  // Unbound: runs whenever it is called while held.
  template <typename F>
    requires(std::is_invocable_v<F&, Args...> && !std::is_same_v<std::remove_cvref_t<F>, MinigameResult>)
  MinigameResult(F fn) : fn_(std::move(fn)) {}
  // Bound to the owner's token.
  template <typename F>
  MinigameResult(F fn, std::weak_ptr<const void> owner) : fn_(std::move(fn)), owner_(std::move(owner)), bound_(true) {}

  // Whether a call would run anything.
  explicit operator bool() const { return fn_ && !(bound_ && owner_.expired()); }

  void operator()(Args... args) const {
    if (*this) fn_(args...);
  }

 private:
  std::function<void(Args...)> fn_;
  std::weak_ptr<const void> owner_;
  bool bound_ = false;
};
