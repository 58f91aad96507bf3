#pragma once
// The decoders of a recording connection. Each wraps the plain decoder of its stream and, per
// message: echoes it to its console, appends it to the raw log, decodes it into one Record
// (NMEA: stamped with the maneuver state), decides once whether it is stored and stores it, and
// hands it to the live channel. What is shown live never depends on what is saved: without a
// raw log or stores (no check folder) the same chain still decodes and publishes.
//
// Thread affinity: process_data runs on the listener thread of the stream's receiver. The
// console and data_received hooks and the live channel's listeners are therefore called on that
// thread; they must hand the work to their own thread. The logger, stores, race id, counters and
// channel are owned by the session (or the importer) and outlive the receivers.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "acquisition/nmea_logger_interface.h"
#include "core/message_parser_interface.h"
#include "core/record.h"
#include "recording/live_channel.h"
#include "recording/race_id.h"

namespace skv {

class SailConfigurationManagerInterface;
namespace performance {
class PerformanceEngine;
class PerformanceSender;
class OwnEchoFilter;
}  // namespace performance
class ParquetBoatDataStorageImpl;
class BoatDataStorageInterface;

// What the NMEA stream hands the front end: the decoded record, or the text nothing came of.
using ReceivedData = std::variant<Record, std::string>;

struct RecordingCounters {
  std::atomic<std::uint64_t> received{0};
  std::atomic<std::uint64_t> decoded{0};
  std::atomic<std::uint64_t> stored{0};   // records a store accepted
  std::atomic<std::uint64_t> refused{0};  // records a store refused
  std::atomic<std::uint64_t> unrouted{0};  // messages of the stream's source that no chain takes
  std::atomic<std::uint64_t> dropped{0};   // datagrams the system dropped before the receiver read them
};

// Which records are stored: instrument records only while the process-wide data-saving switch
// is on (positions and AIS reports always), or every record (a log import).
enum class SavingRule { DataSavingSwitch, Always };

// The one decision of whether and where a decoded record goes.
enum class StoreTarget { None, BoatData, Position, Ais };
StoreTarget storage_target(const Record& record, bool is_ais, SavingRule rule);

struct ChainStores {
  ParquetBoatDataStorageImpl* boat = nullptr;  // null: no NMEA record is stored
  BoatDataStorageInterface* ais = nullptr;     // null: no AIS record is stored
  SavingRule rule = SavingRule::DataSavingSwitch;
};

struct WrapperContext {
  std::function<void(const std::string&)> console;  // listener thread
  NMEALoggerInterface* logger = nullptr;            // null: no raw log
  ChainStores stores;                                // both null: nothing stored
  const RaceId* race_id = nullptr;
  RecordingCounters* counters = nullptr;
  const LiveChannel* live = nullptr;  // null: nobody listens
  // Say (once per wrapper, that is per connection) when a message held several sentences.
  bool report_packed = true;
  // NMEA only; each may be null. The engine derives the live values (and the computed true
  // wind stored with the apparent-wind record); the sender sends the performance sentences;
  // the echo filter drops those sentences when they come back on the input.
  performance::PerformanceEngine* engine = nullptr;
  performance::PerformanceSender* sender = nullptr;
  const performance::OwnEchoFilter* echo = nullptr;
  RecordingCounters* own_echoes = nullptr;  // counts the dropped echoes, when given
};

// Sentences of a message: its non-blank lines.
std::size_t sentences_in(std::string_view text);

class CustomNMEAParser : public MessageParserInterface {
 public:
  CustomNMEAParser(std::shared_ptr<MessageParserInterface> decoder, WrapperContext context,
                   const SailConfigurationManagerInterface* sail_config_manager,
                   std::function<void(const ReceivedData&)> data_received);
  std::optional<Record> parse_line(std::string_view line) override { return decoder_->parse_line(line); }
  // Handles one message. Returns an empty table: the record has gone to the store and the
  // live channel, and the router's caller reads nothing back (building a table per message
  // for nobody would cost the listener thread).
  RecordTable process_data(std::string_view data) override;
  // The same, returning the decoded record (tests, the importer).
  std::optional<Record> handle(std::string_view data);

 private:
  std::shared_ptr<MessageParserInterface> decoder_;
  WrapperContext ctx_;
  bool packed_said_ = false;  // listener thread
  const SailConfigurationManagerInterface* sail_config_manager_;
  std::function<void(const ReceivedData&)> data_received_;
};

class CustomAISParser : public MessageParserInterface {
 public:
  CustomAISParser(std::shared_ptr<MessageParserInterface> decoder, WrapperContext context);
  std::optional<Record> parse_line(std::string_view line) override { return decoder_->parse_line(line); }
  RecordTable process_data(std::string_view data) override;
  std::optional<Record> handle(std::string_view data);

 private:
  std::shared_ptr<MessageParserInterface> decoder_;
  WrapperContext ctx_;
  bool packed_said_ = false;  // listener thread
};

}  // namespace skv
