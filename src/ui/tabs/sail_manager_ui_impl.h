#pragma once
// The Sail Manager tab: lists the sails with their usage, marks maneuvers (Start / End), lets
// the crew choose the sails that stay up, adds, edits and removes sails, and hosts the
// maneuver-time predictor (choose target sails, predict, train).
//
// GUI thread only, except the predictor's training and prediction, which run on one worker
// thread at a time: the worker gets its own copy of the sails (the crew may edit the wardrobe
// meanwhile) and a shared hold on the predictor and path manager (a data folder change may
// replace them meanwhile); its result is shown on the GUI thread.
//
// The two lists and the drop-down are views of the inventory's ids whose rows are made when
// shown (lazy_list_model.h), so that a wardrobe of any size is listed at once; a row keeps the
// label it was first shown with until the next refresh, as a list item did.

#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "services/service_set.h"
#include "ui/base_ui_component.h"
#include "ui/tabs/sail_manager_ui_interface.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;

namespace skv::ui {
class LazyListModel;
class LoadProblemsLabel;
}  // namespace skv::ui

namespace skv {
class AIManeuverPredictorInterface;
class PathManagerInterface;
class SailConfigurationManagerInterface;
class SailInterface;
class SailInventoryInterface;
}  // namespace skv

namespace skv::ui {

// "{days}j {hours}h {minutes}m" of a number of seconds truncated to a whole number; anything
// that is not a finite number counts as 0.
std::string format_usage(double seconds);

class SailManagerUIImpl : public BaseUIComponent, public SailManagerUIInterface {
  Q_OBJECT
 public:
  // The services of the data folder: sail inventory, configuration manager, predictor and path
  // manager. Any may be null; the tab then says so when it is needed.
  SailManagerUIImpl(QWidget* parent, const ServiceSet& services);
  ~SailManagerUIImpl() override;

  void setup_ui() override;
  void update_ui() override;
  Json get_config() const override;
  void set_config(const Json& config) override;

  void update_sail_list() override;
  void add_sail() override;
  void edit_sail(const std::string& id) override;
  void remove_sail(const std::string& id) override;
  void start_maneuver() override;
  void end_maneuver() override;
  void toggle_sail(const std::string& id) override;
  Json get_active_sails() const override;

  // After a data folder change: the new folder's inventory, configuration manager and
  // predictor, so training reads the maneuvers the new manager records.
  void set_services(const ServiceSet& services) override;

  // The buttons' actions.
  void predict_maneuver_time();
  void train_model();
  // True while a training or a prediction runs on the worker.
  bool predictor_busy() const { return busy_; }

 private:
  // The steps of setup_ui, in order.
  QGroupBox* build_maneuver_control(QWidget* parent);
  QGroupBox* build_sail_group(QWidget* parent);
  QGroupBox* build_edit_group(QWidget* parent);
  QGroupBox* build_prediction_panel(QWidget* parent);
  QTextEdit* build_info_panel(QWidget* parent);
  void connect_controls();
  // Wide enough for either text of the switch in bold, so the row's stretch never clips it.
  void size_save_toggle();

  struct PredictionJob;
  struct TrainingJob;

  void update_maneuver_state();
  void update_info_text();
  void update_toggle_look();
  void on_save_toggle(bool checked);
  void on_sail_item_clicked(int row);
  void on_target_item_clicked(int row);
  // The view flipped this row's check box (the crew clicked the box, pressed space, or used
  // assistive technology).
  void on_item_check_changed(LazyListModel* list, int row);
  void flip_item(LazyListModel* list, int row);
  void select_from_combo();
  void edit_selected();
  void remove_selected();
  // The sail Edit and Remove act on: the selected row, else the combo box's entry, else "".
  std::string chosen_sail_id() const;
  // The row of the sail list of this id, or -1.
  int sail_row(const std::string& id) const;
  std::vector<std::string> checked_ids(const LazyListModel* list) const;
  // Active sails in inventory order (the manager keeps no order).
  std::vector<SailInterface*> active_sails_in_order() const;
  void set_predictor_busy(bool busy);
  void start_worker(std::function<QStringList()> job);
  void show_results(const QStringList& lines);
  // Shows (and logs) what the inventory could not read of its file.
  void show_load_problems();

  std::shared_ptr<SailInventoryInterface> inventory_;
  std::shared_ptr<SailConfigurationManagerInterface> manager_;
  std::shared_ptr<PathManagerInterface> paths_;
  std::shared_ptr<AIManeuverPredictorInterface> predictor_;
  std::string predictor_error_;  // why there is no predictor

  QPushButton* start_button_ = nullptr;
  QPushButton* end_button_ = nullptr;
  QLabel* indicator_ = nullptr;
  QPushButton* save_toggle_ = nullptr;
  QListView* sail_list_ = nullptr;
  LazyListModel* sail_model_ = nullptr;
  QComboBox* edit_combo_ = nullptr;
  LazyListModel* combo_model_ = nullptr;
  QPushButton* select_button_ = nullptr;
  QPushButton* add_button_ = nullptr;
  QPushButton* edit_button_ = nullptr;
  QPushButton* remove_button_ = nullptr;
  QListView* target_list_ = nullptr;
  LazyListModel* target_model_ = nullptr;
  QPushButton* predict_button_ = nullptr;
  QPlainTextEdit* results_ = nullptr;
  QPushButton* train_button_ = nullptr;
  QTextEdit* info_ = nullptr;
  LoadProblemsLabel* load_problems_ = nullptr;

  // The row whose check box the view has just flipped itself: the click that follows on the
  // same row must not flip it back.
  const LazyListModel* flipped_list_ = nullptr;
  int flipped_row_ = -1;
  bool busy_ = false;
  std::thread worker_;
};

}  // namespace skv::ui
