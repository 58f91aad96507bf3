/*
 * Keeps a short deque of trimmed sent sentences with their send times, guarded by a mutex.
 * note_sent prunes old entries and appends; is_own_echo scans for an exact text match within the
 * time window.
 */
#include "performance/own_echo_filter.h"

#include <cstdlib>

namespace skv::performance {
namespace {

std::string_view trimmed(std::string_view s) {
  constexpr std::string_view kBlank = " \t\r\n";
  const auto b = s.find_first_not_of(kBlank);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kBlank) - b + 1);
}

// Uses the absolute difference, so a time on either side within one second matches.
bool within(Timestamp a, Timestamp b) { return std::llabs(a.us - b.us) <= OwnEchoFilter::kWindowUs; }

}  // namespace

void OwnEchoFilter::note_sent(std::string_view sentence, Timestamp now) {
  const std::string_view text = trimmed(sentence);
  if (text.empty()) return;
  std::lock_guard lock(mutex_);
  while (!sent_.empty() && (sent_.size() >= kMaxKept || !within(sent_.front().at, now))) sent_.pop_front();
  sent_.push_back({std::string(text), now});
}

bool OwnEchoFilter::is_own_echo(std::string_view sentence, Timestamp now) const {
  const std::string_view text = trimmed(sentence);
  if (text.empty()) return false;
  std::lock_guard lock(mutex_);
  for (const Sent& s : sent_)
    if (s.text == text && within(s.at, now)) return true;
  return false;
}

}  // namespace skv::performance
