#pragma once
// The Parameters tab. The MMSI, boat name and default servers are stored through the path
// manager; the real-time grid is written into config.json of the data folder by the layout
// writer. A failed write of config.json is reported in a box and never leaves the tab: the
// other inputs of the same Save are still tried. GUI thread only.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "services/realtime_layout.h"
#include "ui/base_ui_component.h"
#include "ui/tabs/parameters_ui_interface.h"

namespace skv {
class PathManagerInterface;
}

namespace skv::ui {

class ParametersUIImpl : public BaseUIComponent, public ParametersUIInterface {
  Q_OBJECT
 public:
  // services.paths may be null: the fields then show the built-in defaults and saving reports
  // that there is nowhere to save.
  ParametersUIImpl(QWidget* parent, const ServiceSet& services);

  void setup_ui() override;
  void update_ui() override;
  Json get_config() const override;
  void set_config(const Json& config) override;

  bool save_mmsi() override;
  bool save_nom_bateau() override;
  void save_all() override;
  void set_realtime_layout_visible(bool visible) override;
  // A data folder change: the fields show the new configuration.
  void set_services(const ServiceSet& services) override;

  // The duplicate check of the layout editor: shows or hides the warning line and the red
  // borders; the duplicated keys.
  std::set<std::string> validate_layout_duplicates();
  void reset_layout_to_default();
  void save_layout();
  // The 12 selections as a grid (a cell without a key counts as "empty").
  RealtimeLayout current_layout() const;

  // Where the layout is written: the program's config.json (empty without a path manager).
  std::string layout_config_path() const;

  QLineEdit* mmsi_input() const { return mmsi_input_; }
  QLineEdit* boat_name_input() const { return boat_name_input_; }
  QLineEdit* server_input() const { return server_input_; }
  QLineEdit* server_ais_input() const { return server_ais_input_; }
  QComboBox* layout_cell(int row, int column) const { return cells_[static_cast<std::size_t>(row * kLayoutColumns + column)]; }
  QLabel* layout_warning() const { return layout_warning_; }
  QScrollArea* layout_section() const { return layout_section_; }
  QCheckBox* deck_switch() const { return deck_switch_; }
  QLineEdit* deck_address_input() const { return deck_address_input_; }
  // Writes display.web (or removes it when the switch is off) and raises deck_display_saved.
  bool save_deck_display();

 private:
  // Runs a store through the path manager; a failure shows "Save failed" with its text.
  bool store(const std::function<void()>& action);
  bool save_server(QLineEdit* field, bool ais);
  void load_identity();
  QGroupBox* build_deck_group(QWidget* root);
  void load_deck_display();
  void load_servers();
  void select_layout(const RealtimeLayout& layout);

  std::shared_ptr<PathManagerInterface> path_manager_;

  QLineEdit* mmsi_input_ = nullptr;
  QLineEdit* boat_name_input_ = nullptr;
  QLineEdit* server_input_ = nullptr;
  QLineEdit* server_ais_input_ = nullptr;
  QCheckBox* deck_switch_ = nullptr;
  QLineEdit* deck_address_input_ = nullptr;
  QPushButton* deck_save_button_ = nullptr;
  QPushButton* save_button_ = nullptr;
  QScrollArea* layout_section_ = nullptr;
  std::array<QComboBox*, kLayoutRows * kLayoutColumns> cells_{};
  QLabel* layout_warning_ = nullptr;
  QPushButton* reset_layout_button_ = nullptr;
  QPushButton* save_layout_button_ = nullptr;
};

}  // namespace skv::ui
