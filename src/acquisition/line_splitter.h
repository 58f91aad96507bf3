#pragma once
// Cuts a byte stream (TCP, serial) into lines. A line ends at CR, LF or CRLF, whichever the
// instrument uses: each CR and each LF ends a line, and empty lines are not lines, so the LF of a
// CRLF ends nothing whether it comes in the same read as its CR or in the next. A line longer than the limit is cut: its first
// `max_line_bytes` bytes are delivered as a line of their own, flagged, and the rest up to the
// next line end is dropped, so a peer that never sends a line end (wrong speed on a serial
// port, a binary protocol on the port) cannot make the buffer grow without bound.
//
// Not thread-safe: one splitter per listener thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace skv::acquisition {

class LineSplitter {
 public:
  static constexpr std::size_t kDefaultMaxLineBytes = 8192;

  explicit LineSplitter(std::size_t max_line_bytes = kDefaultMaxLineBytes) : max_(max_line_bytes ? max_line_bytes : 1) {}

  // Calls on_line(std::string_view line, bool cut) for every line the bytes complete, in order.
  // The view is valid only during the call.
  template <class OnLine>
  void feed(std::string_view bytes, OnLine&& on_line);

  // Forgets a partial line (the connection it came from is gone).
  void reset() {
    partial_.clear();
    discarding_ = false;
  }

  std::size_t max_line_bytes() const { return max_; }
  // Lines cut since construction.
  std::size_t cut_lines() const { return cut_lines_; }
  // Bytes held waiting for the end of their line.
  std::size_t pending_bytes() const { return partial_.size(); }

 private:
  std::size_t max_;
  std::string partial_;
  bool discarding_ = false;  // the rest of a cut line is being dropped
  std::size_t cut_lines_ = 0;
};

template <class OnLine>
void LineSplitter::feed(std::string_view bytes, OnLine&& on_line) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    // Position of the next line end from i.
    std::size_t end = i;
    while (end < n && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    const std::string_view piece = bytes.substr(i, end - i);
    if (discarding_) {
      if (end < n) discarding_ = false;
    } else if (partial_.empty() && end < n && piece.size() <= max_) {
      // The common case: a whole line inside this read, delivered without a copy.
      if (!piece.empty()) on_line(piece, false);
    } else {
      const std::size_t room = max_ - partial_.size();
      if (piece.size() > room) {
        partial_.append(piece.substr(0, room));
        ++cut_lines_;
        on_line(std::string_view(partial_), true);
        partial_.clear();
        discarding_ = end >= n;  // the line end is still to come: drop up to it
      } else {
        partial_.append(piece);
        if (end < n) {
          if (!partial_.empty()) on_line(std::string_view(partial_), false);
          partial_.clear();
        }
      }
    }
    if (end >= n) break;
    i = end + 1;
  }
}

}  // namespace skv::acquisition
