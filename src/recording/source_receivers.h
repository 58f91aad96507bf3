#pragma once
// The sources of a recording connection, whatever their kind (UDP, TCP multiplexer, serial
// port): the check of the two source texts with the consoles' messages, the receiver each source
// needs, and what a stream source's events become (console lines and raw-log notes).
//
// Pure functions and small objects; the receivers they build follow their own thread rules.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/line_stream_receiver.h"
#include "acquisition/message_router_interface.h"
#include "acquisition/nmea_logger_interface.h"
#include "acquisition/receiver_interface.h"
#include "acquisition/source_address.h"
#include "config/path_manager_interface.h"

namespace skv {

struct SourceCheck {
  bool ok = false;
  bool nmea_at_fault = true;  // which console gets `message`
  std::string message;        // the console line when not ok
  SourceAddress nmea, ais;
  bool shared = false;  // one receiver must serve both streams (same socket, connection or port)
};

// Reads both source texts. A UDP text keeps the UDP field's own two messages ("❌ Invalid NMEA
// address format (ex: 192.168.1.10:5000)", "❌ Invalid NMEA port"); any other refusal names the
// accepted forms. Two streams on one serial port must ask for one speed.
SourceCheck check_sources(const std::string& nmea_text, const std::string& ais_text);

// "✅ Connected to NMEA UDP server at host:port", "✅ Connected to NMEA TCP server at host:port",
// "✅ Connected to NMEA serial port /dev/ttyUSB0 at 4800 baud". udp_protocol names UDP (the
// Connection tab's protocol choice).
std::string connected_line(const std::string& stream, const SourceAddress& source, const std::string& udp_protocol);
// "❌ NMEA UDP connection failed" (only a UDP source can fail to start).
std::string failed_line(const std::string& stream, const SourceAddress& source, const std::string& udp_protocol);

// One stream a receiver serves: its name ("NMEA", "AIS"), its console and its raw log (may be
// null). The console and the log must outlive the receiver's listener.
struct StreamVoice {
  std::string name;
  std::function<void(const std::string&)> console;
  NMEALoggerInterface* logger = nullptr;
};

// The handler that tells each stream of a stream receiver, once per change, that its source is
// lost ("⚠️ NMEA source lost: {reason}, retrying") or back ("✅ NMEA source back: {address}"),
// with a note in its raw log each time, and that a line was cut.
SourceEventHandler source_event_reporter(std::vector<StreamVoice> streams);

// The receiver for a source. Stream receivers report their events to on_event; a UDP receiver
// asks receive_buffer_bytes of the system (<0: its default).
std::unique_ptr<ReceiverInterface> make_receiver(const SourceAddress& source, const std::optional<std::string>& folder,
                                                 std::shared_ptr<MessageRouterInterface> router,
                                                 const PathManagerInterface* path_manager, SourceEventHandler on_event,
                                                 int receive_buffer_bytes);

// The port a UDP receiver bound (useful with port 0); 0 for other kinds or when not bound.
int udp_local_port(const ReceiverInterface* receiver);

}  // namespace skv
