/*
 * Turns one NMEA 0183 line into a one-row record in three output forms. decode frames the text
 * from its first '$', splits it at commas up to the first '*', and dispatches on the last three
 * characters of field 0 to one sentence step. Each step yields up to three named values in a
 * Decoded. parse_line builds a Record, parse_line_to feeds a RecordSink and process_data builds a
 * RecordTable; each writes datetime_log first, then the values and the code in the order
 * emit_columns sets. The stamp comes from the text before " - ", or from the clock.
 */
#include "acquisition/nmea1083_parser_impl.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

#include "acquisition/utf8_text.h"
#include "core/local_time.h"

namespace skv {
namespace {

using Decoded = NMEA1083ParserImpl::Decoded;

// On failure `out` keeps what it held, because parse_number writes it only when it returns true.
bool field_number(const std::vector<std::string_view>& f, std::size_t i, double& out) {
  return i < f.size() && NMEA1083ParserImpl::parse_number(f[i], out);
}

bool field_is(const std::vector<std::string_view>& f, std::size_t i, std::string_view text) {
  return i < f.size() && f[i] == text;
}

// Angles above 180 are brought to the signed form the displays use (270 -> -90).
double signed_angle(double a) { return a > 180.0 ? a - 360.0 : a; }

// Only a to z change, so the result does not depend on the locale.
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// ASCII case-insensitive search of an upper-case needle.
bool contains_upper(std::string_view hay, std::string_view needle) {
  if (needle.size() > hay.size()) return false;
  for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && ascii_upper(hay[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

// A line without " - ", or whose text before it is not an ISO 8601 time, gets the current local
// time.
Timestamp record_time(std::string_view line) {
  const std::size_t sep = line.find(" - ");
  if (sep != std::string_view::npos) {
    if (auto t = parse_iso8601(acquisition::trim_ascii(line.substr(0, sep)))) return *t;
  }
  return now_local();
}

}  // namespace

// Example " -6.50 ": after trimming, the sign is set, there is 1 integer digit and 2 fraction
// digits, the fast path gives 650 / 1e2 = 6.5, and out is -6.5.
bool NMEA1083ParserImpl::parse_number(std::string_view field, double& out) {
  const std::string_view s = acquisition::trim_ascii(field);
  const char* p = s.data();
  const char* const end = s.data() + s.size();
  if (p == end) return false;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  const char* const mantissa = p;
  // Decimal order of magnitude of the first significant digit, to tell an underflow from an
  // overflow when the conversion reports the value out of range.
  std::size_t int_digits = 0, frac_digits = 0, significant_int = 0, leading_frac_zeros = 0;
  bool seen_significant = false;
  while (p != end && *p >= '0' && *p <= '9') {
    // Leading integer zeros are not significant: "007.5" counts 3 integer digits but only 1
    // significant one.
    if (*p != '0' || seen_significant) {
      seen_significant = true;
      ++significant_int;
    }
    ++int_digits;
    ++p;
  }
  const bool point = p != end && *p == '.';
  if (point) {
    ++p;
    while (p != end && *p >= '0' && *p <= '9') {
      // Fraction zeros are counted only while no significant digit has appeared, so "0.004" gives
      // 2 leading zeros.
      if (!seen_significant) {
        if (*p == '0') ++leading_frac_zeros;
        else seen_significant = true;
      }
      ++frac_digits;
      ++p;
    }
  }
  // A sign or a point with no digit ("-", ".") is not a number.
  if (int_digits + frac_digits == 0) return false;
  // The fast path takes only a plain reading: no exponent, at least one integer digit, and no bare
  // trailing point. Example "210.0": digits 2100, frac_digits 1, so 2100 / 1e1 = 210.
  if (p == end && int_digits > 0 && (!point || frac_digits > 0) && int_digits + frac_digits <= 15) {
    // The usual instrument reading ("210.0", "6.50"): at most 15 digits are an exact integer in a
    // double and a power of ten up to 1e15 is exact too, so one division rounds correctly, giving
    // the very value the general conversion below would.
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::uint64_t digits = 0;
    // mantissa starts after the sign, so only digits and the point are seen here, and the point is
    // skipped.
    for (const char* q = mantissa; q != end; ++q)
      if (*q != '.') digits = digits * 10 + static_cast<std::uint64_t>(*q - '0');
    const double v = static_cast<double>(digits) / kPow10[frac_digits];
    out = negative ? -v : v;
    return true;
  }
  long long exponent = 0;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool exp_negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
      exp_negative = *p == '-';
      ++p;
    }
    // "1e" and "1e+" are rejected: an exponent needs a digit.
    if (p == end || *p < '0' || *p > '9') return false;
    while (p != end && *p >= '0' && *p <= '9') {
      // Accumulation stops growing past 1e9 so that a long exponent cannot overflow. A capped
      // value still lies far outside any double's range, so the sign of `order` below stays right.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (*p - '0');
      ++p;
    }
    if (exp_negative) exponent = -exponent;
  }
  // Any trailing character rejects the field. For example "0x1" stops at 'x' and fails here.
  if (p != end) return false;

  double v = 0.0;
  // The text parsed is the unsigned mantissa and exponent, already checked above. The sign is put
  // back afterwards.
  const auto [ptr, ec] = std::from_chars(mantissa, end, v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    if (!seen_significant) {
      v = 0.0;
    } else {
      // order is the power of ten of the first significant digit. "1e999" gives 0 + 999, which is
      // too large, so it fails. "0.001e-999" gives -3 - 999, which underflows and becomes zero.
      // "12.5e400" gives 1 + 400, which is too large.
      const long long order = significant_int > 0 ? static_cast<long long>(significant_int) - 1 + exponent
                                                  : -static_cast<long long>(leading_frac_zeros) - 1 + exponent;
      if (order >= 0) return false;  // too large for a double
      v = 0.0;                       // too small: reads as zero
    }
  } else if (ec != std::errc() || ptr != end) {
    return false;
  }
  if (!std::isfinite(v)) return false;
  out = negative ? -v : v;
  return true;
}

std::optional<Decoded> NMEA1083ParserImpl::decode(std::string_view line, std::string_view& code) {
  // Text before the '$', such as a time stamp, is skipped. Field 0 keeps the '$', as in "$IIMWV".
  const std::size_t dollar = line.find('$');
  if (dollar == std::string_view::npos) return std::nullopt;
  // Fields up to the first '*' (the checksum is not read), in one pass over the sentence.
  fields_.clear();
  const char* p = line.data() + dollar;
  const char* const end = line.data() + line.size();
  const char* start = p;
  for (; p != end && *p != '*'; ++p) {
    if (*p == ',') {
      fields_.emplace_back(start, static_cast<std::size_t>(p - start));
      start = p + 1;
    }
  }
  // The last field is always pushed, even when empty, so fields_ has at least one entry and
  // fields_[0] is valid.
  fields_.emplace_back(start, static_cast<std::size_t>(p - start));
  code = fields_[0];

  std::optional<Decoded> d;
  // A code under three characters ("$A") or an unknown type leaves d empty.
  if (code.size() >= 3) {
    const std::string_view type = code.substr(code.size() - 3);
    switch (type[0]) {
      case 'V':
        if (type == "VHW") d = parse_vhw(fields_);
        else if (type == "VWT") d = parse_vwt(fields_);
        else if (type == "VWR") d = parse_vwr(fields_);
        else if (type == "VBW") d = parse_vbw(fields_);
        else if (type == "VDR") d = parse_vdr(fields_);
        break;
      case 'M':
        if (type == "MWD") d = parse_mwd(fields_);
        else if (type == "MWV") d = parse_mwv(fields_);
        break;
      case 'C':
        if (type == "CUR") d = parse_cur(fields_);
        break;
      case 'R':
        if (type == "RSA") d = parse_rsa(fields_);
        else if (type == "RMC") d = parse_rmc(fields_);
        else if (type == "ROT") d = parse_rot(fields_);
        break;
      case 'H':
        if (type == "HDG") d = parse_hdg(fields_);
        break;
      case 'G':
        if (type == "GLL") d = parse_gll(fields_);
        break;
      case 'X':
        if (type == "XDR") d = parse_xdr(fields_);
        break;
      default:
        break;
    }
  }
  // A message of thousands of fields should not pin that much scratch memory for the connection.
  if (fields_.capacity() > 1024) Fields().swap(fields_);
  if (!d) return std::nullopt;
  // One non-finite value drops the whole sentence rather than storing part of it.
  for (int i = 0; i < d->count; ++i) {
    const auto& v = d->values[static_cast<std::size_t>(i)];
    if (v && !std::isfinite(*v)) return std::nullopt;
  }
  return d;
}

namespace {

// The string is sized to the 26 characters format_datetime_us_to fills, the same width as
// parse_line_to's buffer.
std::string stamp_text(std::string_view line) {
  std::string stamp(26, '\0');
  format_datetime_us_to(record_time(line), stamp.data());
  return stamp;
}

// The code is stored as text: keep it well-formed UTF-8 whatever bytes the caller passed.
std::string code_text(std::string_view code) {
  return acquisition::is_valid_utf8(code) ? std::string(code) : acquisition::utf8_drop_invalid(code);
}

// The columns after datetime_log, in their order: the code before or after the values.
template <class Code, class Real>
void emit_columns(const Decoded& d, Code&& code, Real&& real) {
  // Example: VHW gives datetime_log, heading_deg_true, boat_speed, code, while VBW gives
  // datetime_log, code, boat_speed, sog.
  if (d.values_after_code) code();
  for (int i = 0; i < d.count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    real(d.names[k], d.values[k]);
  }
  if (!d.values_after_code) code();
}

}  // namespace

std::optional<Record> NMEA1083ParserImpl::parse_line(std::string_view line) {
  std::string_view code;
  const auto d = decode(line, code);
  if (!d) return std::nullopt;
  Record r;
  // The two extra slots are for datetime_log and code.
  r.reserve(static_cast<std::size_t>(d->count) + 2);
  r.push_back("datetime_log", Value(stamp_text(line)));
  emit_columns(
      *d, [&] { r.push_back("code", Value(code_text(code))); },
      [&](const char* name, const std::optional<double>& v) { r.push_back(name, v ? Value(*v) : Value()); });
  return r;
}

bool NMEA1083ParserImpl::parse_line_to(std::string_view line, RecordSink& sink) {
  std::string_view code;
  const auto d = decode(line, code);
  if (!d) return false;
  char stamp[26];
  format_datetime_us_to(record_time(line), stamp);
  sink.text("datetime_log", std::string_view(stamp, sizeof stamp));
  // cleaned is declared outside the if so it outlives the view that code points into.
  std::string cleaned;
  if (!acquisition::is_valid_utf8(code)) {
    cleaned = acquisition::utf8_drop_invalid(code);
    code = cleaned;
  }
  emit_columns(
      *d, [&] { sink.text("code", code); },
      [&](const char* name, const std::optional<double>& v) {
        if (v) sink.real(name, *v);
        else sink.null(name);
      });
  return true;
}

// Builds the one-row table column by column: the same table RecordTable::from_record would make
// of parse_line's record, without the intermediate record (this runs for every message).
RecordTable NMEA1083ParserImpl::process_data(std::string_view data) {
  std::string_view code;
  const auto d = decode(data, code);
  // An unrecognised line gives an empty table, not an error.
  if (!d) return RecordTable{};
  RecordTable t;
  t.columns().reserve(static_cast<std::size_t>(d->count) + 2);
  t.add_column(Column::from_texts("datetime_log", {stamp_text(data)}));
  emit_columns(
      *d, [&] { t.add_column(Column::from_texts("code", {code_text(code)})); },
      [&](const char* name, const std::optional<double>& v) {
        t.add_column(v ? Column::from_doubles(name, {*v}) : Column::nulls(name, 1));
      });
  return t;
}

std::optional<Decoded> NMEA1083ParserImpl::parse_vhw(const Fields& f) const {
  double heading = 0, speed = 0;
  // Field 1 is read as the true heading and field 5 as the speed. Both must be numbers.
  if (!field_number(f, 1, heading) || !field_number(f, 5, speed)) return std::nullopt;
  Decoded d;
  d.add("heading_deg_true", heading);
  d.add("boat_speed", speed);
  return d;
}

namespace {
// Example "$IIVWR,30.0,L,12.0,...": angle 30 with side "L" becomes -30, and speed 12.
std::optional<Decoded> wind_angle_speed(const std::vector<std::string_view>& f, const char* angle_name,
                                        const char* speed_name) {
  double angle = 0, speed = 0;
  if (!field_number(f, 1, angle) || f.size() < 3 || !field_number(f, 3, speed)) return std::nullopt;
  if (f[2] == "L") angle = -angle;
  Decoded d;
  d.add(angle_name, angle);
  d.add(speed_name, speed);
  return d;
}
}  // namespace

std::optional<Decoded> NMEA1083ParserImpl::parse_vwt(const Fields& f) const {
  return wind_angle_speed(f, "twa", "tws");
}

std::optional<Decoded> NMEA1083ParserImpl::parse_vwr(const Fields& f) const {
  return wind_angle_speed(f, "awa", "aws");
}

std::optional<Decoded> NMEA1083ParserImpl::parse_mwd(const Fields& f) const {
  // Fewer than 9 fields drops the sentence. When both direction fields are marked "T", field 3
  // overwrites field 1, and field 7 likewise overwrites field 5. A direction or speed with no
  // marked field is stored as null. A marked field that is not a number drops the sentence.
  if (f.size() < 9) return std::nullopt;
  std::optional<double> direction, speed;
  double v = 0;
  if (f[2] == "T") {
    if (!parse_number(f[1], v)) return std::nullopt;
    direction = v;
  }
  if (f[4] == "T") {
    if (!parse_number(f[3], v)) return std::nullopt;
    direction = v;
  }
  if (f[6] == "N") {
    if (!parse_number(f[5], v)) return std::nullopt;
    speed = v;
  }
  if (f[8] == "N") {
    if (!parse_number(f[7], v)) return std::nullopt;
    speed = v;
  }
  Decoded d;
  d.add("tws", speed);
  d.add("tw_earthbased_angle", direction);
  return d;
}

std::optional<Decoded> NMEA1083ParserImpl::parse_mwv(const Fields& f) const {
  double angle = 0, speed = 0;
  if (!field_number(f, 1, angle) || !field_number(f, 3, speed)) return std::nullopt;
  // Status field 5 must begin with 'A'. Reference "T" gives true wind; any other reference is
  // treated as apparent.
  if (f.size() < 6 || f[5].empty() || f[5][0] != 'A') return std::nullopt;
  // Example: an angle of 270 is stored as -90.
  angle = signed_angle(angle);
  Decoded d;
  if (f[2] == "T") {
    d.add("tws", speed);
    d.add("twa", angle);
  } else {
    d.add("aws", speed);
    d.add("awa", angle);
  }
  return d;
}

std::optional<Decoded> NMEA1083ParserImpl::parse_cur(const Fields& f) const {
  double set_number = 0, direction = 0, speed = 0;
  // Only a valid ("A") sentence whose field 3 reads exactly 1 is taken.
  if (!field_is(f, 1, "A") || !field_number(f, 3, set_number) || set_number != 1.0) return std::nullopt;
  if (!field_number(f, 5, direction) || !field_number(f, 7, speed)) return std::nullopt;
  Decoded d;
  // Reading field 7 above guarantees field 6 exists. Reference "T" names the true direction
  // column; anything else names the apparent one.
  d.add(f[6] == "T" ? "t_water_current_dir" : "a_water_current_dir", signed_angle(direction));
  d.add("water_current_speed", speed);
  return d;
}

namespace {
// Only field 1 is read, with no sign or reference handling.
std::optional<Decoded> single_value(const std::vector<std::string_view>& f, const char* name) {
  double v = 0;
  if (!field_number(f, 1, v)) return std::nullopt;
  Decoded d;
  d.add(name, v);
  return d;
}
}  // namespace

std::optional<Decoded> NMEA1083ParserImpl::parse_rsa(const Fields& f) const { return single_value(f, "rudder_angle"); }

std::optional<Decoded> NMEA1083ParserImpl::parse_hdg(const Fields& f) const { return single_value(f, "heading"); }

std::optional<Decoded> NMEA1083ParserImpl::parse_rot(const Fields& f) const { return single_value(f, "rate_of_turn"); }

std::optional<Decoded> NMEA1083ParserImpl::parse_rmc(const Fields& f) const {
  double sog = 0, cog = 0;
  // Field 2 must be "A". sog and cog come from fields 7 and 8 unchanged.
  if (!field_is(f, 2, "A") || !field_number(f, 7, sog) || !field_number(f, 8, cog)) return std::nullopt;
  Decoded d;
  d.add("sog", sog);
  d.add("cog", cog);
  return d;
}

std::optional<Decoded> NMEA1083ParserImpl::parse_gll(const Fields& f) const {
  // The status check guarantees fields 1 to 4 exist.
  if (!field_is(f, 6, "A")) return std::nullopt;
  // ddmm.mmmm and dddmm.mmmm: whole degrees, then minutes.
  auto degrees_minutes = [](std::string_view field, std::size_t degree_chars, double& out) {
    const std::string_view deg = field.substr(0, degree_chars);
    const std::string_view min = field.substr(std::min(degree_chars, field.size()));
    double d = 0, m = 0;
    if (!parse_number(deg, d) || !parse_number(min, m)) return false;
    // Example "4916.45": 49 + 16.45 / 60 = 49.27417. A field shorter than the degree part leaves
    // minutes empty, which fails.
    out = d + m / 60.0;
    return true;
  };
  double lat = 0, lon = 0;
  if (!degrees_minutes(f[1], 2, lat) || !degrees_minutes(f[3], 3, lon)) return std::nullopt;
  if (f[2] == "S") lat = -lat;
  if (f[4] == "W") lon = -lon;
  Decoded d;
  d.add("latitude", lat);
  d.add("longitude", lon);
  return d;
}

std::optional<Decoded> NMEA1083ParserImpl::parse_vbw(const Fields& f) const {
  Decoded d;
  d.values_after_code = true;
  double v = 0;
  if (field_number(f, 1, v)) d.add("boat_speed", v);
  if (field_number(f, 4, v)) d.add("sog", v);
  // Either value alone is enough, and a missing one adds no column at all. The column set of VBW,
  // VDR and XDR therefore varies between sentences.
  if (d.count == 0) return std::nullopt;
  return d;
}

std::optional<Decoded> NMEA1083ParserImpl::parse_vdr(const Fields& f) const {
  Decoded d;
  d.values_after_code = true;
  double v = 0;
  if (field_number(f, 1, v)) d.add("set_current_true_deg", v);
  if (field_number(f, 3, v)) d.add("set_current_mag_deg", v);
  if (field_number(f, 5, v)) d.add("drift_current_kn", v);
  if (d.count == 0) return std::nullopt;
  return d;
}

std::optional<Decoded> NMEA1083ParserImpl::parse_xdr(const Fields& f) const {
  std::optional<double> roll, pitch;
  Decoded d;
  d.values_after_code = true;
  // The fields are read in groups of four from field 1: type, value, unit and name. An incomplete
  // trailing group is ignored.
  for (std::size_t i = 1; i + 3 < f.size(); i += 4) {
    const std::string_view type = acquisition::trim_ascii(f[i]);
    const std::string_view unit = acquisition::trim_ascii(f[i + 2]);
    const std::string_view name = acquisition::trim_ascii(f[i + 3]);
    double v = 0;
    if (!parse_number(f[i + 1], v)) continue;
    // Only angle transducers ('A') in degrees ('D') count, and case is ignored.
    if (type.size() != 1 || ascii_upper(type[0]) != 'A') continue;
    if (unit.empty() || ascii_upper(unit[0]) != 'D') continue;
    // The first ROLL or HEEL group sets roll and the first PITCH group sets pitch; later
    // duplicates are ignored. Example "$IIXDR,A,-5.2,D,HEEL,A,1.0,D,PITCH" gives roll_deg -5.2 and
    // pitch_deg 1.0.
    if ((contains_upper(name, "ROLL") || contains_upper(name, "HEEL")) && !roll) {
      roll = v;
      d.add("roll_deg", v);
    } else if (contains_upper(name, "PITCH") && !pitch) {
      pitch = v;
      d.add("pitch_deg", v);
    }
    if (roll && pitch) break;  // later groups can no longer change anything
  }
  if (d.count == 0) return std::nullopt;
  return d;
}

}  // namespace skv
