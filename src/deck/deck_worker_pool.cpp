/*
 * Runs connection jobs on a fixed set of threads fed from a mutex-guarded deque. enqueue either
 * queues a job and wakes one worker, or, when the deque is full or closing, runs the job inline
 * with a thread-local shedding flag set. shutdown marks the pool closing and wakes all workers,
 * and each worker drains the deque before it exits. shutdown then joins them.
 */
#include "deck/deck_worker_pool.h"

#include <pthread.h>

namespace skv::deck {
namespace {

// Thread-local, so only the thread running a shed job sees it true; workers see false.
thread_local bool tl_shedding = false;

}  // namespace

DeckWorkerPool::DeckWorkerPool(std::size_t workers, std::size_t max_waiting) : max_waiting_(max_waiting) {
  workers_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

DeckWorkerPool::~DeckWorkerPool() { shutdown(); }

bool DeckWorkerPool::shedding() { return tl_shedding; }

void DeckWorkerPool::enqueue(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    if (!shutting_down_ && jobs_.size() < max_waiting_) {
      jobs_.push_back(std::move(fn));
      ready_.notify_one();
      return;
    }
  }
  // Full (or closing): the job still owns its socket and must run to close it.
  tl_shedding = true;
  fn();
  tl_shedding = false;
}

void DeckWorkerPool::shutdown() {
  {
    std::lock_guard lock(mutex_);
    // A call made after the workers are joined returns at once, which keeps the destructor's call
    // harmless.
    if (shutting_down_ && workers_.empty()) return;
    shutting_down_ = true;
  }
  ready_.notify_all();
  for (auto& t : workers_) {
    if (t.joinable()) t.join();
  }
  workers_.clear();
}

void DeckWorkerPool::work() {
  pthread_setname_np(pthread_self(), "deck-worker");
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return shutting_down_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // shutting down and nothing left
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace skv::deck
