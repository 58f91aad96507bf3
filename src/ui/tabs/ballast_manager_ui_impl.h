#pragma once
// The Ballast Manager tab: the tank list, the fill controls of the selected tank (slider in
// percent of capacity, Full, Empty), add / edit / remove, and the bar chart of every tank.
//
// Dragging the slider follows every step on screen (volume, label, chart) but writes the
// inventory file only when the drag ends or after kSaveQuietMs without movement: each write is a
// full fsync'd replacement of the file, so a write per step would stall the tab and wear the
// disk, while the last value must never be lost. Any other save, a change of selection and the
// tab's destruction write a pending value at once. GUI thread only.

#include <QTimer>

#include <memory>
#include <string>

#include "ui/base_ui_component.h"
#include "ui/tabs/ballast_manager_ui_interface.h"

class QLabel;
class QListWidget;
class QPushButton;
class QSlider;

namespace skv {
class BallastInterface;
class BallastInventoryInterface;
}  // namespace skv

namespace skv::ui {

class BallastChartWidget;
class LoadProblemsLabel;

// The shortest decimal text that reads back to the same number, with ".0" added to whole
// numbers ("100.0", "33.7", "0.1"); exponent form only for very large or very small numbers.
std::string shortest_decimal(double value);

class BallastManagerUIImpl : public BaseUIComponent, public BallastManagerUIInterface {
  Q_OBJECT
 public:
  static constexpr int kSaveQuietMs = 250;

  // services: the ballast inventory of the data folder (none: the list stays empty and the
  // actions say so).
  BallastManagerUIImpl(QWidget* parent, const ServiceSet& services);
  ~BallastManagerUIImpl() override;

  void setup_ui() override;
  void update_ui() override;
  // A data folder change: a pending slider move goes to the old folder's file first.
  void set_services(const ServiceSet& services) override;
  Json get_config() const override;
  void set_config(const Json& config) override;

  void update_ballast_list() override;
  void add_ballast() override;
  void edit_ballast(const std::string& id) override;
  void remove_ballast(const std::string& id) override;
  void full_ballast(const std::string& id, double amount) override;
  void empty_ballast(const std::string& id, double amount) override;
  void set_ballast_state(const std::string& id, const std::string& state) override;
  Json get_ballast_status() const override;

  // Redraws the chart from the inventory.
  void update_visualization();
  // True while a slider value waits to be written.
  bool save_pending() const { return save_pending_; }

 private:
  BallastInterface* selected_tank() const;
  std::string selected_id() const;
  void on_selection_changed();
  void on_slider_moved_by_hand(int value);
  void fill_selected(bool full);
  void edit_selected();
  void remove_selected();
  void reset_controls();
  void show_tank_info();
  void set_slider_quietly(int value);
  // Writes the inventory now (a pending slider value with it).
  void save_now();
  void flush_pending_save();

  // Shows (and logs) what the inventory could not read of its file.
  void show_load_problems();

  std::shared_ptr<BallastInventoryInterface> inventory_;
  std::string inventory_file_;

  QListWidget* list_ = nullptr;
  QPushButton* add_button_ = nullptr;
  QPushButton* edit_button_ = nullptr;
  QPushButton* remove_button_ = nullptr;
  QLabel* info_ = nullptr;
  QSlider* slider_ = nullptr;
  QLabel* percent_ = nullptr;
  QPushButton* full_button_ = nullptr;
  QPushButton* empty_button_ = nullptr;
  BallastChartWidget* chart_ = nullptr;
  LoadProblemsLabel* load_problems_ = nullptr;

  QTimer save_timer_;
  bool save_pending_ = false;
};

}  // namespace skv::ui
