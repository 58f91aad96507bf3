/*
 * Turns live NMEA records into cell texts per metric key and hands them to the deck server. take()
 * merges each record's texts into texts_ under mutex_, so a metric missing from a record keeps its
 * last text. A thread started by start() copies that map every 500 ms and publishes it with the
 * fixed layout and captions.
 */
#include "deck/deck_feed.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <string_view>

#include "performance/live_text.h"

namespace skv::deck {
namespace {

enum class Unit { Degrees, Knots, Percent };

struct Source {
  const char* key;       // metric of the real-time grid
  const char* column;    // record column
  const char* fallback;  // read when the record lacks `column` (nullptr: none)
  Unit unit;
};

// The columns the Navigation tab reads for each metric, preferred column first.
constexpr Source kSources[] = {
    {"twa", "twa", nullptr, Unit::Degrees},
    {"tws", "tws", nullptr, Unit::Knots},
    {"awa", "awa", nullptr, Unit::Degrees},
    {"bsp", "bsp", "boat_speed", Unit::Knots},
    {"sog", "sog", nullptr, Unit::Knots},
    {"cog", "cog", nullptr, Unit::Degrees},
    {"heading", "heading", "heading_deg_true", Unit::Degrees},
    {"twd", "twd", "tw_earthbased_angle", Unit::Degrees},
    {"target_speed", "target_speed", nullptr, Unit::Knots},
    {"percent_target_speed", "percent_target_speed", nullptr, Unit::Percent},
};

// Ints and doubles both count; NaN or infinity gives no value, so that metric gets no text.
std::optional<double> number_of(const Value* v) {
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->is_int() ? static_cast<double>(v->as_int()) : v->as_double();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// Percent precision falls as the value grows: 9.876 gives "9.88%", 95.43 "95.4%", 104.6 "105%".
std::string text_of(double v, Unit unit, std::string_view key) {
  switch (unit) {
    case Unit::Knots: return fmt::format("{:.1f} kn", v);
    case Unit::Percent:
      if (v < 10.0) return fmt::format("{:.2f}%", v);
      if (v < 100.0) return fmt::format("{:.1f}%", v);
      return fmt::format("{:.0f}%", v);
    case Unit::Degrees:
      // Only heading is wrapped into [0, 360): -10 becomes 350, and 359.96, which would print as
      // 360.0, becomes 0.0; other angles print as they come.
      if (key == "heading") {
        v = std::fmod(v, 360.0);
        if (v < 0.0) v += 360.0;
        if (std::round(v * 10.0) >= 3600.0) v = 0.0;
      }
      return fmt::format("{:.1f}°", v);
  }
  return {};
}

// The Navigation tab's captions without their colons.
std::map<std::string, std::string> grid_labels() {
  std::map<std::string, std::string> labels;
  for (const auto& m : kRealtimeMetrics) {
    std::string caption = m.caption;
    // Empty captions get no entry; a repeated key keeps the later caption.
    if (caption.empty()) continue;
    if (caption.back() == ':') caption.pop_back();
    labels[m.key] = caption;
  }
  return labels;
}

}  // namespace

DeckFeed::DeckFeed(DeckServer& server, const RealtimeLayout& layout)
    : server_(server), layout_(deck::to_deck_layout(layout)), labels_(grid_labels()) {}

DeckFeed::~DeckFeed() { stop(); }

std::map<std::string, std::string> DeckFeed::texts_of(const LiveRecord& live) {
  std::map<std::string, std::string> texts;
  for (const Source& s : kSources) {
    const Value* v = live.record.find(s.column);
    // The fallback is read only when the column is absent, not when it holds a non-number.
    if (!v && s.fallback) v = live.record.find(s.fallback);
    if (const auto d = number_of(v)) texts[s.key] = text_of(*d, s.unit, s.key);
  }
  // Engine texts are written after the record's, so they replace them for the same key.
  if (live.performance) {
    for (const RealtimeMetric& m : kRealtimeMetrics) {
      // The engine knows the key: its damped value, or "--" once it is unknown.
      if (auto text = performance::cell_text(m.key, *live.performance)) texts[m.key] = std::move(*text);
    }
  }
  return texts;
}

void DeckFeed::take(const LiveRecord& live) {
  if (live.stream != LiveStream::Nmea) return;
  // Formatting happens before the lock, so the publishing thread waits only for the merge.
  auto texts = texts_of(live);
  const Timestamp now = now_local();
  std::lock_guard lock(mutex_);
  for (auto& [key, text] : texts) texts_[key] = std::move(text);
  last_record_ = now;
}

void DeckFeed::publish_now() {
  std::map<std::string, std::string> texts;
  std::optional<Timestamp> last;
  {
    std::lock_guard lock(mutex_);
    // Copied under the lock and published outside it, so take() is not held up by the server.
    texts = texts_;
    last = last_record_;
  }
  server_.publish(deck::make_deck_snapshot(layout_, labels_, texts, last, now_local()));
}

void DeckFeed::start() {
  if (thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    // Reset so that start() works again after stop().
    stopping_ = false;
  }
  publish_now();
  thread_ = std::thread([this] { run(); });
}

void DeckFeed::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void DeckFeed::run() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      // True only once stopping_ is set, which stop() does under this mutex so no wake-up is lost;
      // a time-out falls through to publish, after the lock is dropped since publish_now() takes
      // mutex_.
      if (wake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stopping_; })) return;
    }
    publish_now();
  }
}

}  // namespace skv::deck
