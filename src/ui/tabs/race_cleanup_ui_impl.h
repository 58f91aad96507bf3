#pragma once
// The Manage Races tab. The disk work is RaceCleanup's (services/race_cleanup.h); this tab holds
// the list, the windows of the last refresh, the selection texts and the boxes. GUI thread only.

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "services/race_cleanup.h"
#include "ui/base_ui_component.h"
#include "ui/tabs/race_cleanup_ui_interface.h"

namespace skv::ui {

class RaceCleanupUIImpl : public BaseUIComponent, public RaceCleanupUIInterface {
  Q_OBJECT
 public:
  // The name of the race being recorded now, or "" when nothing is recorded.
  using ActiveRace = std::function<std::string()>;

  // services.race_cleanup may be null (an empty list). active_race may be empty (nothing is
  // refused).
  RaceCleanupUIImpl(QWidget* parent, const ServiceSet& services, ActiveRace active_race = {});

  void setup_ui() override;
  void refresh_race_list() override;
  void set_active_race(ActiveRace active_race) { active_race_ = std::move(active_race); }
  // A data folder change: the new folder's races.
  void set_services(const ServiceSet& services) override;

  void on_race_selected();
  void on_export_clicked();
  void on_delete_clicked();

  // The window of each race at the last refresh (nothing: unknown).
  const std::map<std::string, std::optional<RaceWindow>>& race_ranges() const { return race_ranges_; }
  QListWidget* race_list() const { return race_list_; }
  QLabel* info_label() const { return info_label_; }
  QPushButton* export_button() const { return export_button_; }
  QPushButton* delete_button() const { return delete_button_; }
  // Null without services.
  RaceCleanup* cleanup() { return cleanup_.get(); }

 private:
  std::optional<std::string> selected_race() const;
  std::string active_race() const;

  std::shared_ptr<RaceCleanup> cleanup_;
  ActiveRace active_race_;
  std::map<std::string, std::optional<RaceWindow>> race_ranges_;

  QListWidget* race_list_ = nullptr;
  QLabel* info_label_ = nullptr;
  QPushButton* export_button_ = nullptr;
  QPushButton* delete_button_ = nullptr;
};

}  // namespace skv::ui
