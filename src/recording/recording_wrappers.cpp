/*
 * Wraps the plain NMEA and AIS decoders so that each message a receiver hands over is counted,
 * echoed to the console when short, appended to the raw log, decoded, and sent by storage_target
 * to one table under the current race id before being published on the live channel. The NMEA
 * wrapper first drops the program's own performance sentences coming back, stamps the maneuver
 * state and runs the performance engine before storing. The counters advance per stage: received,
 * then decoded, then stored or refused. Helpers here also check race names against the raw
 * logger's file naming and render them printable for console messages.
 */
#include "recording/recording_wrappers.h"

#include "acquisition/utf8_text.h"
#include "core/text.h"

#include "sails/sail_configuration_manager_interface.h"
#include "storage/boat_position.h"
#include "storage/parquet_boat_data_storage_impl.h"
#include "storage/storage_router_impl.h"
#include "core/local_time.h"
#include "performance/own_echo_filter.h"
#include "performance/performance_engine.h"
#include "performance/performance_sender.h"

namespace skv {

std::string trim_blanks(const std::string& text) { return std::string(trim_ascii(text)); }

std::size_t utf8_length(std::string_view text) {
  std::size_t n = 0;
  // Counts every byte that is not a continuation byte (10xxxxxx), so "é" (C3 A9) counts as one;
  // the text is not validated.
  for (const unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

namespace {

// Lowers only ASCII letters of the tail; lower_tail must already be lower case.
bool ends_with_nocase(const std::string& name, const std::string& lower_tail) {
  if (name.size() < lower_tail.size()) return false;
  std::string tail = name.substr(name.size() - lower_tail.size());
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return tail == lower_tail;
}

// Example: "Race_AIS.txt" loses ".txt", leaving the tail "_AIS", which matches; the ".txt" strip
// itself is case-sensitive.
bool ends_with_ais(std::string name) {
  // The raw logger names its file <name> or <name>.txt: both forms end up as "<x>_ais.txt".
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".txt") == 0) name.resize(name.size() - 4);
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return tail == "_ais";
}

}  // namespace

std::optional<std::string> race_name_problem(const std::string& name) {
  // The three-byte string holds a NUL as well, which a plain literal would end at. Only the first
  // problem found is reported, in this order.
  if (name == "." || name == ".." || name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
    return std::string("it must be a plain file name (no \"/\" or \"\\\", not \".\" or \"..\")");
  if (!acquisition::is_valid_utf8(name)) return std::string("it is not valid UTF-8 text");
  for (const unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return std::string("it must not hold control characters (line breaks, tabs)");
  // The limit is in bytes, not characters.
  if (name.size() > kMaxRaceNameBytes) {
    return "it must be at most " + std::to_string(kMaxRaceNameBytes) + " bytes long (it has " +
           std::to_string(name.size()) + ")";
  }
  // The raw logger adds ".txt" only when the name lacks it, so "X" and "X.txt" would share one
  // log while their rows went to two races.
  if (ends_with_nocase(name, ".txt")) return std::string("it must not end in \".txt\" (the raw log adds it)");
  if (ends_with_ais(name)) return std::string("it must not end in \"_ais\", which names the AIS log of a race");
  return std::nullopt;
}

// Raw logs use the typed name and tables the trimmed one, so both must pass: " X.txt " ends in a
// blank but its trimmed form "X.txt" is refused.
std::optional<std::string> typed_race_name_problem(const std::string& typed) {
  if (auto p = race_name_problem(typed)) return p;
  return race_name_problem(trim_blanks(typed));
}

// Example: "A\r\nB\r\n" splits into "A", "", "B", "", which counts 2; blank segments from CRLF
// pairs are skipped.
std::size_t sentences_in(std::string_view text) {
  std::size_t n = 0;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    if (!trim_ascii(text.substr(0, end)).empty()) ++n;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return n;
}

std::string printable_race_name(const std::string& name) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  std::size_t i = 0;
  while (i < name.size()) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // Sequence length from the lead byte: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; anything
    // else, such as a stray continuation byte, gives 0.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // A complete valid sequence is copied unchanged; a truncated or invalid one falls through, its
    // lead byte becomes "\xNN", and the scan resumes at the next byte, so a lone trailing 0xC3
    // prints as "\xc3".
    if (len > 1 && i + len <= name.size() && acquisition::is_valid_utf8(std::string_view(name).substr(i, len))) {
      out.append(name, i, len);
      i += len;
      continue;
    }
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c >= 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  return out;
}

// Checked in order: AIS before positions before the saving rule.
StoreTarget storage_target(const Record& record, bool is_ais, SavingRule rule) {
  if (is_ais) return StoreTarget::Ais;
  // Positions are kept whatever the switch says: the track of a race is never lost.
  if (has_boat_position(record)) return StoreTarget::Position;
  // Under DataSavingSwitch the process-wide switch is read for each record, so toggling it takes
  // effect on the next message.
  if (rule == SavingRule::Always || StorageRouterImpl::is_data_saving_enabled()) return StoreTarget::BoatData;
  return StoreTarget::None;
}

namespace {

constexpr std::size_t kEchoLimit = 100;

// The decoders read a message's first sentence only; the rest of a packed datagram is kept in the
// raw log but not decoded unless the receiver splits datagrams.
void report_packed(const WrapperContext& ctx, bool& said, std::string_view data) {
  // said is the wrapper's own flag, so the warning comes once per wrapper; without a console
  // nothing is even counted.
  if (said || !ctx.report_packed || !ctx.console) return;
  const std::size_t n = sentences_in(data);
  if (n < 2) return;
  said = true;
  ctx.console("⚠️ A datagram held " + std::to_string(n) +
              " sentences; only the first is decoded. Set udp.splitDatagrams to true to decode each.");
}

void echo_and_log(const WrapperContext& ctx, std::string_view data) {
  // The limit is in characters; longer messages still go to the raw log, just not to the console.
  const bool short_text = utf8_length(data) < kEchoLimit;
  if (short_text && ctx.console) ctx.console("📡 " + std::string(data));
  if (ctx.logger) {
    // A logging failure is reported but does not stop decoding and storing; it is reported again
    // for every message that fails.
    try {
      ctx.logger->log(data);
    } catch (const std::exception& e) {
      if (ctx.console) ctx.console(std::string("❌ Logging error: ") + e.what());
    }
  }
}

// Stores one record where the one decision sends it; counts it and reports a refusal.
void store(const WrapperContext& ctx, const Record& record, bool is_ais, const char* table_suffix,
           std::string_view data) {
  const ChainStores& s = ctx.stores;
  // With no store for this stream, the record counts as neither stored nor refused.
  if (is_ais ? !s.ais : !s.boat) return;
  const StoreTarget target = storage_target(record, is_ais, s.rule);
  if (target == StoreTarget::None) return;
  try {
    // The race id is read per record, so a rename applies from the next record; the table is e.g.
    // "<race>/nmea_data_parsed".
    const std::string table = ctx.race_id->current() + table_suffix;
    const bool ok = is_ais ? s.ais->save_data(record, table, "append")
                           : s.boat->save_record(record, table, target == StoreTarget::Position);
    if (ok) {
      ctx.counters->stored++;
    } else {
      ctx.counters->refused++;
      if (utf8_length(data) < kEchoLimit && ctx.console) ctx.console("⚠️ Failed to save data for: " + std::string(data));
    }
  } catch (const std::exception& e) {
    ctx.counters->refused++;
    if (ctx.console) ctx.console(std::string("❌ Data storage error: ") + e.what());
  }
}

// The record's own time (the reception time, or the log entry's time in an import).
Timestamp record_time(const Record& record) {
  // Falls back to the current local time when datetime_log is absent, not text, or does not parse.
  if (const Value* v = record.find("datetime_log"); v && v->is_text()) {
    if (auto t = parse_iso8601(v->as_text())) return *t;
  }
  return now_local();
}

}  // namespace

CustomNMEAParser::CustomNMEAParser(std::shared_ptr<MessageParserInterface> decoder, WrapperContext context,
                                   const SailConfigurationManagerInterface* sail_config_manager,
                                   std::function<void(const ReceivedData&)> data_received)
    : decoder_(std::move(decoder)),
      ctx_(std::move(context)),
      sail_config_manager_(sail_config_manager),
      data_received_(std::move(data_received)) {}

std::optional<Record> CustomNMEAParser::handle(std::string_view data) {
  // Our own performance sentences coming back on the input are not the instruments' data.
  if (ctx_.echo && ctx_.echo->is_own_echo(data, now_local())) {
    if (ctx_.own_echoes) ctx_.own_echoes->received++;
    return std::nullopt;
  }
  ctx_.counters->received++;
  echo_and_log(ctx_, data);
  report_packed(ctx_, packed_said_, data);
  std::optional<Record> record = decoder_->parse_line(data);
  if (!record) {
    // Undecoded text goes to the front end as a string; decoded is not incremented.
    if (data_received_) data_received_(ReceivedData(std::string(data)));
    return record;
  }
  ctx_.counters->decoded++;
  // Without a sail configuration manager the status is always "inactive".
  const bool maneuver = sail_config_manager_ && sail_config_manager_->in_maneuver_mode();
  record->set("maneuver_status", maneuver ? "active" : "inactive");
  LiveRecord live{LiveStream::Nmea, {}, std::nullopt, {}};
  if (ctx_.engine) {
    // Before the store: an apparent-wind record carries the true wind computed from it.
    const Timestamp at = record_time(*record);
    ctx_.engine->update(*record, at, data);
    // The sender is offered the engine's raw state while the live record carries the damped state.
    if (ctx_.sender) ctx_.sender->offer(ctx_.engine->state(), at);
    live.performance = ctx_.engine->damped_state();
  }
  store(ctx_, *record, false, "/nmea_data_parsed", data);
  if (ctx_.live) {
    live.record = *record;
    live.sentence = std::string(data);
    ctx_.live->publish(live);
  }
  // The front end hears of the record only after it has been stored and published.
  if (data_received_) data_received_(ReceivedData(*record));
  return record;
}

RecordTable CustomNMEAParser::process_data(std::string_view data) {
  // The decoded record is discarded here; see handle for callers that need it.
  handle(data);
  return RecordTable{};
}

CustomAISParser::CustomAISParser(std::shared_ptr<MessageParserInterface> decoder, WrapperContext context)
    : decoder_(std::move(decoder)), ctx_(std::move(context)) {}

std::optional<Record> CustomAISParser::handle(std::string_view data) {
  // Unlike the NMEA wrapper: no echo filter, no maneuver stamp, no engine and no front-end hook.
  ctx_.counters->received++;
  echo_and_log(ctx_, data);
  report_packed(ctx_, packed_said_, data);
  std::optional<Record> record = decoder_->parse_line(data);
  if (!record) return record;
  ctx_.counters->decoded++;
  store(ctx_, *record, true, "/ais_data_parsed", data);
  if (ctx_.live) ctx_.live->publish(LiveRecord{LiveStream::Ais, *record, std::nullopt, std::string(data)});
  return record;
}

RecordTable CustomAISParser::process_data(std::string_view data) {
  handle(data);
  return RecordTable{};
}

}  // namespace skv
