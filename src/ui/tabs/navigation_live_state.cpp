#include "ui/tabs/navigation_live_state.h"

#include <algorithm>

#include <cmath>
#include <numbers>

#include "performance/live_text.h"
#include "polar/polar_manager_interface.h"
#include "sails/sail_configuration_manager_interface.h"

namespace skv::ui {

namespace {

// The graph draws, per pixel column, the first, lowest, highest and last point. Keeping those
// four per slice of time much narrower than a column draws the same line while the history
// stays bounded whatever the rate: at 500 percents a second, five minutes of every point made
// each repaint walk 150,000 of them, a cost that grew for as long as the race went on.
constexpr std::int64_t kHistorySliceUs = charts::kPercentHistorySpanUs / 2048;

std::int64_t slice_of(Timestamp t) {
  return t.us >= 0 ? t.us / kHistorySliceUs : (t.us - kHistorySliceUs + 1) / kHistorySliceUs;
}

void add_to_history(std::deque<PercentPoint>& history, PercentPoint point) {
  // The points of the newest slice (at most four: its first, lowest, highest and last so far).
  PercentPoint slice[5];
  std::size_t n = 0;
  const std::int64_t s = slice_of(point.time);
  while (n < 4 && !history.empty() && slice_of(history.back().time) == s) {
    slice[n++] = history.back();
    history.pop_back();
  }
  std::reverse(slice, slice + n);
  slice[n++] = point;
  std::size_t low = 0, high = 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (slice[i].percent < slice[low].percent) low = i;
    if (slice[i].percent > slice[high].percent) high = i;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (i == 0 || i == low || i == high || i == n - 1) history.push_back(slice[i]);
  }
}

}  // namespace
namespace {

using performance::degrees_text;
using performance::knots_text;
using performance::percent_text;

// A value that can enter a window or a computation: a finite integer or real. Text, booleans
// and NaN would otherwise stick in the 10-value means for ten records.
std::optional<double> number_of(const Value* v) {
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->is_int() ? static_cast<double>(v->as_int()) : v->as_double();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// The first of two keys that the record has (bsp before boat_speed and the like).
const Value* first_of(const Record& r, const char* preferred, const char* fallback) {
  if (const Value* v = r.find(preferred)) return v;
  return r.find(fallback);
}

double mean(const std::deque<double>& values) {
  double sum = 0.0;
  for (double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

}  // namespace

double NavigationLiveState::circular_mean_degrees(const std::deque<double>& headings) {
  constexpr double kRad = std::numbers::pi / 180.0;
  double s = 0.0, c = 0.0;
  for (double h : headings) {
    const double r = std::fmod(h, 360.0) * kRad;
    s += std::sin(r);
    c += std::cos(r);
  }
  const double n = static_cast<double>(headings.size());
  double deg = std::atan2(s / n, c / n) / kRad;
  deg = std::fmod(deg, 360.0);
  if (deg < 0.0) deg += 360.0;
  // A mean a hair below north (rounding of 359 and 1) must read 0.0, not 360.0.
  if (std::round(deg * 10.0) >= 3600.0) deg = 0.0;
  return deg;
}

void NavigationLiveState::push_window(std::deque<double>& window, double v) {
  window.push_back(v);
  if (window.size() > kWindowSize) window.pop_front();
}

std::optional<double> NavigationLiveState::smoothed_boat_speed() const {
  if (!boat_speed_window_.empty()) return mean(boat_speed_window_);
  return latest_boat_speed_;
}

bool NavigationLiveState::apply(Record& record, Timestamp now, std::vector<LiveCellText>& cells) {
  cells.clear();

  // 1. Latest values. Only numbers count as known: a null or text leaves the last one.
  bool changed = false;
  if (auto v = number_of(record.find("twa"))) {
    latest_twa_ = v;
    changed = true;
  }
  if (auto v = number_of(record.find("tws"))) {
    latest_tws_ = v;
    changed = true;
  }
  if (auto v = number_of(first_of(record, "bsp", "boat_speed"))) {
    latest_boat_speed_ = v;
    push_window(boat_speed_window_, *v);
    changed = true;
  }

  // 2. Target speed and percent, written into the record for whoever reads it next.
  if (latest_twa_ && latest_tws_ && latest_boat_speed_ && polar_manager_ && sail_config_manager_ &&
      (changed || !record.contains("target_speed"))) {
    const std::string configuration = sail_config_manager_->get_active_configuration();
    const double target = polar_manager_->calculate_target_speed(*latest_twa_, *latest_tws_, configuration);
    double percent = 0.0;
    if (target > kMinTargetKnots) {
      const auto smoothed = smoothed_boat_speed();
      if (smoothed && *smoothed > 0.0) percent = std::min(*smoothed / target * 100.0, kPercentCap);
    }
    record.set("target_speed", Value(target));
    record.set("percent_target_speed", Value(percent));
  }

  // 3. Cells, each when the record brings its value.
  auto show_degrees = [&](const char* key, const Value* v) {
    if (auto d = number_of(v)) cells.push_back({key, degrees_text(*d)});
  };
  auto show_knots = [&](const char* key, const Value* v) {
    if (auto d = number_of(v)) cells.push_back({key, knots_text(*d)});
  };
  show_degrees("twa", record.find("twa"));
  show_degrees("awa", record.find("awa"));
  show_degrees("cog", record.find("cog"));
  show_degrees("twd", first_of(record, "twd", "tw_earthbased_angle"));
  show_knots("sog", record.find("sog"));
  show_knots("tws", record.find("tws"));
  show_knots("target_speed", record.find("target_speed"));
  if (number_of(first_of(record, "bsp", "boat_speed"))) {
    if (auto s = smoothed_boat_speed()) cells.push_back({"bsp", knots_text(*s)});
  }
  if (auto h = number_of(first_of(record, "heading", "heading_deg_true"))) {
    push_window(heading_window_, *h);
    cells.push_back({"heading", degrees_text(circular_mean_degrees(heading_window_))});
  }
  bool history_changed = false;
  if (auto p = number_of(record.find("percent_target_speed"))) {
    cells.push_back({"percent_target_speed", percent_text(*p)});
    add_to_history(history_, {now, *p});
    history_now_ = now;
    const Timestamp oldest{now.us - kHistorySpanUs};
    while (!history_.empty() && history_.front().time < oldest) history_.pop_front();
    history_changed = true;
  }
  return history_changed;
}

}  // namespace skv::ui
