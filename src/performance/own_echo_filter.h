#pragma once
// Recognises the performance sentences this program sent when they come back on its own input
// (a broadcast output reaches its own listener): the recording chain must not take its own
// computed true wind for the instruments' and feed it back into the engine.
//
// A received message is an echo when its text, blanks and line ends trimmed, equals a sentence
// sent within a second of it (same talker, same values, same checksum).
//
// Thread-safe: the sender notes from its thread, the recording chain asks from its listener.

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "core/local_time.h"

namespace skv::performance {

class OwnEchoFilter {
 public:
  static constexpr std::int64_t kWindowUs = kMicrosPerSecond;

  void note_sent(std::string_view sentence, Timestamp now);
  bool is_own_echo(std::string_view sentence, Timestamp now) const;

 private:
  // Four sentences a second: a second and a bit of them is all that can still come back.
  static constexpr std::size_t kMaxKept = 64;
  struct Sent {
    std::string text;
    Timestamp at;
  };
  mutable std::mutex mutex_;
  std::deque<Sent> sent_;  // oldest first
};

}  // namespace skv::performance
