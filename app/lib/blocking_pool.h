// A small pool of worker threads for the commands whose work blocks (the
// inspections), so that the window's thread never waits for them.
//   BlockingPool(max_threads); submit(job) -> ok, or the text of why no worker could take it
// Workers are started as jobs arrive, up to max_threads; a job that throws is
// the job's own business (the pool only keeps its worker alive). The
// destructor lets running jobs finish and drops the ones still queued.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dizoda {

class BlockingPool {
 public:
  explicit BlockingPool(size_t max_threads);
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Queues the job. Fails only when no worker exists and none can be started.
  std::expected<void, std::string> submit(std::function<void()> job);

 private:
  void work();

  const size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> workers_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace dizoda
