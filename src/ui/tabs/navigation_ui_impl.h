#pragma once
// The Navigation tab: the live grid of the real-time layout, the percent-of-target graph of the
// last five minutes and the copy of the AIS positions table of the followed vessels.
//
// Every decoded record updates its cells at once; the graph takes every percent into its
// history in order and repaints at most ten times a second. GUI thread only.

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "recording/live_channel.h"
#include "services/realtime_layout.h"
#include "services/service_set.h"
#include "ui/base_ui_component.h"
#include "ui/gui_handoff.h"
#include "ui/tabs/navigation_live_state.h"
#include "ui/tabs/navigation_ui_interface.h"
#include "ui/widgets/ais_positions_table_widget.h"
#include "ui/widgets/percent_target_canvas.h"

namespace skv {
class PathManagerInterface;
class PolarManagerInterface;
class SailConfigurationManagerInterface;
}  // namespace skv

namespace skv::ui {

class AISManagerUIInterface;

class NavigationUIImpl : public BaseUIComponent, public NavigationUIInterface {
  Q_OBJECT
 public:
  // services: the path manager (the real-time layout, the AIS races; none: the default layout
  // and no AIS table), the polar and sail configuration managers (no target speed without
  // both), and the recording sessions' live channel, whose NMEA records the tab shows as they
  // arrive (none: only what update_real_time_data is given). ais_manager may be null: an empty
  // AIS table.
  NavigationUIImpl(QWidget* parent, const ServiceSet& services, AISManagerUIInterface* ais_manager = nullptr);
  ~NavigationUIImpl() override;

  void setup_ui() override;
  // Refreshes the AIS table.
  void update_ui() override;
  Json get_config() const override;
  void set_config(const Json& config) override;

  void update_real_time_data(Record& record) override;
  // The live performance engine's cells (VMG, targets, AWS, the true wind source) from its
  // damped state after a record.
  void update_performance(const performance::PerformanceState& state);
  void update_polar_plot(const Json&, const Json&) override {}
  void update_from_polar_manager_filters(const Json&) override {}
  void update_ais_table() override;
  void update_map() override;
  void toggle_data_saving() override;

  // A data folder change: the target speed follows the new polar and sail state. The layout
  // stays as built.
  void set_services(const ServiceSet& services) override;
  // Shows every record the live records hand over so far (tests; the event loop does it too).
  void flush_live();

  // The clock of record arrivals and of the AIS table's freshness (tests).
  void set_clock(std::function<Timestamp()> clock) { clock_ = std::move(clock); }

  const NavigationLiveState& live_state() const { return state_; }
  const RealtimeLayout& layout() const { return layout_; }
  // The value label of a metric, or null when the layout does not show it.
  QLabel* value_label(const std::string& metric) const;
  // What every cell shows now (metric key → text): the deck display publishes exactly these.
  std::map<std::string, std::string> cell_texts() const;
  // When the last live record was shown (none yet: nothing).
  std::optional<Timestamp> last_record_time() const { return last_record_time_; }
  PercentTargetCanvas* canvas() const { return canvas_; }
  AISPositionsTableWidget* ais_table() const { return ais_table_; }
  QPushButton* data_saving_button() const { return data_saving_button_; }
  // "True wind: computed" and the like, whatever cells the layout shows.
  QLabel* tw_source_label() const { return tw_source_label_; }
  QGroupBox* data_saving_group() const { return data_saving_group_; }
  // Records handled since creation (benchmarks).
  long records_handled() const { return records_handled_; }

 private:
  QWidget* build_cell(const std::string& metric, int column, bool shows_value);
  void show_data_saving_state(bool enabled);
  // The newest AIS race's position reports, else the top-level table.
  std::string position_boats_path() const;
  void subscribe_live(const ServiceSet& services);
  void show_live(std::vector<LiveRecord>& batch);
  // One record into the state; the texts of the cells it changes wait in taken_texts_ (the last
  // text per cell). Returns whether the percent history changed.
  bool take_record(Record& record);
  // The waiting texts onto their labels, and the graph when the history changed.
  void show_taken(bool history_changed);

  std::shared_ptr<PathManagerInterface> paths_;
  std::shared_ptr<PolarManagerInterface> polar_manager_;
  std::shared_ptr<SailConfigurationManagerInterface> sail_config_manager_;
  AISManagerUIInterface* ais_manager_;
  RealtimeLayout layout_;
  NavigationLiveState state_;
  std::function<Timestamp()> clock_ = [] { return now_local(); };
  std::vector<LiveCellText> changed_cells_;
  using TakenText = std::pair<const char*, std::string>;
  std::vector<TakenText> taken_texts_;
  long records_handled_ = 0;
  std::optional<Timestamp> last_record_time_;

  std::map<std::string, QLabel*> value_labels_;
  PercentTargetCanvas* canvas_ = nullptr;
  AISPositionsTableWidget* ais_table_ = nullptr;
  QPushButton* refresh_button_ = nullptr;
  QGroupBox* data_saving_group_ = nullptr;
  QPushButton* data_saving_button_ = nullptr;

  // Decoded NMEA records of the live channel, shown on the GUI thread.
  std::shared_ptr<LiveChannel> live_;
  LiveChannel::Subscription live_subscription_;
  GuiHandoff<LiveRecord> live_records_{this, [this](std::vector<LiveRecord>& batch) { show_live(batch); }};
  QLabel* tw_source_label_ = nullptr;
};

}  // namespace skv::ui
