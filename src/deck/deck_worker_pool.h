#pragma once
// The threads that serve the deck server's connections: a fixed number of workers and a bounded
// list of connections waiting for one. The HTTP library's own pool has a fixed size (too few
// for the live streams) and an unbounded list, so a burst of connections would hold a socket
// each for as long as it lasts.
//
// Thread affinity: enqueue() is called on the server's accepting thread, shutdown() on it too
// (when the accept loop ends). Each job runs on a worker, or, when the waiting list is full, on
// the accepting thread itself with shedding() true, so that the job refuses its connection at
// once instead of blocking the accept loop.

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace skv::deck {

class DeckWorkerPool final : public httplib::TaskQueue {
 public:
  DeckWorkerPool(std::size_t workers, std::size_t max_waiting);
  ~DeckWorkerPool() override;
  DeckWorkerPool(const DeckWorkerPool&) = delete;
  DeckWorkerPool& operator=(const DeckWorkerPool&) = delete;

  void enqueue(std::function<void()> fn) override;
  // Runs every job still waiting, then joins the workers.
  void shutdown() override;

  // True on the thread running a job that found the waiting list full.
  static bool shedding();

 private:
  void work();

  const std::size_t max_waiting_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;  // guarded by mutex_
  bool shutting_down_ = false;               // guarded by mutex_
  std::vector<std::thread> workers_;
};

}  // namespace skv::deck
