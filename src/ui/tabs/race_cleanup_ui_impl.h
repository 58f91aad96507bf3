#pragma once
// The Manage Races tab. The disk work is RaceCleanup's (services/race_cleanup.h); this tab holds
// the list, the windows of the last refresh, the selection texts and the boxes. GUI thread only,
// except the listing: reading every race's window takes long with many races, so a refresh lists
// on a worker thread of the tab's own (the list says "Loading races…" meanwhile, nothing can be
// selected) and shows the result on the GUI thread. The RaceCleanup is used by the worker only
// while a listing runs, and by the GUI thread only once it has ended (a selection needs a list).

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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
  // The list stays empty until the first refresh (the main window refreshes when the page is
  // shown), so building the tab reads nothing.
  RaceCleanupUIImpl(QWidget* parent, const ServiceSet& services, ActiveRace active_race = {});
  ~RaceCleanupUIImpl() override;  // waits for a listing under way

  void setup_ui() override;
  // Lists the races again off the GUI thread; the last refresh asked is the one shown.
  void refresh_race_list() override;
  bool is_listing() const { return listing_; }
  // Processes events until the list is shown or timeout_ms pass; true when it is shown. For
  // callers that need the list at once (scripts, tests).
  bool wait_until_listed(int timeout_ms = 10000);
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
  void start_listing();
  void show_races(unsigned generation, std::vector<RaceEntry> races);

  std::shared_ptr<RaceCleanup> cleanup_;
  ActiveRace active_race_;
  std::map<std::string, std::optional<RaceWindow>> race_ranges_;
  std::thread lister_;       // the listing worker; joined before the next one and on destruction
  bool listing_ = false;     // a worker runs
  unsigned generation_ = 0;  // refreshes asked; a result of an older one is listed again

  QListWidget* race_list_ = nullptr;
  QLabel* info_label_ = nullptr;
  QPushButton* export_button_ = nullptr;
  QPushButton* delete_button_ = nullptr;
};

}  // namespace skv::ui
