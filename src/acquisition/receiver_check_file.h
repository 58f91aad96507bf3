#pragma once
// The receivers' check file (udp.logFilePath, "checkMessage.txt" by default, in the folder the
// session gives): a header written at each connect, replacing the file, then the first
// udp.maxMessagesToLog (15) messages received after it, so a crew can see at a glance what
// the instruments send. The UDP receiver writes its own; the stream receivers (TCP, serial)
// write the same file through this class, with their own tag.
//
// Thread affinity: start() on the owner's thread before the listener runs; add() on the listener
// thread only. Each line is appended with its own open and close, so two receivers of one
// connection can share the file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/path_manager_interface.h"

namespace skv::acquisition {

class ReceiverCheckFile {
 public:
  // tag: "TCP", "Serial": heads the file ("TCP Messages Log - Started at ...") and each line
  // ("[TCP] Received data from ..."). folder: created with its parents; the home folder when it
  // cannot be. path_manager may be null (defaults).
  ReceiverCheckFile(std::string tag, const std::optional<std::string>& folder, const PathManagerInterface* path_manager);

  // Replaces the file with its header and starts counting again.
  void start(const std::string& address);
  // Appends "[<tag>] Received data from <sender>: <text>" while fewer than the limit were written.
  void add(const std::string& sender, std::string_view text);

  const std::string& path() const { return path_; }
  std::int64_t max_messages() const { return max_messages_; }

 private:
  bool write(const std::string& text, const char* mode);

  std::string tag_;
  std::string path_;
  std::int64_t max_messages_ = 15;
  std::int64_t count_ = 0;
};

}  // namespace skv::acquisition
