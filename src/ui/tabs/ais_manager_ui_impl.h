#pragma once
// The AIS Manager tab: the inventory of known vessels ("Known boats", with the vessels heard in
// the race as a second mode), the followed vessels with the age of their last report
// ("Recorded boats ready to display"), and the latest position of each in the positions table.
//
// Recordings are read, never written, and always through the engine-side readers of
// ais_positions_reader.h: a refresh costs the followed vessels' rows, not the whole race. The
// race is the folder the Connection tab set, else the newest AIS race folder. Text from the
// radio or the inventory is shown as plain text. The known list and its drop-down are views of
// the inventory's ids whose rows are made when shown (lazy_list_model.h): an inventory of
// hundreds of thousands of vessels is listed in the time it takes to sort it. An inventory still
// being read off the GUI thread (AISInventoryInterface::loaded) is listed once it is in; the
// panel says so meanwhile. GUI thread only.

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "ais/ais_inventory_interface.h"
#include "ui/base_ui_component.h"
#include "ui/tabs/ais_manager_ui_interface.h"
#include "ui/widgets/ais_positions_table_widget.h"
#include "ui/widgets/lazy_list_model.h"

namespace skv::ui {

class LoadProblemsLabel;

class AISManagerUIImpl : public BaseUIComponent, public AISManagerUIInterface {
  Q_OBJECT
 public:
  // services: the path manager (none: no race is read) and the AIS inventory (none: the lists
  // stay empty and the actions say so).
  AISManagerUIImpl(QWidget* parent, const ServiceSet& services);
  ~AISManagerUIImpl() override;

  void setup_ui() override;
  // Known list (and with it the recorded list), information panel, positions table.
  void update_ui() override;
  // The tab keeps no settings: the argument is ignored and the tab refreshed.
  void set_config(const Json& config) override;

  void set_active_ais_race_folder(const std::string& name) override;
  void update_map() override;
  void refresh_ais_positions_and_recorded() override;
  std::vector<std::string> get_selected_ais_entries() const override;
  std::vector<std::string> get_selected_recorded_entries() const override;
  AISInventoryInterface* get_ais_inventory() const override { return inventory_.get(); }
  // A data folder change: the new folder's inventory and races.
  void set_services(const ServiceSet& services) override;

  // The tab's operations, for its controls and the tests.
  void toggle_ais_list_mode();
  void update_ais_list();
  void sync_recorded_list();
  void update_info_text();
  void update_ais_table();
  // The check box of this row of the known list was flipped by the crew.
  void on_ais_list_item_changed(int row);
  // A click on this row of the known list (not on its check box).
  void on_ais_list_item_clicked(int row);
  void add_ais();
  void edit_ais();
  void remove_ais();
  void select_ais_from_dropdown();
  // The race folder read (empty: the AIS data folder itself).
  std::string resolve_race_name() const;
  // position_boats of the resolved race; empty without a data folder.
  std::string position_boats_path() const;

  const std::string& list_mode() const { return list_mode_; }
  const std::vector<std::string>& selected_ais_ids() const { return selected_ais_ids_; }
  const std::string& active_race_folder() const { return active_race_folder_; }
  const std::string& tiles_base_dir() const { return tiles_base_dir_; }
  QListView* known_list() const { return known_list_; }
  LazyListModel* known_model() const { return known_model_; }
  QListWidget* recorded_list() const { return recorded_list_; }
  QComboBox* ais_combo() const { return ais_combo_; }
  QPushButton* mode_button() const { return mode_button_; }
  QGroupBox* positions_group() const { return positions_group_; }
  AISPositionsTableWidget* positions_table() const { return positions_table_; }
  QLabel* info_label() const { return info_label_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The record an edit or removal acts on: the first selected item of the known list, else the
  // drop-down's; empty with neither.
  std::string target_id() const;
  bool require_inventory();
  void add_mmsi_from_around_us(const QString& mmsi);
  void ensure_tiles_dir();
  // Shows (and logs) what the inventory could not read of its file.
  void show_load_problems();
  // The lists, panel and table of the inventory, with what it could not read; once it is in,
  // when it is still being read.
  void show_inventory();
  // Empties the lists, says the inventory is being read, and looks again in a moment.
  void wait_for_inventory();
  // The steps of setup_ui, in order.
  void apply_style_sheet(QWidget* root);
  QGroupBox* build_recorded_group(QWidget* root);
  QGroupBox* build_known_group(QWidget* root);
  QGroupBox* build_select_group(QWidget* root);
  QGroupBox* build_positions_group(QWidget* root);
  QLabel* build_info_label(QWidget* root);

  std::shared_ptr<PathManagerInterface> paths_;
  std::shared_ptr<AISInventoryInterface> inventory_;
  std::string list_mode_ = "inventory";
  std::vector<std::string> selected_ais_ids_;
  std::string active_race_folder_;
  std::string tiles_base_dir_;
  // The row and its check state when the mouse went down: a click on the check box itself has
  // already toggled it by the time the click arrives. Taken from the list's viewport before the
  // list sees the press: a press on the check box is the delegate's, and the list then emits no
  // pressed().
  int pressed_row_ = -1;
  bool pressed_checked_ = false;

  QListWidget* recorded_list_ = nullptr;
  QListView* known_list_ = nullptr;
  LazyListModel* known_model_ = nullptr;
  LazyListModel* combo_model_ = nullptr;
  QPushButton* mode_button_ = nullptr;
  QComboBox* ais_combo_ = nullptr;
  QGroupBox* positions_group_ = nullptr;
  AISPositionsTableWidget* positions_table_ = nullptr;
  QLabel* info_label_ = nullptr;
  LoadProblemsLabel* load_problems_ = nullptr;
  QTimer* load_timer_ = nullptr;  // runs while the inventory is being read
};

}  // namespace skv::ui
