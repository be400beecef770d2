// Nodes of an ordered map kept after an erase and reused by the next
// insert, so that a map whose keys come and go (one entry per traffic car)
// allocates nothing once it has reached its largest size, or once nodes
// have been kept for the largest size it can reach.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

template <class Map>
class RecycledNodes {
 public:
  using Key = typename Map::key_type;
  using Value = typename Map::mapped_type;

  // Sets map[key] to value, in a kept node when the key is new.
  Value& put(Map& map, const Key& key, const Value& value) {
    if (auto it = map.find(key); it != map.end()) return it->second = value;
    if (spare_.empty()) return map.emplace(key, value).first->second;
    typename Map::node_type node = std::move(spare_.back());
    spare_.pop_back();
    node.key() = key;
    node.mapped() = value;
    return map.insert(std::move(node)).position->second;
  }

  // Keeps enough nodes that the map can hold `count` entries without
  // touching the heap; a map with one entry per thing of a list is kept up
  // with the list's length, so it grows only when the list does.
  void keepFor(const Map& map, size_t count) {
    const size_t nodes = std::max(count, map.size() + spare_.size());
    spare_.reserve(nodes);  // room for every node, all erased at once
    while (map.size() + spare_.size() < nodes) spare_.push_back(newNode());
  }

  // Erases the entry at `it` and returns the one after it.
  typename Map::iterator erase(Map& map, typename Map::iterator it) {
    const auto next = std::next(it);
    spare_.push_back(map.extract(it));
    return next;
  }

  bool erase(Map& map, const Key& key) {
    const auto it = map.find(key);
    if (it == map.end()) return false;
    erase(map, it);
    return true;
  }

 private:
  static typename Map::node_type newNode() {
    Map one;
    one.emplace();
    return one.extract(one.begin());
  }

  std::vector<typename Map::node_type> spare_;
};
