#pragma once
// The decoders of a recording connection: each wraps the plain decoder of its stream and, per
// message, echoes it to its console, appends it to the raw log, stores the decoded record and
// (NMEA only) stamps the maneuver state and announces the record.
//
// Thread affinity: process_data runs on the listener thread of the stream's receiver. The
// console and data_received hooks are therefore called on that thread; they must hand the
// work to their own thread. The logger, storage router, race id and flag source are owned by
// the session and outlive the receivers.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "core/message_parser_interface.h"
#include "acquisition/nmea_logger_interface.h"
#include "recording/race_id.h"
#include "core/record.h"
#include "storage/storage_router_interface.h"

namespace skv {

class SailConfigurationManagerInterface;

// What the NMEA stream hands the front end: the decoded record, or the text nothing came of.
using ReceivedData = std::variant<Record, std::string>;

struct RecordingCounters {
  std::atomic<std::uint64_t> received{0};
  std::atomic<std::uint64_t> decoded{0};
  std::atomic<std::uint64_t> stored{0};  // records handed to a store (not dropped by the switch)
  std::atomic<std::uint64_t> refused{0};  // records a store refused
};

struct WrapperContext {
  std::function<void(const std::string&)> console;  // listener thread
  NMEALoggerInterface* logger = nullptr;            // null: no raw log
  StorageRouterInterface* storage_router = nullptr;  // null: nothing stored
  const RaceId* race_id = nullptr;
  RecordingCounters* counters = nullptr;
  // Say (once per wrapper, that is per connection) when a message held several sentences.
  bool report_packed = true;
};

// Sentences of a message: its non-blank lines.
std::size_t sentences_in(std::string_view text);

class CustomNMEAParser : public MessageParserInterface {
 public:
  CustomNMEAParser(std::shared_ptr<MessageParserInterface> decoder, WrapperContext context,
                   const SailConfigurationManagerInterface* sail_config_manager,
                   std::function<void(const ReceivedData&)> data_received);
  std::optional<Record> parse_line(std::string_view line) override { return decoder_->parse_line(line); }
  RecordTable process_data(std::string_view data) override;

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

 private:
  std::shared_ptr<MessageParserInterface> decoder_;
  WrapperContext ctx_;
  bool packed_said_ = false;  // listener thread
};

// Counts the messages of a stream for a plain decoder (no folder: nothing logged or stored).
class CountingParser : public MessageParserInterface {
 public:
  CountingParser(std::shared_ptr<MessageParserInterface> decoder, RecordingCounters* counters)
      : decoder_(std::move(decoder)), counters_(counters) {}
  std::optional<Record> parse_line(std::string_view line) override { return decoder_->parse_line(line); }
  RecordTable process_data(std::string_view data) override;

 private:
  std::shared_ptr<MessageParserInterface> decoder_;
  RecordingCounters* counters_;
};

}  // namespace skv
