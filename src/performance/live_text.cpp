/*
 * Formats live performance values as display strings. A fixed table maps each cell key to the
 * state field that holds its value and the formatter for its text.
 */
#include "performance/live_text.h"

#include <fmt/format.h>

namespace skv::performance {

std::string degrees_text(double v) { return fmt::format("{:.1f}°", v); }

std::string knots_text(double v) { return fmt::format("{:.1f} kn", v); }

std::string percent_text(double v) {
  // The precision is chosen on the unrounded value: 9.996 is below 10 and so reads "10.00%".
  if (v < 10.0) return fmt::format("{:.2f}%", v);
  if (v < 100.0) return fmt::format("{:.1f}%", v);
  return fmt::format("{:.0f}%", v);
}

namespace {
// A direction that rounds up to 360.0 reads as north, 0.0°.
std::string direction_text(double v) {
  return v >= 359.95 && v < 360.0 ? degrees_text(0.0) : degrees_text(v);
}
}  // namespace

std::optional<std::string> cell_text(std::string_view key, const PerformanceState& state) {
  using Formatter = std::string (*)(double);
  struct Cell {
    std::string_view key;
    std::optional<double> PerformanceState::*field;
    Formatter format;
  };
  using S = PerformanceState;
  // A linear scan suits the fifteen entries; static constexpr builds the table once. The key "bsp"
  // reads the boat_speed field.
  static constexpr Cell kCells[] = {
      {"vmg", &S::vmg, knots_text},
      {"target_twa", &S::target_twa, degrees_text},
      {"target_vmg", &S::target_vmg, knots_text},
      {"percent_target_vmg", &S::percent_target_vmg, percent_text},
      {"target_boat_speed", &S::target_boat_speed, knots_text},
      {"awa", &S::awa, degrees_text},
      {"aws", &S::aws, knots_text},
      {"twa", &S::twa, degrees_text},
      {"tws", &S::tws, knots_text},
      {"twd", &S::twd, direction_text},
      {"bsp", &S::boat_speed, knots_text},
      {"sog", &S::sog, knots_text},
      {"cog", &S::cog, direction_text},
      {"target_speed", &S::target_speed, knots_text},
      {"percent_target_speed", &S::percent_target_speed, percent_text},
  };
  // The source is an enum rather than an optional number, so it is handled before the table.
  if (key == "tw_source") {
    if (state.tw_source == TwSource::None) return std::string("--");
    return std::string(tw_source_name(state.tw_source));
  }
  for (const Cell& c : kCells) {
    if (c.key != key) continue;
    const std::optional<double>& v = state.*(c.field);
    // A known key with no value gives "--"; only a key not in the table reaches the nullopt below.
    return v ? c.format(*v) : std::string("--");
  }
  return std::nullopt;
}

}  // namespace skv::performance
