/*
 * Turns an analysed race's legs and maneuvers into CSV text and into one JSON document. Every
 * number in both forms passes through the same rounding, so a figure reads the same in either.
 * Unknown or non-finite figures become an empty CSV field or a JSON null. Times in both go through
 * report_time, which drops an all-zero fraction.
 */
#include "analysis/race_report.h"

#include <fmt/format.h>

#include <cmath>
#include <optional>

#include "core/json_file.h"
#include "core/local_time.h"

namespace skv::analysis {
namespace {

// Quotes only when a comma, quote or line break is present, doubling each inner quote: a"b becomes
// "a""b", while plain text is returned unchanged.
std::string csv_text(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// Fixed decimals; empty when unknown.
// Rounded to the decimals shown, without a negative zero.
double rounded(double v, int decimals) {
  // Rounding happens on the scaled value, and a result of zero is returned as +0.0. For example,
  // rounded(-0.004, 2) gives round(-0.4) / 100 = -0.0, which compares equal to 0.0, so "0.00" is
  // printed rather than "-0.00".
  const double scale = std::pow(10.0, decimals);
  const double r = std::round(v * scale) / scale;
  return r == 0.0 ? 0.0 : r;
}

// The precision is passed as a nested format argument. The value is rounded first so that the sign
// check in rounded has already run.
std::string number(const std::optional<double>& v, int decimals) {
  if (!v || !std::isfinite(*v)) return {};
  return fmt::format("{:.{}f}", rounded(*v, decimals), decimals);
}

// A missing or non-finite value becomes a JSON null rather than a number.
Json json_number(const std::optional<double>& v, int decimals) {
  if (!v || !std::isfinite(*v)) return nullptr;
  return rounded(*v, decimals);
}

constexpr const char* kLegHeader =
    "leg,kind,start,end,duration_s,distance_nm,mean_boat_speed_kn,mean_percent_target_speed,mean_vmg_kn,"
    "mean_percent_target_vmg\n";
constexpr const char* kManeuverHeader =
    "time,type,entry_boat_speed_kn,lowest_boat_speed_kn,duration_s,distance_lost_m,baseline_vmg_kn,note\n";

std::string figures_csv(const LegFigures& f) {
  return fmt::format("{},{},{},{},{},{}", number(f.duration_s, 0), number(f.distance_nm, 3),
                     number(f.mean_boat_speed, 2), number(f.mean_percent_target_speed, 1), number(f.mean_vmg, 2),
                     number(f.mean_percent_target_vmg, 1));
}

// The figures as fields of j; all null when `known` is false (a kind not sailed).
void put_figures(Json& j, const LegFigures& f, bool known = true) {
  const auto put = [&](const char* key, const std::optional<double>& v, int decimals) {
    j[key] = known ? json_number(v, decimals) : Json(nullptr);
  };
  put("duration_s", f.duration_s, 0);
  put("distance_nm", f.distance_nm, 3);
  put("mean_boat_speed_kn", f.mean_boat_speed, 2);
  put("mean_percent_target_speed", f.mean_percent_target_speed, 1);
  put("mean_vmg_kn", f.mean_vmg, 2);
  put("mean_percent_target_vmg", f.mean_percent_target_vmg, 1);
}

}  // namespace

// The fraction starts after the point at index 19. A text whose digits from index 20 on are all
// '0' is cut back to its first 19 characters, "HH:MM:SS" ending the text. A fraction holding any
// non-zero digit is kept whole.
std::string report_time(std::int64_t us) {
  std::string s = format_datetime_us(Timestamp{us});
  // Microseconds only when there are some.
  if (s.size() > 19 && s.find_first_not_of('0', 20) == std::string::npos) s.resize(19);
  return s;
}

std::string legs_csv(const LegSummary& legs) {
  std::string out = kLegHeader;
  // Legs are numbered from 1 in the order the summary holds them.
  for (std::size_t i = 0; i < legs.legs.size(); ++i) {
    const Leg& leg = legs.legs[i];
    out += fmt::format("{},{},{},{},{}\n", i + 1, leg_kind_name(leg.kind), report_time(leg.start_us),
                       report_time(leg.end_us), figures_csv(leg.figures));
  }
  for (const LegTotals& t : legs.totals) {
    // A kind with no legs gets no total row, while the JSON keeps such a kind with null figures.
    // The start and end fields of a total row are left empty, which is why there are three commas.
    if (t.legs == 0) continue;
    out += fmt::format("total,{},,,{}\n", leg_kind_name(t.kind), figures_csv(t.figures));
  }
  return out;
}

std::string maneuvers_csv(const std::vector<Maneuver>& maneuvers) {
  std::string out = kManeuverHeader;
  for (const Maneuver& m : maneuvers) {
    out += fmt::format("{},{},{},{},{},{},{},{}\n", report_time(m.time_us), maneuver_type_name(m.type),
                       number(m.entry_boat_speed, 2), number(m.lowest_boat_speed, 2), number(m.duration_s, 1),
                       number(m.distance_lost_m, 1), number(m.baseline_vmg, 2), csv_text(m.note));
  }
  return out;
}

std::string report_csv(const RaceAnalysis& analysis) {
  // The empty line before "# maneuvers" comes from the newline that closes the last legs row,
  // followed by the "\n" here.
  return "# legs\n" + legs_csv(analysis.legs) + "\n# maneuvers\n" + maneuvers_csv(analysis.maneuvers);
}

std::string report_json(const RaceAnalysis& analysis) {
  Json root = Json::object();
  root["race"] = analysis.race;
  root["messages"] = Json::array();
  // The messages array is written even when there are none, so readers always find the key.
  for (const std::string& m : analysis.messages) root["messages"].push_back(m);
  root["legs"] = Json::array();
  for (const Leg& leg : analysis.legs.legs) {
    Json j = Json::object();
    j["kind"] = std::string(leg_kind_name(leg.kind));
    j["start"] = report_time(leg.start_us);
    j["end"] = report_time(leg.end_us);
    put_figures(j, leg.figures);
    root["legs"].push_back(std::move(j));
  }
  root["leg_totals"] = Json::array();
  for (const LegTotals& t : analysis.legs.totals) {
    Json j = Json::object();
    j["kind"] = std::string(leg_kind_name(t.kind));
    j["legs"] = t.legs;
    // Figures are nulled when t.legs is 0, so a kind not sailed still appears with its count of 0.
    put_figures(j, t.figures, t.legs > 0);
    root["leg_totals"].push_back(std::move(j));
  }
  root["maneuvers"] = Json::array();
  for (const Maneuver& m : analysis.maneuvers) {
    Json j = Json::object();
    j["time"] = report_time(m.time_us);
    j["type"] = std::string(maneuver_type_name(m.type));
    j["entry_boat_speed_kn"] = json_number(m.entry_boat_speed, 2);
    j["lowest_boat_speed_kn"] = json_number(m.lowest_boat_speed, 2);
    j["duration_s"] = json_number(m.duration_s, 1);
    j["distance_lost_m"] = json_number(m.distance_lost_m, 1);
    j["baseline_vmg_kn"] = json_number(m.baseline_vmg, 2);
    // An empty note is written as null, matching the empty CSV field.
    j["note"] = m.note.empty() ? Json(nullptr) : Json(m.note);
    root["maneuvers"].push_back(std::move(j));
  }
  return dump_json(root, false, 2) + "\n";
}

}  // namespace skv::analysis
