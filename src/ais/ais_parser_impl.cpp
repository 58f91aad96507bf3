/*
 * Turns each received line into the columns of one decoded AIS message, in three forms: a Record
 * (parse_line), a one-row RecordTable (process_data) or calls on a RecordSink (parse_line_to).
 * Each entry point splits an optional time prefix from the sentence at " - " and passes the
 * sentence to decode_line. A decoded message is stamped with that time, or with the current local
 * time. decode_line keeps multi-sentence messages in fragment_buffer_ across calls, so one
 * instance must see its lines in stream order. emit_columns fixes the column order shared by all
 * three forms, and failures are printed and returned as no result.
 */
#include "ais/ais_parser_impl.h"

#include <exception>
#include <type_traits>
#include <string>

#include "core/console.h"
#include "core/text.h"
#include "core/local_time.h"

namespace skv {
namespace {


using namespace std::string_view_literals;

constexpr std::string_view kSeparator = " - ";

// A line may carry its own time before " - " (the raw logs write one); otherwise it was
// received now. A prefix that is not an ISO date also means now. sep: where " - " starts, or npos.
void reception_time_to(std::string_view line, std::size_t sep, char* out) {
  std::optional<Timestamp> stamped;
  if (sep != std::string_view::npos) stamped = parse_iso8601(trim_ascii(line.substr(0, sep)));
  format_datetime_us_to(stamped ? *stamped : now_local(), out);
}

std::string reception_time(std::string_view line, std::size_t sep) {
  // format_datetime_us_to writes its 26 characters in place, so the string is sized first to give
  // data() that room.
  std::string text(26, ' ');
  reception_time_to(line, sep, text.data());
  return text;
}

std::string_view sentence_of(std::string_view line, std::size_t sep) {
  // Without a separator the whole line is the sentence; with one, the sentence starts just after
  // the three characters of " - ".
  return sep == std::string_view::npos ? line : line.substr(sep + kSeparator.size());
}

// The columns after datetime_log, in their order, each handed to emit(name, value) with the
// value as std::int64_t, double or const std::string&; names are views of literals.
template <class Emit>
void emit_columns(const ais::AisMessage& m, Emit&& emit) {
  emit("mmsi"sv, m.mmsi);
  emit("message_type"sv, static_cast<std::int64_t>(m.message_type));
  // Latitude and longitude are emitted only as a pair, so a row never holds one coordinate without
  // the other.
  if (m.latitude && m.longitude) {
    emit("latitude"sv, *m.latitude);
    emit("longitude"sv, *m.longitude);
  }
  if (m.speed) emit("speed"sv, *m.speed);
  if (m.course) emit("course"sv, *m.course);
  if (m.heading) emit("heading"sv, *m.heading);
  if (m.shipname) emit("shipname"sv, *m.shipname);
  if (m.ship_type) emit("ship_type"sv, *m.ship_type);
  if (m.length) emit("length"sv, *m.length);
  if (m.width) emit("width"sv, *m.width);
  if (m.callsign) emit("callsign"sv, *m.callsign);
  if (m.second) emit("second"sv, *m.second);
}

}  // namespace

Record AISParserImpl::make_record(std::string datetime_log, const ais::AisMessage& m) {
  Record r;
  // 14 is every column at once: datetime_log, mmsi, message_type and the 11 optional ones.
  r.reserve(14);
  r.push_back("datetime_log", Value(std::move(datetime_log)));
  // Value is built from the int64, double or string that emit_columns hands over, so each column
  // keeps the type of its field.
  emit_columns(m, [&r](std::string_view name, const auto& v) { r.push_back(std::string(name), Value(v)); });
  return r;
}

RecordTable AISParserImpl::make_table(std::string datetime_log, const ais::AisMessage& m) {
  // Straight into typed columns, built in place: this runs for every received message on the
  // listener thread. The first column sets the row count; the others are known to be new and of
  // one row.
  const bool position = m.latitude && m.longitude;
  // 3 counts datetime_log, mmsi and message_type. For a type 1 message with position, speed,
  // course, heading and second, the count is 3 + 2 + 4 = 9.
  const std::size_t count = 3 + (position ? 2 : 0) + m.speed.has_value() + m.course.has_value() +
                            m.heading.has_value() + m.shipname.has_value() + m.ship_type.has_value() +
                            m.length.has_value() + m.width.has_value() + m.callsign.has_value() +
                            m.second.has_value();
  RecordTable t;
  auto& cols = t.columns();
  cols.reserve(count);
  {
    Column stamp("datetime_log", ValueKind::Text);
    stamp.texts().push_back(std::move(datetime_log));
    stamp.validity().push_back(1);
    t.add_column(std::move(stamp));
  }
  auto add = [&](std::string_view name, ValueKind kind) -> Column& {
    // Appended directly rather than through add_column; the validity entry of 1 marks the single
    // value as present.
    Column& c = cols.emplace_back(std::string(name), kind);
    c.validity().push_back(1);
    return c;
  };
  emit_columns(m, [&add](std::string_view name, const auto& v) {
    using V = std::decay_t<decltype(v)>;
    // The static type of the value picks the column kind, so integers, reals and texts each go to
    // their own typed store.
    if constexpr (std::is_same_v<V, std::int64_t>) add(name, ValueKind::Int).ints().push_back(v);
    else if constexpr (std::is_same_v<V, double>) add(name, ValueKind::Double).doubles().push_back(v);
    else add(name, ValueKind::Text).texts().push_back(v);
  });
  return t;
}

std::optional<Record> AISParserImpl::parse_line(std::string_view line) {
  try {
    const std::size_t sep = line.find(kSeparator);
    // decode_line may only store a fragment and return nothing; the time is read only for a
    // completed message.
    if (auto m = decode_line(sentence_of(line, sep))) return make_record(reception_time(line, sep), *m);
  } catch (const std::exception& e) {
    // Nothing here should throw but allocation; the listener thread must keep running.
    console::print(std::string("Exception in _process_complete_message: InternalError - ") + e.what());
  } catch (...) {
  }
  // Reached for a non-AIS line, a fragment still waiting for its group, a failed decode or a
  // caught exception.
  return std::nullopt;
}

bool AISParserImpl::parse_line_to(std::string_view line, RecordSink& sink) {
  try {
    const std::size_t sep = line.find(kSeparator);
    const auto m = decode_line(sentence_of(line, sep));
    // Returning before any sink call is what keeps nothing handed to the sink on failure.
    if (!m) return false;
    char stamp[26];
    reception_time_to(line, sep, stamp);
    // The text passed is the full buffer, sizeof stamp characters long.
    sink.text("datetime_log", std::string_view(stamp, sizeof stamp));
    emit_columns(*m, [&sink](std::string_view name, const auto& v) {
      using V = std::decay_t<decltype(v)>;
      if constexpr (std::is_same_v<V, std::int64_t>) sink.integer(name, v);
      else if constexpr (std::is_same_v<V, double>) sink.real(name, v);
      else sink.text(name, v);
    });
    return true;
  } catch (const std::exception& e) {
    console::print(std::string("Exception in _process_complete_message: InternalError - ") + e.what());
  } catch (...) {
  }
  return false;
}

RecordTable AISParserImpl::process_data(std::string_view data) {
  try {
    const std::size_t sep = data.find(kSeparator);
    if (auto m = decode_line(sentence_of(data, sep))) return make_table(reception_time(data, sep), *m);
  } catch (const std::exception& e) {
    console::print(std::string("Exception in _process_complete_message: InternalError - ") + e.what());
  } catch (...) {
  }
  // An empty RecordTable stands for no message, as nullopt does in parse_line.
  return {};
}

std::optional<ais::AisMessage> AISParserImpl::decode_line(std::string_view sentence) {
  // Other lines end here, before any parsing.
  if (!(sentence.starts_with("!AIVDM") || sentence.starts_with("!AIVDO"))) return std::nullopt;
  const auto parsed = ais::parse_ais_sentence(sentence);
  if (!parsed) return std::nullopt;

  // Single-sentence messages bypass the buffer whatever their sequential id.
  if (parsed->is_single()) return decode_complete(parsed->payload, parsed->fill_bits);

  // An id of -1 (empty field) maps to slot 0, and ids 0..9 map to slots 1..10.
  auto& slot = fragment_buffer_[static_cast<std::size_t>(parsed->sequential_id + 1)];
  // The expected count comes from whichever sentence opened the group. Later sentences under the
  // same id join it whatever their own count or fragment number.
  if (!slot) slot.emplace(FragmentGroup{parsed->fragment_count, {}});
  slot->fragments.push_back(ais::AisFragment::from(*parsed));
  // Example: in a group opened with a count of 2, the first fragment returns nothing and the
  // second completes the group.
  if (static_cast<int>(slot->fragments.size()) < slot->expected) return std::nullopt;

  // Complete: the group leaves the buffer whatever the outcome.
  FragmentGroup group = std::move(*slot);
  // The slot is cleared before joining, so a failed join or decode cannot leave a full group
  // occupying the id.
  slot.reset();
  int fill_bits = 0;
  const auto joined = ais::join_ais_fragments(group.fragments, &fill_bits);
  if (!joined) return std::nullopt;
  return decode_complete(*joined, fill_bits);
}

std::optional<ais::AisMessage> AISParserImpl::decode_complete(std::string_view payload, int fill_bits) {
  ais::AisFailure why;
  auto message = ais::decode_ais_payload(payload, fill_bits, &why);
  // why holds the kind and text that decode_ais_payload set for the failure.
  if (!message) console::print("Exception in _process_complete_message: " + why.type + " - " + why.message);
  return message;
}

std::size_t AISParserImpl::pending_groups() const {
  std::size_t n = 0;
  for (const auto& g : fragment_buffer_) n += g.has_value();
  return n;
}

std::size_t AISParserImpl::pending_fragments(int sequential_id) const {
  // Ids outside -1..9 have no slot and report zero.
  if (sequential_id < -1 || sequential_id > 9) return 0;
  const auto& g = fragment_buffer_[static_cast<std::size_t>(sequential_id + 1)];
  return g ? g->fragments.size() : 0;
}

}  // namespace skv
