#pragma once
// Serial port receiver (USB or RS-422 adapters; NMEA instruments at 4800 baud, AIS receivers at
// 38400): the port is set to 8 data bits, no parity, one stop bit, no flow control, raw (no echo,
// no line editing, no translation of CR or LF). Each line is one message.
//
// A device that cannot be opened, or that goes away while it is read (the adapter unplugged), is
// reported (Lost) and tried again with growing delays; connect() succeeds even when the adapter is
// not plugged in yet. A quiet port is not a lost one: instruments may simply be switched off. See
// LineStreamReceiver for the lines, the retries and the threads.

#include <memory>
#include <optional>
#include <string>

#include "acquisition/line_stream_receiver.h"

namespace skv {

class SerialReceiverImpl : public LineStreamReceiver {
 public:
  // device: path of the port (/dev/ttyUSB0, /dev/serial/by-id/...); baud: one of
  // serial_baud_rates(). folder and path_manager: as for the other receivers.
  SerialReceiverImpl(std::string device, int baud, const std::optional<std::string>& folder,
                     std::shared_ptr<MessageRouterInterface> message_router, const PathManagerInterface* path_manager);

  const std::string& device() const { return device_; }
  int baud() const { return baud_; }

 private:
  std::string device_;
  int baud_;
};

}  // namespace skv
