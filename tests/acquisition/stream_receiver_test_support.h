#pragma once
// What the stream receiver tests share: a router endpoint that collects the texts it is given,
// and a recorder of the receivers' source events, both waited on with a bound so that a broken
// receiver fails a test instead of hanging it.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/line_stream_receiver.h"
#include "core/message_parser_interface.h"

namespace skv::test {

using namespace std::chrono_literals;

class CollectingParser : public MessageParserInterface {
 public:
  std::optional<Record> parse_line(std::string_view) override { return std::nullopt; }
  RecordTable process_data(std::string_view data) override {
    if (hook) hook(data);
    std::lock_guard lock(mutex_);
    texts_.emplace_back(data);
    cv_.notify_all();
    return {};
  }
  std::vector<std::string> wait_for(std::size_t n, std::chrono::milliseconds timeout = 20s) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, timeout, [&] { return texts_.size() >= n; });
    return texts_;
  }
  std::vector<std::string> texts() {
    std::lock_guard lock(mutex_);
    return texts_;
  }
  std::function<void(std::string_view)> hook;  // listener thread

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> texts_;
};

class SourceEvents {
 public:
  SourceEventHandler handler() {
    return [this](SourceEvent e, const std::string& detail) {
      std::lock_guard lock(mutex_);
      events_.emplace_back(e, detail);
      cv_.notify_all();
    };
  }
  // Waits until n events of this kind were seen; true when they were.
  bool wait_for(SourceEvent kind, std::size_t n, std::chrono::milliseconds timeout = 20s) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return count_locked(kind) >= n; });
  }
  std::size_t count(SourceEvent kind) {
    std::lock_guard lock(mutex_);
    return count_locked(kind);
  }
  std::vector<std::pair<SourceEvent, std::string>> all() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::size_t count_locked(SourceEvent kind) const {
    std::size_t n = 0;
    for (const auto& e : events_) n += e.first == kind;
    return n;
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::pair<SourceEvent, std::string>> events_;
};

}  // namespace skv::test
