#pragma once
// A raw text log of the messages of one stream during a connection.

#include <string>
#include <string_view>

namespace skv {

class NMEALoggerInterface {
 public:
  virtual ~NMEALoggerInterface() = default;

  // Writes one entry ("HH:MM:SS - " and the trimmed message), flushes it to the operating
  // system and returns the entry as written, without its line end. Throws std::runtime_error
  // when the entry cannot be written, including after close().
  virtual std::string log(std::string_view line) = 0;

  // Writes a note about the stream itself, not a message ("HH:MM:SS # " and the text, on one
  // line): the source lost or back, so a gap in a race shows in its log. Readers of the log skip
  // notes. Throws like log().
  virtual std::string note(std::string_view text) = 0;

  // Writes the trailer and closes the file; later calls do nothing.
  virtual void close() = 0;

  // The file name chosen at creation, without its folder.
  virtual const std::string& filename() const = 0;
};

}  // namespace skv
