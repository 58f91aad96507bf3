#include "ais/ais_parser_impl.h"

#include <exception>
#include <string>

#include "core/console.h"
#include "core/text.h"
#include "core/local_time.h"

namespace skv {
namespace {


constexpr std::string_view kSeparator = " - ";

// A line may carry its own time before " - " (the raw logs write one); otherwise it was
// received now. A prefix that is not an ISO date also means now. sep: where " - " starts, or npos.
std::string reception_time(std::string_view line, std::size_t sep) {
  std::optional<Timestamp> stamped;
  if (sep != std::string_view::npos) stamped = parse_iso8601(trim_ascii(line.substr(0, sep)));
  const Timestamp t = stamped ? *stamped : now_local();
  std::string text(26, ' ');
  format_datetime_us_to(t, text.data());
  return text;
}

std::string_view sentence_of(std::string_view line, std::size_t sep) {
  return sep == std::string_view::npos ? line : line.substr(sep + kSeparator.size());
}

}  // namespace

Record AISParserImpl::make_record(std::string datetime_log, const ais::AisMessage& m) {
  Record r;
  r.reserve(14);
  r.push_back("datetime_log", Value(std::move(datetime_log)));
  r.push_back("mmsi", Value(m.mmsi));
  r.push_back("message_type", Value(static_cast<std::int64_t>(m.message_type)));
  if (m.latitude && m.longitude) {
    r.push_back("latitude", Value(*m.latitude));
    r.push_back("longitude", Value(*m.longitude));
  }
  if (m.speed) r.push_back("speed", Value(*m.speed));
  if (m.course) r.push_back("course", Value(*m.course));
  if (m.heading) r.push_back("heading", Value(*m.heading));
  if (m.shipname) r.push_back("shipname", Value(*m.shipname));
  if (m.ship_type) r.push_back("ship_type", Value(*m.ship_type));
  if (m.length) r.push_back("length", Value(*m.length));
  if (m.width) r.push_back("width", Value(*m.width));
  if (m.callsign) r.push_back("callsign", Value(*m.callsign));
  if (m.second) r.push_back("second", Value(*m.second));
  return r;
}

RecordTable AISParserImpl::make_table(std::string datetime_log, const ais::AisMessage& m) {
  // Straight into typed columns, built in place: this runs for every received message on the
  // listener thread. The first column sets the row count; the others are known to be new and of
  // one row.
  const bool position = m.latitude && m.longitude;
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
  auto add = [&](const char* name, ValueKind kind) -> Column& {
    Column& c = cols.emplace_back(name, kind);
    c.validity().push_back(1);
    return c;
  };
  auto add_int = [&](const char* name, std::int64_t v) { add(name, ValueKind::Int).ints().push_back(v); };
  auto add_real = [&](const char* name, double v) { add(name, ValueKind::Double).doubles().push_back(v); };
  auto add_text = [&](const char* name, const std::string& v) { add(name, ValueKind::Text).texts().push_back(v); };
  add_int("mmsi", m.mmsi);
  add_int("message_type", m.message_type);
  if (position) {
    add_real("latitude", *m.latitude);
    add_real("longitude", *m.longitude);
  }
  if (m.speed) add_real("speed", *m.speed);
  if (m.course) add_real("course", *m.course);
  if (m.heading) add_int("heading", *m.heading);
  if (m.shipname) add_text("shipname", *m.shipname);
  if (m.ship_type) add_int("ship_type", *m.ship_type);
  if (m.length) add_int("length", *m.length);
  if (m.width) add_int("width", *m.width);
  if (m.callsign) add_text("callsign", *m.callsign);
  if (m.second) add_int("second", *m.second);
  return t;
}

std::optional<Record> AISParserImpl::parse_line(std::string_view line) {
  try {
    const std::size_t sep = line.find(kSeparator);
    if (auto m = decode_line(sentence_of(line, sep))) return make_record(reception_time(line, sep), *m);
  } catch (const std::exception& e) {
    // Nothing here should throw but allocation; the listener thread must keep running.
    console::print(std::string("Exception in _process_complete_message: InternalError - ") + e.what());
  } catch (...) {
  }
  return std::nullopt;
}

RecordTable AISParserImpl::process_data(std::string_view data) {
  try {
    const std::size_t sep = data.find(kSeparator);
    if (auto m = decode_line(sentence_of(data, sep))) return make_table(reception_time(data, sep), *m);
  } catch (const std::exception& e) {
    console::print(std::string("Exception in _process_complete_message: InternalError - ") + e.what());
  } catch (...) {
  }
  return {};
}

std::optional<ais::AisMessage> AISParserImpl::decode_line(std::string_view sentence) {
  if (!(sentence.starts_with("!AIVDM") || sentence.starts_with("!AIVDO"))) return std::nullopt;
  const auto parsed = ais::parse_ais_sentence(sentence);
  if (!parsed) return std::nullopt;

  if (parsed->is_single()) return decode_complete(parsed->payload, parsed->fill_bits);

  auto& slot = fragment_buffer_[static_cast<std::size_t>(parsed->sequential_id + 1)];
  if (!slot) slot.emplace(FragmentGroup{parsed->fragment_count, {}});
  slot->fragments.push_back(ais::AisFragment::from(*parsed));
  if (static_cast<int>(slot->fragments.size()) < slot->expected) return std::nullopt;

  // Complete: the group leaves the buffer whatever the outcome.
  FragmentGroup group = std::move(*slot);
  slot.reset();
  int fill_bits = 0;
  const auto joined = ais::join_ais_fragments(group.fragments, &fill_bits);
  if (!joined) return std::nullopt;
  return decode_complete(*joined, fill_bits);
}

std::optional<ais::AisMessage> AISParserImpl::decode_complete(std::string_view payload, int fill_bits) {
  ais::AisFailure why;
  auto message = ais::decode_ais_payload(payload, fill_bits, &why);
  if (!message) console::print("Exception in _process_complete_message: " + why.type + " - " + why.message);
  return message;
}

std::size_t AISParserImpl::pending_groups() const {
  std::size_t n = 0;
  for (const auto& g : fragment_buffer_) n += g.has_value();
  return n;
}

std::size_t AISParserImpl::pending_fragments(int sequential_id) const {
  if (sequential_id < -1 || sequential_id > 9) return 0;
  const auto& g = fragment_buffer_[static_cast<std::size_t>(sequential_id + 1)];
  return g ? g->fragments.size() : 0;
}

}  // namespace skv
