/*
 * Turns a race's position reports into the display rows of the AIS positions tables, and produces
 * the freshness texts of the recorded list. build_ais_position_rows first resolves the followed
 * MMSIs from the inventory. It then scans the table once, keeping the row index of each MMSI's
 * latest readable report, reads the shown cells from those rows only, and sorts the result. The
 * anonymous-namespace helpers turn loosely typed cells (mmsi, second, datetime_log) into integers
 * or timestamps, giving nothing instead of throwing on unreadable values.
 * format_last_refresh_from_row feeds both the last_update cell and recorded_list_suffix, which
 * picks its prefix by reading the returned text.
 */
#include "ais/ais_positions_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "core/text.h"

namespace skv {
namespace {


// The whole trimmed text must be an integer. A leading '+' is dropped by hand because
// std::from_chars accepts only '-'. Trailing characters, an empty text and values beyond int64
// (reported as an error by from_chars) give nothing, so " +42 " gives 42 while "42x" gives
// nothing.
std::optional<std::int64_t> parse_integer_text(std::string_view s) {
  s = trim_ascii(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

std::optional<std::int64_t> truncate_real(double d) {
  // Cut toward zero; reals beyond the int64 range or not finite have no integer.
  if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) return std::nullopt;
  // The ±9.2e18 bound stays below 2^63 (about 9.223e18), so this cast cannot overflow; 3.9 gives 3
  // and -3.9 gives -3.
  return static_cast<std::int64_t>(d);
}

// The `second` field as an integer: integers, reals (cut toward zero) and texts that read as a
// number.
std::optional<std::int64_t> second_of(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Int: return v.as_int();
    case ValueKind::Double: return truncate_real(v.as_double());
    // The integer form is tried first, so an integer text keeps its exact value instead of passing
    // through a double. Otherwise a real text such as "12.7" is parsed as a double and cut to 12.
    case ValueKind::Text: {
      if (auto i = parse_integer_text(v.as_text())) return i;
      const std::string_view s = trim_ascii(v.as_text());
      double d = 0;
      const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
      if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
      return truncate_real(d);
    }
    default: return std::nullopt;
  }
}

// A cell of the mmsi column as an integer MMSI (reals when the column was stored as reals).
std::optional<std::int64_t> stored_mmsi(const Column& c, std::size_t i) {
  if (c.is_null(i)) return std::nullopt;
  switch (c.kind()) {
    case ValueKind::Int: return c.ints()[i];
    // Unlike truncate_real's callers, a real MMSI is accepted only when it is whole: 244123456.0
    // gives 244123456, but 244123456.5 gives nothing instead of being cut.
    case ValueKind::Double: {
      const double d = c.doubles()[i];
      auto v = truncate_real(d);
      if (v && static_cast<double>(*v) == d) return v;
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

// A missing column (null pointer) gives an empty cell, so a row still has every field when the
// table lacks speed, course or a coordinate.
std::string cell(const Column* c, std::size_t row) {
  return c ? c->get(row).to_string() : std::string();
}

// The column itself, else its older name when the table has no column of the first name.
const Column* column_or(const RecordTable& t, std::string_view name, std::string_view fallback) {
  if (const Column* c = t.column(name)) return c;
  return t.column(fallback);
}

}  // namespace

namespace {

std::string coordinate_cell(const std::string& stored_text, const Value& stored, CoordinateAxis axis,
                            PositionFormat format) {
  // Decimal keeps the stored text unchanged; any other format is rebuilt from the stored Value by
  // format_coordinate.
  return format == PositionFormat::Decimal ? stored_text : format_coordinate(stored, axis, format);
}

}  // namespace

std::vector<std::string> AisPositionRow::ais_manager_cells(PositionFormat format) const {
  return {vessel_name,
          std::to_string(mmsi),
          speed,
          course,
          heading,
          coordinate_cell(latitude, latitude_value, CoordinateAxis::Latitude, format),
          coordinate_cell(longitude, longitude_value, CoordinateAxis::Longitude, format),
          datetime_log,
          last_update};
}

std::vector<std::string> AisPositionRow::navigation_cells(PositionFormat format) const {
  std::vector<std::string> cells = ais_manager_cells(format);
  // Index 7 is datetime_log in kAisManagerPositionHeaders order, so removing it leaves the 8 cells
  // of kNavigationPositionHeaders.
  cells.erase(cells.begin() + 7);  // the Navigation copy has no datetime_log column
  return cells;
}

std::optional<std::int64_t> mmsi_to_int(const Json& mmsi) {
  if (mmsi.is_number_integer()) {
    // An unsigned JSON integer above INT64_MAX is refused here, because get<std::int64_t> would
    // wrap it to a negative number.
    if (mmsi.is_number_unsigned() && mmsi.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return mmsi.get<std::int64_t>();
  }
  if (mmsi.is_number_float()) return truncate_real(mmsi.get<double>());
  if (mmsi.is_string()) return parse_integer_text(mmsi.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<Timestamp> read_local_datetime(const Value& v) {
  if (v.is_timestamp()) return v.as_timestamp();
  // Texts are trimmed before parsing; null and every other kind give nothing.
  if (v.is_text()) return parse_iso8601(trim_ascii(v.as_text()));
  return std::nullopt;
}

std::string format_last_refresh_from_row(const Record& row, Timestamp now) {
  std::optional<std::int64_t> s;
  if (const Value* v = row.find("second"); v && !v->is_null()) s = second_of(*v);

  std::optional<Timestamp> t;
  // timestamp is consulted only when the row has no datetime_log field at all; a datetime_log that
  // is present but null does not fall back.
  const Value* when = row.find("datetime_log");
  if (!when) when = row.find("timestamp");
  if (when && !when->is_null()) t = read_local_datetime(*when);

  // Whole seconds, cut toward zero (integer division truncates toward zero).
  const auto age = [&] { return (now.us - t->us) / kMicrosPerSecond; };
  if (s && t) return std::to_string(age() + std::max<std::int64_t>(*s, 0)) + "s";
  if (s) return std::to_string(std::max<std::int64_t>(*s, 0)) + "s";
  if (t) return std::to_string(age()) + "s ago";
  return {};
}

std::vector<std::int64_t> followed_mmsis(const std::vector<std::string>& recorded_ids,
                                         const AISInventoryInterface& inventory) {
  std::vector<std::int64_t> mmsis;
  std::unordered_set<std::int64_t> seen;
  // Same skipping and first-place rules as the first loop of build_ais_position_rows, so both see
  // the same MMSIs.
  for (const auto& id : recorded_ids) {
    const AISInterface* record = inventory.get_ais(id);
    if (!record) continue;
    const auto mmsi = mmsi_to_int(record->mmsi());
    if (mmsi && seen.insert(*mmsi).second) mmsis.push_back(*mmsi);
  }
  return mmsis;
}

std::string recorded_list_suffix(const Record& row, Timestamp now) {
  const std::string fresh = format_last_refresh_from_row(row, now);
  constexpr std::string_view kAgo = "s ago";
  // Only the time-only branch of format_last_refresh_from_row ends in "s ago"; a text with a
  // second, such as "37s", falls to the "last refresh" case.
  if (fresh.size() >= kAgo.size() && fresh.compare(fresh.size() - kAgo.size(), kAgo.size(), kAgo) == 0)
    return " - Last data: " + fresh;
  if (!fresh.empty()) return " - last refresh: " + fresh;
  const Value* when = row.find("datetime_log");
  // With neither a second nor a readable time, the raw datetime_log text is shown, or nothing
  // after the label when the field is absent.
  return " - Last data: " + (when ? when->to_string() : std::string());
}

std::vector<AisPositionRow> build_ais_position_rows(const std::vector<std::string>& recorded_ids,
                                                    const AISInventoryInterface& inventory,
                                                    const RecordTable* position_boats, Timestamp now) {
  // The followed vessels: first place of each MMSI, name of the last record carrying it.
  std::vector<std::int64_t> mmsis;
  // names doubles as the seen-set: mmsis keeps each MMSI's first place, while the assignment below
  // lets the last record's name win.
  std::unordered_map<std::int64_t, std::string> names;
  for (const auto& id : recorded_ids) {
    const AISInterface* record = inventory.get_ais(id);
    if (!record) continue;
    const auto mmsi = mmsi_to_int(record->mmsi());
    if (!mmsi) continue;
    if (names.find(*mmsi) == names.end()) mmsis.push_back(*mmsi);
    names[*mmsi] = record->vessel_name();
  }
  // Returning here before the scan means an empty recorded list never touches the table.
  if (!position_boats || position_boats->empty() || mmsis.empty()) return {};
  const RecordTable& table = *position_boats;
  const Column* mmsi_col = table.column("mmsi");
  const Column* time_col = table.column("datetime_log");
  if (!mmsi_col || !time_col) return {};

  // Latest readable report per followed MMSI; on equal times the earlier row stays.
  struct Latest {
    std::size_t row;
    Timestamp when;
  };
  // Only the row index is kept during the scan; the strict > below leaves the earlier row in place
  // when two reports have the same time.
  std::unordered_map<std::int64_t, Latest> latest;
  const std::unordered_set<std::int64_t> followed(mmsis.begin(), mmsis.end());
  for (std::size_t i = 0; i < table.num_rows(); ++i) {
    const auto mmsi = stored_mmsi(*mmsi_col, i);
    if (!mmsi || !followed.count(*mmsi)) continue;
    const auto when = read_local_datetime(time_col->get(i));
    if (!when) continue;
    auto it = latest.find(*mmsi);
    if (it == latest.end())
      latest.emplace(*mmsi, Latest{i, *when});
    else if (*when > it->second.when)
      it->second = Latest{i, *when};
  }

  // The display columns are resolved once, after the scan; an absent column yields empty cells
  // through cell().
  const Column* speed = column_or(table, "speed", "sog");
  const Column* course = column_or(table, "course", "cog");
  const Column* heading = column_or(table, "heading", "true_heading");
  const Column* latitude = table.column("latitude");
  const Column* longitude = table.column("longitude");

  std::vector<AisPositionRow> rows;
  rows.reserve(latest.size());
  for (const std::int64_t mmsi : mmsis) {
    const auto it = latest.find(mmsi);
    if (it == latest.end()) continue;
    const std::size_t i = it->second.row;
    AisPositionRow r;
    r.vessel_name = names[mmsi];
    r.mmsi = mmsi;
    r.speed = cell(speed, i);
    r.course = cell(course, i);
    r.heading = cell(heading, i);
    r.latitude = cell(latitude, i);
    r.longitude = cell(longitude, i);
    // The raw Values are kept so ais_manager_cells can reformat a position in the other display
    // forms.
    if (latitude) r.latitude_value = latitude->get(i);
    if (longitude) r.longitude_value = longitude->get(i);
    r.datetime_log = cell(time_col, i);
    // The whole row is passed so the freshness text can see second and timestamp, which are not
    // display columns.
    r.last_update = format_last_refresh_from_row(table.row(i), now);
    rows.push_back(std::move(r));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const AisPositionRow& a, const AisPositionRow& b) {
    // std::string comparison is byte-wise, so an upper-case name sorts before a lower-case one:
    // "Zeta" comes before "alpha".
    if (a.vessel_name != b.vessel_name) return a.vessel_name < b.vessel_name;
    return a.mmsi < b.mmsi;
  });
  return rows;
}

}  // namespace skv
