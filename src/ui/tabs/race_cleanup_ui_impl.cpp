/*
 * Runs the Manage Races tab. Each refresh bumps a generation counter and lists the races on a
 * worker thread, which posts the list back to the GUI thread. A result from an older refresh is
 * not shown; it starts a new listing instead. The shown list keeps each race's raw name as item
 * data and its time window in race_ranges_, so selection, export and deletion all find the race by
 * that raw name. Export and deletion go through the RaceCleanup service and report the outcome in
 * message boxes. Deletion is refused for a race in use, asks for confirmation, and lists the races
 * again afterwards.
 */
#include "ui/tabs/race_cleanup_ui_impl.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidgetItem>
#include <QMetaObject>
#include <QThread>
#include <QVBoxLayout>

#include <spdlog/logger.h>

#include "config/path_manager_interface.h"
#include "ui/display_text.h"
#include "ui/message_box.h"
#include "ui/qt_text.h"
#include "ui/theme.h"

namespace skv::ui {
namespace {

constexpr const char* kLogger = "ui.implementations.race_cleanup_ui_impl";


}  // namespace

// An absent path manager gives an empty data folder. setup_ui runs here, so every widget pointer
// is set before any other method, but nothing is listed until refresh_race_list.
RaceCleanupUIImpl::RaceCleanupUIImpl(QWidget* parent, const ServiceSet& services, ActiveRace active_race)
    : BaseUIComponent(parent, services.paths ? services.paths->get_data_dir() : std::string(), kLogger),
      cleanup_(services.race_cleanup),
      active_race_(std::move(active_race)) {
  setup_ui();
}

// The join is required: the worker captures this, and destroying a std::thread that is still
// joinable calls std::terminate.
RaceCleanupUIImpl::~RaceCleanupUIImpl() {
  // Its result, posted to this object, is dropped with the object.
  if (lister_.joinable()) lister_.join();
}

// The folder and the service are replaced before the new listing, so it reads the new folder. A
// listing of the old folder still running becomes stale through the generation bump, and its
// result is not shown.
void RaceCleanupUIImpl::set_services(const ServiceSet& services) {
  set_data_dir(services.paths ? services.paths->get_data_dir() : std::string());
  cleanup_ = services.race_cleanup;
  refresh_race_list();
}

void RaceCleanupUIImpl::setup_ui() {
  QWidget* root = get_widget();
  auto* layout = new QVBoxLayout(root);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(10);

  auto* title = new QLabel("Manage Races", root);
  theme::style(title, theme::title(theme::kCyan, 20, 15));
  layout->addWidget(title);

  auto* group = new QGroupBox("Select a race to export or delete", root);
  theme::style(group, theme::group_box(theme::kCyan, "QGroupBox", "rgba(0, 229, 255, 0.03)"));
  auto* inner = new QVBoxLayout(group);

  race_list_ = new QListWidget(group);
  race_list_->setObjectName("race_list");
  theme::style(race_list_, theme::list() + theme::scroll_bar());
  inner->addWidget(race_list_);

  info_label_ = new QLabel("Select a race to inspect its time window and delete.", group);
  info_label_->setObjectName("race_info");
  info_label_->setTextFormat(Qt::PlainText);  // race names come from the disk
  info_label_->setWordWrap(true);
  theme::style(info_label_, QString("color: %1;").arg(theme::kMutedText));
  inner->addWidget(info_label_);

  auto* row = new QHBoxLayout();
  row->setSpacing(10);
  row->addStretch();
  export_button_ = new QPushButton("Export Selected Race (.txt)", group);
  export_button_->setObjectName("export_button");
  theme::style(export_button_,
      theme::button("#1976d2", "#1565c0", "#0d47a1", "QPushButton", "font-size: 14px; padding: 10px;"));
  delete_button_ = new QPushButton("Delete Selected Race", group);
  delete_button_->setObjectName("delete_button");
  theme::style(delete_button_,
      theme::button("#b71c1c", "#d32f2f", "#9a0007", "QPushButton", "font-size: 14px; padding: 10px;"));
  export_button_->setEnabled(false);
  delete_button_->setEnabled(false);
  row->addWidget(export_button_);
  row->addWidget(delete_button_);
  inner->addLayout(row);

  layout->addWidget(group);
  layout->addStretch();

  QObject::connect(race_list_, &QListWidget::itemSelectionChanged, this, [this] { on_race_selected(); });
  QObject::connect(export_button_, &QPushButton::clicked, this, [this] { on_export_clicked(); });
  QObject::connect(delete_button_, &QPushButton::clicked, this, [this] { on_delete_clicked(); });
}

void RaceCleanupUIImpl::refresh_race_list() {
  // Bumping first marks any listing under way as stale: its result reaches show_races with an
  // older generation and starts another listing rather than being shown.
  ++generation_;
  race_list_->clear();
  race_ranges_.clear();
  auto* loading = new QListWidgetItem("Loading races…");
  loading->setFlags(Qt::NoItemFlags);  // nothing to select until the races are there
  race_list_->addItem(loading);
  if (!listing_) start_listing();  // else the running one lists again when it ends
}

void RaceCleanupUIImpl::start_listing() {
  // Set before the worker starts, so a refresh arriving meanwhile only bumps the generation and
  // does not start a second thread.
  listing_ = true;
  if (lister_.joinable()) lister_.join();  // ended: it posted its result
  // The worker copies the generation, the service pointer and the logger, so a later set_services
  // or refresh does not change what this run reads. It touches this only through the queued call
  // below.
  lister_ = std::thread([this, generation = generation_, cleanup = cleanup_, log = logger()] {
    std::vector<RaceEntry> races;
    // A throwing listing is logged and reported as an empty list, so the tab still leaves its
    // loading state.
    try {
      if (cleanup) races = cleanup->list_races();
    } catch (const std::exception& e) {
      log->warn("Cannot list the races: {}", e.what());
    }
    // Queued to this object, so show_races runs on the GUI thread.
    QMetaObject::invokeMethod(
        this, [this, generation, races = std::move(races)]() mutable { show_races(generation, std::move(races)); },
        Qt::QueuedConnection);
  });
}

void RaceCleanupUIImpl::show_races(unsigned generation, std::vector<RaceEntry> races) {
  listing_ = false;
  if (generation != generation_) {  // a refresh came since (maybe another data folder)
    // For example, two refreshes during the first listing raise the generation from 1 to 3. The
    // worker's result, tagged 1, is discarded, and the new run carries 3.
    start_listing();
    return;
  }
  // Only a current result replaces the loading placeholder and the previous windows.
  race_list_->clear();
  race_ranges_.clear();
  for (RaceEntry& race : races) {
    // Shown one line and without direction controls; the folder's own bytes pick the race.
    auto* item = new QListWidgetItem(display_text(race.name));
    item->setData(Qt::UserRole, QByteArray::fromStdString(race.name));
    race_list_->addItem(item);
    // Keyed by the raw name; a repeated name keeps the last window listed.
    race_ranges_[race.name] = race.window;
  }
}

// Returns true at once when no listing runs. Otherwise it pumps events in slices of at most 10 ms
// so the queued show_races can run, and sleeps 1 ms between slices while the worker is busy. A
// stale result starts another listing, and the loop keeps waiting within the same timeout.
bool RaceCleanupUIImpl::wait_until_listed(int timeout_ms) {
  QElapsedTimer timer;
  timer.start();
  while (listing_ && timer.elapsed() < timeout_ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (listing_) QThread::msleep(1);
  }
  return !listing_;
}

std::optional<std::string> RaceCleanupUIImpl::selected_race() const {
  const auto items = race_list_->selectedItems();
  if (items.isEmpty()) return std::nullopt;
  // Returns the raw name from the item data, not the displayed text, so it matches the keys of
  // race_ranges_ and is the name passed to RaceCleanup.
  return items.first()->data(Qt::UserRole).toByteArray().toStdString();
}

void RaceCleanupUIImpl::on_race_selected() {
  const auto race = selected_race();
  export_button_->setEnabled(race.has_value());
  delete_button_->setEnabled(race.has_value());
  if (!race) {
    info_label_->setText("Select a race to inspect its time window, export logs, or delete.");
    return;
  }
  const auto it = race_ranges_.find(*race);
  // A race missing from the map, or with an unknown window, can still be exported and deleted;
  // only the window text is replaced.
  if (it == race_ranges_.end() || !it->second) {
    info_label_->setText(QString("Race '%1': unable to determine time window from boat data. You can still try to export "
                                 "matching NMEA logs by name.")
                             .arg(display_text(*race)));
    return;
  }
  const RaceWindow& w = *it->second;
  info_label_->setText(QString("Race '%1' time window:\n- Start: %2\n- End:   %3\n\nActions:\n"
                               "- Export: copies the NMEA .txt log for this race from nmea_logs to a folder you choose.\n"
                               "- Delete: removes data and logs inside this race window.")
                           .arg(display_text(*race), q(format_race_instant(w.start)), q(format_race_instant(w.end))));
}

void RaceCleanupUIImpl::on_export_clicked() {
  const auto race = selected_race();
  // Without a selection or a service, the click does nothing.
  if (!race || !cleanup_) return;
  const auto dest = choose_directory(get_widget(), "Select destination folder for export", QString());
  // A cancelled dialog or an empty path ends the export without a message.
  if (!dest || dest->isEmpty()) return;
  try {
    const RaceLogExport result = cleanup_->export_logs(*race, dest->toStdString());
    // An empty copied list is shown as information, not as an error, and names the logs folder
    // that was searched.
    if (result.copied.empty()) {
      show_information(get_widget(), "No Logs Found",
                       QString("No NMEA .txt logs were found in '%1' with name matching the race '%2'.")
                           .arg(q(result.logs_dir), display_text(*race)));
      return;
    }
    QString text = QString("Copied %1 file(s) to:").arg(result.copied.size());
    for (const std::string& path : result.copied) text += "\n" + q(path);
    show_information(get_widget(), "Export Complete", text);
  } catch (const std::exception& e) {
    show_critical(get_widget(), "Export Error", QString("An error occurred during export: ") + QString::fromUtf8(e.what()));
  }
}

// Returns "" when no callback is set or when it throws (the throw is logged). In both cases the
// first in-use check in on_delete_clicked refuses nothing.
std::string RaceCleanupUIImpl::active_race() const {
  if (!active_race_) return {};
  try {
    return active_race_();
  } catch (const std::exception& e) {
    logger()->warn("Cannot tell which race is being recorded: {}", e.what());
  }
  return {};
}

void RaceCleanupUIImpl::on_delete_clicked() {
  const auto race = selected_race();
  if (!race || !cleanup_) return;
  // The recorder would recreate the folders and keep writing into files being removed.
  if (const std::string recording = active_race(); !recording.empty() && recording == *race) {
    show_warning(get_widget(), "Race In Use",
                 QString("Race '%1' is being recorded. Disconnect on the Connection tab first, then delete it.")
                     .arg(display_text(*race)));
    return;
  }
  // Any other live recording of the race (another program, or this one under an earlier name
  // whose raw logs are still open) is refused before the question.
  if (const auto use = cleanup_->race_in_use(*race)) {
    // A reported pid equal to this process chooses the advice to disconnect here; any other pid
    // asks the user to stop the other recording.
    const bool here = use->pid == static_cast<long>(QCoreApplication::applicationPid());
    show_warning(get_widget(), "Race In Use",
                 QString("Race '%1' is in use by %2 (pid %3): %4. %5")
                     .arg(q(*race), here ? "this program" : "another program", QString::number(use->pid), q(use->what),
                          here ? "Disconnect on the Connection tab first, then delete it."
                               : "Stop that recording first, then delete it."));
    return;
  }
  const QString question =
      QString("Are you sure you want to delete race '%1' and all associated data?\n\nThis will:\n"
              "- Remove subfolders in data_ais and data_boat for this race,\n"
              "- Remove rows in data_maneuver and sail_state within the race time window,\n"
              "- Delete raw NMEA .txt logs that fall within the race time window.\n\n"
              "This action cannot be undone.")
          .arg(display_text(*race));
  // Declining the question leaves everything as it was.
  if (!ask_question(get_widget(), "Confirm Race Deletion", question)) return;
  export_button_->setEnabled(false);
  try {
    const auto it = race_ranges_.find(*race);
    // A race not in the last listing is passed with no window, the same as a race whose window was
    // unknown.
    cleanup_->delete_race(*race, it == race_ranges_.end() ? std::nullopt : it->second);
  } catch (const std::exception& e) {
    show_critical(get_widget(), "Deletion Error", QString("An error occurred: ") + QString::fromUtf8(e.what()));
    return;
  }
  show_information(get_widget(), "Race Deleted", QString("Race '%1' was deleted successfully.").arg(display_text(*race)));
  // Listing again drops the deleted race from the list and from race_ranges_.
  refresh_race_list();
}

}  // namespace skv::ui
