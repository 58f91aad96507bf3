#pragma once
// Main window: menu bar, one tab widget holding every tab of the pack profile, status bar.
// It owns its own path manager and the long-lived services, builds the tabs and wires their
// events. GUI thread only.

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QStatusBar>
#include <QTabWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/path_manager_impl.h"
#include "ui/main_ui_interface.h"

namespace spdlog {
class logger;
}

namespace skv::ui {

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
  PathManagerImpl& path_manager() { return *path_manager_; }
  QMainWindow* main_window() const { return main_window_; }
  QTabWidget* tab_widget() const { return tab_widget_; }
  QStatusBar* status_bar() const { return status_bar_; }
  // Titles of the pages actually present, in order.
  std::vector<std::string> page_titles() const;

 private:
  void create_menus();
  void setup_tab_widget();
  void show_about();

  std::string config_file_path_;
  std::string pack_profile_;
  std::unique_ptr<PathManagerImpl> path_manager_;
  std::string data_dir_;
  QPointer<QMainWindow> main_window_;
  QTabWidget* tab_widget_ = nullptr;
  QStatusBar* status_bar_ = nullptr;
  std::shared_ptr<spdlog::logger> logger_;
};

}  // namespace skv::ui
