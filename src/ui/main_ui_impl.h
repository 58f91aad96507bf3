#pragma once
// Main window: menu bar, one tab widget holding every tab of the pack profile, status bar.
// It owns its own path manager and the long-lived services, builds the tabs and wires their
// events. GUI thread only.

#include <QLabel>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QStatusBar>
#include <QTabWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPushButton>

#include "config/path_manager_interface.h"
#include "recording/live_channel.h"
#include "ui/callback_table.h"
#include "ui/events.h"
#include "ui/main_ui_interface.h"

namespace spdlog {
class logger;
}

#include "services/app_services.h"

namespace skv {
class SailConfigurationManagerInterface;
class PolarManagerInterface;
}

namespace skv::ui {

class AISManagerUIImpl;
class ConnectionUIImpl;
class PolarManagerUIImpl;
class SailManagerUIImpl;
class BallastManagerUIImpl;
class ParametersUIImpl;
class RaceCleanupUIImpl;
class NavigationUIImpl;
class BaseUIComponent;
class DeckDisplay;

// "pack1", "pack2" or "pack3"; anything else (after lower-casing) is "pack3".
std::string normalise_pack_profile(const std::string& name);
// Page titles of a profile, in tab order.
std::vector<std::string> page_titles_for_profile(const std::string& profile);

class MainUIImpl : public QObject, public MainUIInterface {
  Q_OBJECT
 public:
  // pack: the profile asked for; empty means SKV_PACK, else "pack3". Throws what the path
  // manager throws (missing or unreadable config.json, data folder that cannot be created).
  MainUIImpl(const std::string& config_file_path, const std::optional<std::string>& pack);
  ~MainUIImpl() override;

  void setup_ui() override;
  void show() override;
  void close() override;
  void switch_to_tab(const std::string& tab_name) override;
  Json get_config() const override;
  void set_config(const Json& config) override;
  void save_config() override;
  void load_config() override;

  const std::string& pack_profile() const { return pack_profile_; }
  const std::string& data_dir() const { return data_dir_; }
  PathManagerInterface& path_manager() { return services_->path_manager(); }
  // The current services (replaced by a data folder change).
  const std::shared_ptr<AppServices>& services() const { return services_; }
  QMainWindow* main_window() const { return main_window_; }
  QTabWidget* tab_widget() const { return tab_widget_; }
  QStatusBar* status_bar() const { return status_bar_; }
  // Titles of the pages actually present, in order.
  std::vector<std::string> page_titles() const;

  // Dot, text and button of the data-saving corner follow the switch.
  void update_data_saving_indicator(bool enabled);
  void toggle_data_saving();
  // Event handlers of the wiring.
  void on_data_received(const events::DataReceived& e);

  // The long-lived services and the tabs (null when absent from the profile).
  SailConfigurationManagerInterface* sail_config_manager() const { return services_->sail_config_manager().get(); }
  PolarManagerInterface* polar_manager() const { return services_->polar_manager().get(); }
  // Every decoded record of every recording session of the window.
  const std::shared_ptr<LiveChannel>& live_channel() const { return live_; }
  // Hands the current services to all the tabs (at start-up and after a data folder change).
  void apply_services();
  // The tabs present, in creation order.
  std::vector<BaseUIComponent*> tabs() const;
  ConnectionUIImpl* connection_ui() const { return connection_ui_.get(); }
  PolarManagerUIImpl* polar_manager_ui() const { return polar_manager_ui_.get(); }
  SailManagerUIImpl* sail_manager_ui() const { return sail_manager_ui_.get(); }
  BallastManagerUIImpl* ballast_manager_ui() const { return ballast_manager_ui_.get(); }
  // After each finished maneuver (the Sail Manager tab's maneuver_ended): the status line and a
  // refresh of the Polar Manager tab.
  void on_maneuver_ended(const std::vector<std::string>& active_sail_ids);
  ParametersUIImpl* parameters_ui() const { return parameters_ui_.get(); }
  RaceCleanupUIImpl* race_cleanup_ui() const { return race_cleanup_ui_.get(); }
  // Index of the Manage Races page.
  int delete_race_tab_index() const { return delete_race_tab_index_; }
  // The current page changed: the Manage Races page lists the races again each time it is shown.
  void on_tab_changed(int index);
  // Polar Manager filters: the Navigation tab and the status line.
  void on_polar_filters_changed(const Json& config);
  NavigationUIImpl* navigation_ui() const { return navigation_ui_.get(); }
  AISManagerUIImpl* ais_manager_ui() const { return ais_manager_ui_.get(); }
  // The deck display (served when display.web names an address).
  DeckDisplay* deck_display() const { return deck_display_.get(); }
  // Serves the deck display as the configuration now says; the status line tells where.
  void apply_deck_display();
  QLabel* data_saving_dot() const { return saving_dot_; }
  QLabel* data_saving_text() const { return saving_text_; }
  QPushButton* data_saving_button() const { return saving_button_; }

 private:
  void create_menus();
  void build_data_saving_corner();
  void setup_tab_widget();
  void connect_component_signals();
  void show_about();

  std::string config_file_path_;
  std::string pack_profile_;
  // One live channel for the window's lifetime: listeners subscribe once, whatever session or
  // data folder records.
  std::shared_ptr<LiveChannel> live_ = std::make_shared<LiveChannel>();
  std::shared_ptr<AppServices> services_;
  std::string data_dir_;
  QPointer<QMainWindow> main_window_;
  QTabWidget* tab_widget_ = nullptr;
  QStatusBar* status_bar_ = nullptr;
  std::shared_ptr<spdlog::logger> logger_;

  QLabel* saving_dot_ = nullptr;
  QLabel* saving_text_ = nullptr;
  QPushButton* saving_button_ = nullptr;

  // In creation order; destroyed in reverse (each tab outlives the tabs it was handed to).
  std::unique_ptr<PolarManagerUIImpl> polar_manager_ui_;
  std::unique_ptr<SailManagerUIImpl> sail_manager_ui_;
  std::unique_ptr<AISManagerUIImpl> ais_manager_ui_;
  std::unique_ptr<ConnectionUIImpl> connection_ui_;
  std::unique_ptr<NavigationUIImpl> navigation_ui_;
  std::unique_ptr<BallastManagerUIImpl> ballast_manager_ui_;
  std::unique_ptr<ParametersUIImpl> parameters_ui_;
  std::unique_ptr<RaceCleanupUIImpl> race_cleanup_ui_;
  std::unique_ptr<DeckDisplay> deck_display_;  // after the tabs: it reads the Navigation tab
  int delete_race_tab_index_ = -1;
  // Services replaced by a data folder change: tabs that are not handed the new ones (the
  // Part's wiring leaves some on the old folder) still hold references into them.
  std::vector<std::shared_ptr<AppServices>> retired_;
  std::uint64_t undecoded_texts_ = 0;
};

}  // namespace skv::ui
