/*
 * Adapts a serial device to the line-stream receiver. SerialSource is the StreamSource that
 * LineStreamReceiver calls to open the port and to word read failures. open() checks the baud
 * rate, opens the device without blocking, confirms it is a terminal and sets raw 8N1 mode at that
 * speed. SerialReceiverImpl only builds the source and hands it to its base.
 */
#include "acquisition/serial_receiver_impl.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "acquisition/udp_socket.h"

namespace skv {

namespace {

using acquisition::StreamSource;
using acquisition::UniqueFd;

// Maps a baud number to its termios constant. Any other rate is refused before the device is
// opened.
bool speed_of(int baud, speed_t& out) {
  switch (baud) {
    case 1200: out = B1200; return true;
    case 2400: out = B2400; return true;
    case 4800: out = B4800; return true;
    case 9600: out = B9600; return true;
    case 19200: out = B19200; return true;
    case 38400: out = B38400; return true;
    case 57600: out = B57600; return true;
    case 115200: out = B115200; return true;
    case 230400: out = B230400; return true;
    default: return false;
  }
}

class SerialSource : public StreamSource {
 public:
  SerialSource(std::string device, int baud) : device_(std::move(device)), baud_(baud) {}

  const char* tag() const override { return "Serial"; }
  std::string address() const override { return "serial:" + device_ + "@" + std::to_string(baud_); }

  Opened open(const acquisition::WakeEvent&, std::chrono::milliseconds) override {
    Opened out;
    speed_t speed{};
    if (!speed_of(baud_, speed)) {
      out.error = std::to_string(baud_) + " baud is not a speed a serial port can be set to";
      return out;
    }
    // Non-blocking: opening a port whose modem lines are down must not wait for a carrier; no
    // controlling terminal, so a hang-up on the port never signals this process.
    UniqueFd fd(::open(device_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
      const int err = errno;
      out.error = "cannot open " + device_ + ": " + acquisition::os_error_text(err);
      if (err == EACCES) out.error += " (is the user in the dialout group?)";
      return out;
    }
    // Refuses regular files and other non-terminal devices.
    if (!::isatty(fd.get())) {
      out.error = device_ + " is not a serial port";
      return out;
    }
    termios t{};
    if (::tcgetattr(fd.get(), &t) != 0) {
      out.error = "cannot read the settings of " + device_ + ": " + acquisition::os_error_text(errno);
      return out;
    }
    ::cfmakeraw(&t);
    // Sets 8 data bits, no parity, one stop bit and no hardware flow control. CLOCAL ignores the
    // modem lines and CREAD enables the receiver.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    // Turning off software flow control keeps XON and XOFF bytes in the data.
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // Asks for reads that complete on one byte, with no inter-byte timer.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0 || ::tcsetattr(fd.get(), TCSANOW, &t) != 0) {
      out.error = "cannot set " + device_ + " to " + std::to_string(baud_) + " baud: " + acquisition::os_error_text(errno);
      return out;
    }
    // The descriptor passes to the caller here. On every earlier return, fd closes the port.
    out.fd = std::move(fd);
    out.sender = device_;
    return out;
  }

  std::string read_failure(int err) const override {
    // An unplugged USB adapter reads as end of file or as an I/O error, depending on the driver.
    if (err == 0 || err == EIO || err == ENODEV || err == ENXIO) return "the device " + device_ + " was disconnected";
    return acquisition::os_error_text(err);
  }

 private:
  std::string device_;
  int baud_;
};

}  // namespace

SerialReceiverImpl::SerialReceiverImpl(std::string device, int baud, const std::optional<std::string>& folder,
                                       std::shared_ptr<MessageRouterInterface> message_router,
                                       const PathManagerInterface* path_manager)
    : LineStreamReceiver(std::make_unique<SerialSource>(device, baud), folder, std::move(message_router), path_manager),
      device_(std::move(device)),
      baud_(baud) {}

}  // namespace skv
