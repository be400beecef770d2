// Who holds a game value that plug-ins set through the table, so that a
// stopped plug-in gives back what it set and nothing that another set later.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

// Each plug-in's latest value, oldest first, over the game's own value from
// before the first of them. A plug-in is in the list once at most: the
// record grows with the plug-ins that set the value, never with the calls.
template <typename T>
class HeldValue {
 public:
  // `by` (a plug-in id; 0 for the game itself) makes `value` the value in
  // force, which was `current`. The game's own change is the latest: no
  // plug-in's value is given back over it.
  void set(uint32_t by, const T& current, const T& value) {
    if (by == 0) {
      held_.clear();
      return;
    }
    if (held_.empty()) own_ = current;
    std::erase_if(held_, [by](const Entry& e) { return e.plugin == by; });
    held_.push_back({by, value});
  }

  // Forgets the stopped plug-in's value. When it was the one in force, the
  // value to put in its place: the latest that a plug-in still holding set,
  // else the game's own; otherwise nothing changes.
  std::optional<T> giveBack(uint32_t plugin) {
    const auto it = std::find_if(held_.begin(), held_.end(), [plugin](const Entry& e) { return e.plugin == plugin; });
    if (it == held_.end()) return std::nullopt;
    const bool inForce = it + 1 == held_.end();
    held_.erase(it);
    if (!inForce) return std::nullopt;
    return held_.empty() ? own_ : held_.back().value;
  }

  void clear() { held_.clear(); }

 private:
  struct Entry {
    uint32_t plugin;
    T value;
  };
  T own_{};
  std::vector<Entry> held_;
};
