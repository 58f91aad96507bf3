/*
 * Turns the NMEA and AIS source texts into checked addresses with console messages, builds the
 * receiver each source kind needs, and turns a stream receiver's events into console lines and
 * raw-log notes. check_sources parses NMEA first, then AIS, and stops at the first refusal.
 * connected_line and failed_line word the console results. make_receiver picks the receiver type
 * by SourceKind and gives the event handler only to TCP and serial receivers.
 */
#include "recording/source_receivers.h"

#include "acquisition/serial_receiver_impl.h"
#include "acquisition/tcp_receiver_impl.h"
#include "acquisition/udp_receiver_impl.h"

namespace skv {

namespace {

// The UDP field's own messages, with their examples.
std::string udp_problem(const std::string& stream, SourceAddressError error) {
  if (error == SourceAddressError::Port) return "❌ Invalid " + stream + " port";
  // The example port is 5001 for the AIS stream and 5000 for any other stream name.
  return "❌ Invalid " + stream + " address format (ex: 192.168.1.10:" + (stream == "AIS" ? "5001" : "5000") + ")";
}

// Sets out only on success and message only on a refusal. Format and Port errors share the UDP
// wording, while a Source error gets the text that names the accepted forms.
bool check_one(const std::string& stream, const std::string& text, SourceAddress& out, std::string& message) {
  const ParsedSource p = parse_source_address(text);
  switch (p.error) {
    case SourceAddressError::None: out = p.address; return true;
    case SourceAddressError::Format:
    case SourceAddressError::Port: message = udp_problem(stream, p.error); return false;
    case SourceAddressError::Source: message = "❌ " + source_problem_text(stream, text, p); return false;
  }
  return false;
}

}  // namespace

SourceCheck check_sources(const std::string& nmea_text, const std::string& ais_text) {
  SourceCheck c;
  // nmea_at_fault starts true, so a refusal here sends the message to the NMEA console. It turns
  // false only once NMEA has parsed, so any later message belongs to the AIS console.
  if (!check_one("NMEA", nmea_text, c.nmea, c.message)) return c;
  c.nmea_at_fault = false;
  if (!check_one("AIS", ais_text, c.ais, c.message)) return c;
  c.shared = same_source(c.nmea, c.ais);
  // Two serial texts naming one port must ask for one speed. For example, NMEA at 4800 and AIS at
  // 38400 on the same device is refused, quoting the NMEA speed, and shared stays true in the
  // returned check.
  if (c.shared && c.nmea.kind == SourceKind::Serial && c.nmea.baud != c.ais.baud) {
    c.message = "❌ AIS source " + c.ais.text() + " is the NMEA source's port at another speed (" +
                std::to_string(c.nmea.baud) + " baud)";
    return c;
  }
  c.ok = true;
  return c;
}

std::string connected_line(const std::string& stream, const SourceAddress& s, const std::string& udp_protocol) {
  switch (s.kind) {
    case SourceKind::Udp: return "✅ Connected to " + stream + " " + udp_protocol + " server at " + s.host + ":" + std::to_string(s.port);
    case SourceKind::Tcp: {
      // A colon in the host marks an IPv6 literal, which is bracketed so the port stays separate,
      // as in [fe80::1]:10110.
      const bool v6 = s.host.find(':') != std::string::npos;
      return "✅ Connected to " + stream + " TCP server at " + (v6 ? "[" + s.host + "]" : s.host) + ":" + std::to_string(s.port);
    }
    case SourceKind::Serial:
      return "✅ Connected to " + stream + " serial port " + s.device + " at " + std::to_string(s.baud) + " baud";
  }
  return {};
}

std::string failed_line(const std::string& stream, const SourceAddress& s, const std::string& udp_protocol) {
  // A UDP source takes the caller's protocol name; the other kinds use the address's own
  // protocol().
  return "❌ " + stream + " " + (s.kind == SourceKind::Udp ? udp_protocol : std::string(s.protocol())) + " connection failed";
}

SourceEventHandler source_event_reporter(std::vector<StreamVoice> streams) {
  // The stream list is moved into the handler, which reports each event to every stream in list
  // order.
  return [streams = std::move(streams)](SourceEvent event, const std::string& detail) {
    for (const StreamVoice& v : streams) {
      std::string line, note;
      switch (event) {
        case SourceEvent::Lost:
          line = "⚠️ " + v.name + " source lost: " + detail + ", retrying";
          note = v.name + " source lost: " + detail;
          break;
        case SourceEvent::Back:
          line = "✅ " + v.name + " source back: " + detail;
          note = v.name + " source back: " + detail;
          break;
        // A cut line goes to the console only: note stays empty, so the logger is skipped.
        case SourceEvent::LineCut:
          line = "⚠️ " + v.name + " source: a line longer than " + detail +
                 " bytes was cut to that length (said once per connection)";
          break;
      }
      if (v.console) v.console(line);
      if (v.logger && !note.empty()) {
        // A logging failure is shown on that stream's console instead of leaving the handler, so
        // the remaining streams still hear the event.
        try {
          v.logger->note(note);
        } catch (const std::exception& e) {
          if (v.console) v.console(std::string("❌ Logging error: ") + e.what());
        }
      }
    }
  };
}

std::unique_ptr<ReceiverInterface> make_receiver(const SourceAddress& s, const std::optional<std::string>& folder,
                                                 std::shared_ptr<MessageRouterInterface> router,
                                                 const PathManagerInterface* path_manager, SourceEventHandler on_event,
                                                 int receive_buffer_bytes) {
  switch (s.kind) {
    case SourceKind::Udp: {
      auto r = std::make_unique<UDPReceiverImpl>(s.host, s.port, folder, std::move(router), path_manager);
      // A negative size keeps the receiver's default. A UDP receiver gets no event handler, so
      // on_event is dropped here.
      if (receive_buffer_bytes >= 0) r->set_receive_buffer_bytes(receive_buffer_bytes);
      return r;
    }
    case SourceKind::Tcp: {
      auto r = std::make_unique<TCPReceiverImpl>(s.host, s.port, folder, std::move(router), path_manager);
      r->set_event_handler(std::move(on_event));
      return r;
    }
    case SourceKind::Serial: {
      auto r = std::make_unique<SerialReceiverImpl>(s.device, s.baud, folder, std::move(router), path_manager);
      r->set_event_handler(std::move(on_event));
      return r;
    }
  }
  return nullptr;
}

int udp_local_port(const ReceiverInterface* receiver) {
  const auto* udp = dynamic_cast<const UDPReceiverImpl*>(receiver);
  // A null or non-UDP receiver gives 0.
  return udp ? udp->local_port() : 0;
}

}  // namespace skv
