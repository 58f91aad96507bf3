#pragma once
// The Race Analysis page. The race is read and analysed by skv_analysis (RaceLoader) on a worker
// thread behind a progress dialog; this page keeps the opened race, builds the strip-chart and
// track figures over it, fills the maneuver and leg tables, keeps the cursor and the window of
// all of them in step, and writes the exports. GUI thread only.
//
// The opened race (rows, track, the decimator of every channel) is immutable once built and held
// by a shared pointer: the canvases' figures point into it, so it is replaced only together with
// them.

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/model/column_decimator.h"
#include "analysis/race_catalog.h"
#include "analysis/race_loader.h"
#include "ui/base_ui_component.h"
#include "ui/tabs/race_analysis_ui_interface.h"
#include "ui/widgets/strip_chart_canvas.h"
#include "ui/widgets/track_canvas.h"

class QSplitter;

namespace skv::ui {

// A race as the page shows it: the analysis and a decimator per channel over its rows.
struct OpenedRace {
  analysis::RaceAnalysis analysis;
  std::array<std::unique_ptr<analysis::ColumnDecimator>, analysis::kChannelCount> decimators;

  // Builds the decimators (one pass over each channel).
  explicit OpenedRace(analysis::RaceAnalysis a);
  const analysis::ColumnDecimator& decimator(analysis::Channel c) const {
    return *decimators[static_cast<std::size_t>(c)];
  }
};

// A panel the crew can show: its main channel, a dashed companion (the target), a reference line.
struct ChannelChoice {
  const char* key;    // "bsp": the channel list's item holds it as its user data
  const char* label;  // in the list and as the panel's title
  analysis::Channel main;
  std::optional<analysis::Channel> dashed;
  std::optional<double> reference;
  bool shown_by_default;
  int decimals;
  std::uint32_t rgb;
};
const std::vector<ChannelChoice>& channel_choices();

class RaceAnalysisUIImpl : public BaseUIComponent, public RaceAnalysisUIInterface {
  Q_OBJECT
 public:
  // The window a maneuver row zooms to: from before its lead-in until after a slow recovery.
  static constexpr std::int64_t kManeuverBeforeUs = 45'000'000;
  static constexpr std::int64_t kManeuverAfterUs = 75'000'000;

  RaceAnalysisUIImpl(QWidget* parent, const ServiceSet& services);

  void setup_ui() override;
  void refresh_race_list() override;
  bool open_race(const std::string& race) override;
  // A data folder change: the new folder's races; the race shown is closed.
  void set_services(const ServiceSet& services) override;

  // Moves the cursor of the charts and the track to a time (the race's bounds).
  void set_cursor_time(std::int64_t t);
  // The channels shown, by key, in panel order.
  std::vector<std::string> shown_channels() const;
  void set_shown_channels(const std::vector<std::string>& keys);

  // What the exports write: the page's tables as CSV, the charts and the track as PNG or SVG
  // (by the ending) at the canvases' size. False with a message box on failure.
  bool export_maneuvers(const std::string& path);
  bool export_legs(const std::string& path);
  bool save_charts_image(const std::string& path);
  bool save_track_image(const std::string& path);

  const std::shared_ptr<const OpenedRace>& opened() const { return opened_; }
  QTableWidget* race_table() const { return race_table_; }
  QTableWidget* maneuver_table() const { return maneuver_table_; }
  QTableWidget* leg_table() const { return leg_table_; }
  QListWidget* channel_list() const { return channel_list_; }
  QLabel* status_label() const { return status_label_; }
  QPushButton* open_button() const { return open_button_; }
  StripChartCanvas* strip_charts() const { return strip_charts_; }
  TrackCanvas* track() const { return track_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::optional<std::string> selected_race() const;
  void on_open_clicked();
  void show_race(std::shared_ptr<const OpenedRace> race);
  void rebuild_charts();
  void fill_maneuver_table();
  void fill_leg_table();
  void on_maneuver_selected();
  void on_leg_selected();
  void update_exports_enabled();
  // Asks for a file and runs one export.
  void ask_and_export(const QString& caption, const QString& stem, bool image,
                      bool (RaceAnalysisUIImpl::*write)(const std::string&));

  ServiceSet services_;
  analysis::RaceCatalog catalog_;
  std::shared_ptr<const OpenedRace> opened_;
  bool busy_ = false;

  QSplitter* side_split_ = nullptr;  // the left panel beside the charts and tables
  QTableWidget* race_table_ = nullptr;
  QPushButton* refresh_button_ = nullptr;
  QPushButton* open_button_ = nullptr;
  QListWidget* channel_list_ = nullptr;
  QLabel* status_label_ = nullptr;
  StripChartCanvas* strip_charts_ = nullptr;
  TrackCanvas* track_ = nullptr;
  QTableWidget* maneuver_table_ = nullptr;
  QTableWidget* leg_table_ = nullptr;
  std::vector<QPushButton*> export_buttons_;
};

}  // namespace skv::ui
