#include "lib/blocking_pool.h"

#include <system_error>

namespace dizoda {

BlockingPool::BlockingPool(size_t max_threads) : max_threads_(max_threads == 0 ? 1 : max_threads) {}

BlockingPool::~BlockingPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
}

std::expected<void, std::string> BlockingPool::submit(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(job));
  if (idle_ < queue_.size() && workers_.size() < max_threads_) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error& e) {
      // The queued job waits for a busy worker when there is one.
      if (workers_.empty()) {
        queue_.pop_back();
        return std::unexpected(std::string(e.what()));
      }
    }
  }
  wake_.notify_one();
  return {};
}

void BlockingPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (stopping_) return;
    auto job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      job();
    } catch (...) {
      // The job answers for itself; the worker stays for the next one.
    }
    job = nullptr;  // the job's captures go before the lock is taken again
    lock.lock();
  }
}

}  // namespace dizoda
