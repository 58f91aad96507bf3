/*
 * The AIS management tab: a recorded-boats list, a known-boats list and an edit/remove combo on
 * the left, a positions table on the right. The known list shows either the inventory, newest
 * first with check boxes, or the MMSIs heard in the race's position file. Ids checked in inventory
 * mode are kept in selected_ais_ids_, which fills the recorded list, whose ids in turn choose the
 * table's rows. While the inventory is still being read every view is emptied and a timer polls
 * until it is in. Add, edit and remove run a dialog, refresh the tab and raise an event.
 */
#include "ui/tabs/ais_manager_ui_impl.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QTimer>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "ais/ais_impl.h"
#include "ais/ais_positions_reader.h"
#include "config/path_manager_interface.h"
#include "core/local_time.h"
#include "core/logging_setup.h"
#include "storage/parquet_boat_data_storage_impl.h"
#include "ui/qt_text.h"
#include "ui/dialogs/ais_dialog.h"
#include "ui/display_text.h"
#include "ui/message_box.h"
#include "ui/theme.h"
#include "ui/widgets/load_problems_label.h"

namespace fs = std::filesystem;

namespace skv::ui {
namespace {

constexpr const char* kLogger = "ui.implementations.ais_manager_ui_impl";
constexpr const char* kInventoryMode = "inventory";
constexpr const char* kAroundUsMode = "around_us";
// Recorded-list items keep their record id under this role, and the combo's current id is read
// back under it.
constexpr int kIdRole = Qt::UserRole;
// How often a tab whose inventory is still being read looks whether it is in.
constexpr int kLoadPollMs = 50;

// A row longer than the list is wide (a long name with its freshness, in a narrow window) wraps
// onto more lines instead of hiding behind a sideways scroll.
void wrap_rows(QListView* list) {
  list->setWordWrap(true);
  // Adjust lays the rows out again whenever the view is resized, so a row rewraps as the width
  // changes.
  list->setResizeMode(QListView::Adjust);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// A row's text: the vessel name followed by its MMSI in brackets.
QString entry_text(const AISInterface& record) {
  return display_text(record.vessel_name() + " (" + mmsi_text(record.mmsi()) + ")");
}


// The ids of the inventory's records newest first by their add_date text; records without one
// last; ties keep inventory order. Each date is looked up once, and its start is copied beside
// the record: comparing in place would fetch two records' metadata from all over memory at each
// of the millions of comparisons a large inventory takes.
std::vector<std::string> ids_by_add_date(const std::vector<AISInterface*>& records) {
  // The first 24 bytes of each date sit in the key itself, so most comparisons are one memcmp of
  // local bytes; only dates that agree over all 24 fall back to the full strings in the metadata.
  struct Key {
    std::array<char, 24> head{};  // the date's first bytes, zero-padded: byte order as the text's
    const std::string* date = nullptr;  // in the record's metadata; null without one
    const AISInterface* record = nullptr;
  };
  std::vector<Key> keys(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    Key& k = keys[i];
    k.record = records[i];
    const Json& m = k.record->metadata();
    // A record whose metadata is not an object, or lacks a text add_date, keeps a null date and
    // sorts last.
    if (!m.is_object()) continue;
    const auto it = m.find("add_date");
    if (it == m.end() || !it->is_string()) continue;
    k.date = &it->get_ref<const std::string&>();
    // copy writes at most 24 bytes and no terminator; a shorter date leaves the rest of head zero,
    // so "AB" sorts after "ABC" because the zero byte is lower than C.
    k.date->copy(k.head.data(), k.head.size());
  }
  // Descending byte order puts the greatest text first. A dated key goes before an undated one,
  // and two undated keys compare equal, so stable_sort keeps their inventory order.
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.date && b.date) {
      const int c = std::memcmp(a.head.data(), b.head.data(), a.head.size());
      return c != 0 ? c > 0 : *a.date > *b.date;
    }
    return a.date != nullptr && b.date == nullptr;
  });
  std::vector<std::string> ids;
  ids.reserve(keys.size());
  for (const Key& k : keys) ids.push_back(k.record->id());
  return ids;
}

}  // namespace

AISManagerUIImpl::AISManagerUIImpl(QWidget* parent, const ServiceSet& services)
    : BaseUIComponent(parent, services.paths ? services.paths->get_data_dir() : std::string(), kLogger),
      paths_(services.paths),
      inventory_(services.ais_inventory) {
  // Without a path manager the data folder is empty. setup_ui runs before the timer is made and
  // both before show_inventory, since waiting for the inventory empties the widgets and starts the
  // timer.
  ensure_tiles_dir();
  setup_ui();
  load_timer_ = new QTimer(this);
  load_timer_->setInterval(kLoadPollMs);
  // Every 50 ms the timer looks at the inventory; once there is none or it is loaded, it stops and
  // fills the tab. While loading goes on it keeps ticking.
  connect(load_timer_, &QTimer::timeout, this, [this] {
    if (inventory_ && !inventory_->loaded()) return;
    load_timer_->stop();
    show_inventory();
  });
  show_inventory();
}

AISManagerUIImpl::~AISManagerUIImpl() = default;

// Swapping services points the tab at another folder's paths and inventory and refills it, or
// waits again when the new inventory is not read yet.
void AISManagerUIImpl::set_services(const ServiceSet& services) {
  set_data_dir(services.paths ? services.paths->get_data_dir() : std::string());
  paths_ = services.paths;
  inventory_ = services.ais_inventory;
  // The recorded race folder named by the last connection belongs to the old folder.
  active_race_folder_.clear();
  ensure_tiles_dir();
  show_inventory();
}

void AISManagerUIImpl::show_inventory() {
  // Only a loaded inventory, or none at all, lets the lists and the problems label fill.
  if (inventory_ && !inventory_->loaded()) {
    wait_for_inventory();
    return;
  }
  update_ui();
  show_load_problems();
}

void AISManagerUIImpl::wait_for_inventory() {
  // Nothing of another folder's inventory stays on show meanwhile.
  known_model_->clear();
  combo_model_->clear();
  fit_to_entries(ais_combo_);
  // Row numbers are about to change, so a press recorded on the old rows must not be matched by
  // the next click.
  pressed_row_ = -1;
  recorded_list_->clear();
  positions_table_->clear_rows();
  load_problems_->set_problems({}, {});
  info_label_->setText(QString::fromUtf8("Loading the AIS inventory…"));
  // Calling start on a running timer would restart its interval, so repeated waits leave it
  // running as it is.
  if (!load_timer_->isActive()) load_timer_->start();
}

void AISManagerUIImpl::show_load_problems() {
  // Problems are logged with the inventory file's path on each call, and the label receives the
  // same file and list.
  const std::vector<std::string> problems = inventory_ ? inventory_->load_problems() : std::vector<std::string>{};
  const std::string file = paths_ ? paths_->get_ais_inventory_file_path() : std::string();
  for (const std::string& p : problems) logger()->warn("AIS inventory {}: {}", file, p);
  load_problems_->set_problems(file, problems);
}

void AISManagerUIImpl::ensure_tiles_dir() {
  // Without paths there is no tiles folder to make. A folder that cannot be created is logged,
  // leaving tiles_base_dir_ as it was.
  if (!paths_) return;
  try {
    const fs::path tiles = paths_->get_map_tiles_dir();
    fs::create_directories(tiles);
    tiles_base_dir_ = tiles.string();
  } catch (const std::exception& e) {
    logger()->warn("Could not ensure local tiles directory: {}", e.what());
  }
}

void AISManagerUIImpl::setup_ui() {
  QWidget* root = get_widget();
  apply_style_sheet(root);
  auto* layout = new QVBoxLayout(root);
  layout->setContentsMargins(6, 6, 6, 6);  // the positions' nine columns need the width at 1280 px
  auto* title = new QLabel("AIS Management", root);
  title->setObjectName("title_label");
  theme::style(title, theme::title(theme::kOrange));
  layout->addWidget(title);
  load_problems_ = new LoadProblemsLabel(root);
  layout->addWidget(load_problems_);

  auto* panels = new QHBoxLayout();
  auto* left = new QVBoxLayout();
  // The three left panels share the height 2:3:1, and the left column takes two fifths of the
  // width beside the table's three.
  left->addWidget(build_recorded_group(root), 2);
  left->addWidget(build_known_group(root), 3);
  left->addWidget(build_select_group(root), 1);
  auto* right = new QVBoxLayout();
  right->addWidget(build_positions_group(root));
  panels->addLayout(left, 2);
  panels->addLayout(right, 3);
  layout->addLayout(panels, 1);
  layout->addWidget(build_info_label(root));
}

void AISManagerUIImpl::apply_style_sheet(QWidget* root) {
  theme::style(root, QString("QWidget { background-color: %1; color: %2; }").arg(theme::kWindow, theme::kText) +
                         theme::group_box(theme::kOrange, "QGroupBox#recorded_group") +
                         theme::group_box(theme::kCyan, "QGroupBox#known_group") +
                         theme::group_box(theme::kOrange, "QGroupBox#select_group") +
                         theme::group_box(theme::kCyan, "QGroupBox#positions_group") + theme::list() +
                         theme::inputs() + theme::plain_button() + theme::scroll_bar() +
                         // Items get a background of their own so that the sheet draws them whole: left
                         // to the platform style, a padded item also shows the platform's tick beside
                         // the box.
                         "QListWidget::item, " + QString(theme::kModelListSelector) +
                         "::item { background-color: transparent; }" + theme::check_indicator("QListWidget") +
                         theme::check_indicator(theme::kModelListSelector) + theme::table());
}

QGroupBox* AISManagerUIImpl::build_recorded_group(QWidget* root) {
  auto* recorded_group = new QGroupBox("Recorded boats ready to display", root);
  recorded_group->setObjectName("recorded_group");
  auto* recorded_layout = new QVBoxLayout(recorded_group);
  recorded_list_ = new QListWidget(recorded_group);
  recorded_list_->setObjectName("recorded_list");
  recorded_list_->setAccessibleName("Recorded boats ready to display");
  recorded_list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  wrap_rows(recorded_list_);
  recorded_layout->addWidget(recorded_list_);
  // A click on a recorded boat is only logged; its presence in the list, not its selection,
  // decides what the table shows.
  connect(recorded_list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    logger()->debug("Recorded boat clicked: {}", item->data(kIdRole).toString().toStdString());
  });
  return recorded_group;
}

QGroupBox* AISManagerUIImpl::build_known_group(QWidget* root) {
  auto* known_group = new QGroupBox("Known boats", root);
  known_group->setObjectName("known_group");
  auto* known_layout = new QVBoxLayout(known_group);
  mode_button_ = new QPushButton("Switch to AIS Around Us", known_group);
  mode_button_->setObjectName("mode_button");
  known_layout->addWidget(mode_button_);
  known_list_ = new QListView(known_group);
  known_list_->setObjectName("known_list");
  known_list_->setAccessibleName("Known boats");
  // Both list models are children of the tab, not of their views.
  known_model_ = new LazyListModel(this);
  show_list(known_list_, known_model_);
  known_list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  wrap_rows(known_list_);
  known_layout->addWidget(known_list_);
  connect(mode_button_, &QPushButton::clicked, this, [this] { toggle_ais_list_mode(); });
  connect(known_model_, &LazyListModel::user_toggled, this, [this](int row) { on_ais_list_item_changed(row); });
  // The viewport filter records which row a press landed on and its check state then, so the click
  // handler can tell whether the view toggled the box.
  known_list_->viewport()->installEventFilter(this);
  connect(known_list_, &QListView::clicked, this, [this](const QModelIndex& index) {
    // A click on the check box itself has toggled it already: only a click elsewhere on the
    // row toggles it here.
    const bool toggled_by_view = index.row() == pressed_row_ && known_model_->flippable() &&
                                 known_model_->checked(index.row()) != pressed_checked_;
    // Example: a press on row 3 while unchecked, then a click that finds row 3 checked, was on the
    // box; the same click finding it still unchecked landed elsewhere on the row and toggles it
    // below. The press is forgotten either way.
    pressed_row_ = -1;
    if (!toggled_by_view) on_ais_list_item_clicked(index.row());
  });
  return known_group;
}

bool AISManagerUIImpl::eventFilter(QObject* watched, QEvent* event) {
  if (known_list_ && watched == known_list_->viewport() && event->type() == QEvent::MouseButtonPress) {
    // The press position is mapped to a row in viewport coordinates; a press between rows gives -1
    // and counts as unchecked.
    const QModelIndex at = known_list_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    pressed_row_ = at.isValid() ? at.row() : -1;
    pressed_checked_ = at.isValid() && known_model_->flippable() && known_model_->checked(at.row());
  }
  return BaseUIComponent::eventFilter(watched, event);
}

QGroupBox* AISManagerUIImpl::build_select_group(QWidget* root) {
  auto* select_group = new QGroupBox("Select AIS for Edit/Remove", root);
  select_group->setObjectName("select_group");
  auto* select_layout = new QVBoxLayout(select_group);
  auto* combo_row = new QHBoxLayout();
  ais_combo_ = new QComboBox(select_group);
  ais_combo_->setObjectName("ais_combo");
  combo_model_ = new LazyListModel(this);
  show_in(ais_combo_, combo_model_);
  ais_combo_->setAccessibleName("Select AIS for Edit/Remove");
  auto* select_button = new QPushButton("Select", select_group);
  select_button->setObjectName("select_button");
  combo_row->addWidget(ais_combo_, 1);
  combo_row->addWidget(select_button);
  select_layout->addLayout(combo_row);
  auto* button_row = new QHBoxLayout();
  auto* add_button = new QPushButton("Add", select_group);
  add_button->setObjectName("add_button");
  auto* edit_button = new QPushButton("Edit", select_group);
  edit_button->setObjectName("edit_button");
  auto* remove_button = new QPushButton("Remove", select_group);
  remove_button->setObjectName("remove_button");
  button_row->addWidget(add_button);
  button_row->addWidget(edit_button);
  button_row->addWidget(remove_button);
  select_layout->addLayout(button_row);
  connect(select_button, &QPushButton::clicked, this, [this] { select_ais_from_dropdown(); });
  connect(add_button, &QPushButton::clicked, this, [this] { add_ais(); });
  connect(edit_button, &QPushButton::clicked, this, [this] { edit_ais(); });
  connect(remove_button, &QPushButton::clicked, this, [this] { remove_ais(); });
  return select_group;
}

QGroupBox* AISManagerUIImpl::build_positions_group(QWidget* root) {
  positions_group_ = new QGroupBox("AIS Positions", root);
  positions_group_->setObjectName("positions_group");
  auto* positions_layout = new QVBoxLayout(positions_group_);
  // The table's columns take every pixel the group can spare at 1280 px.
  positions_layout->setContentsMargins(2, 4, 2, 4);
  positions_table_ = new AISPositionsTableWidget(positions_group_, false);
  // As high as a 1280x800 window leaves it under the title and above the information panel.
  positions_table_->setMinimumHeight(400);
  positions_layout->addWidget(positions_table_);
  auto* refresh_button = new QPushButton("Refresh", positions_group_);
  refresh_button->setObjectName("refresh_button");
  refresh_button->setToolTip("Refresh AIS positions table");
  positions_layout->addWidget(refresh_button);
  // Refresh reads the position file again, both for the recorded list's freshness and for the
  // table.
  connect(refresh_button, &QPushButton::clicked, this, [this] { refresh_ais_positions_and_recorded(); });
  return positions_group_;
}

QLabel* AISManagerUIImpl::build_info_label(QWidget* root) {
  info_label_ = new QLabel(root);
  info_label_->setObjectName("info_label");
  info_label_->setTextFormat(Qt::RichText);  // built from fixed pieces and counts only
  info_label_->setWordWrap(true);
  info_label_->setMaximumHeight(100);
  return info_label_;
}

void AISManagerUIImpl::update_ui() {
  // A large inventory is read off the GUI thread at start: the tab fills itself when it is in.
  if (inventory_ && !inventory_->loaded()) {
    wait_for_inventory();
    return;
  }
  // The list comes first: the information text counts the checks and recorded rows it leaves, and
  // the table shows the recorded list's ids.
  update_ais_list();
  update_info_text();
  update_ais_table();
}

// The configuration passed in is not read; a new one only refreshes the tab.
void AISManagerUIImpl::set_config(const Json&) { update_ui(); }

// ---- Reading the race ------------------------------------------------------------------------

std::string AISManagerUIImpl::resolve_race_name() const {
  if (!paths_) return {};
  try {
    // A folder named by another tab through set_active_ais_race_folder wins over the latest race
    // the path manager reports.
    std::string name = active_race_folder_.empty() ? paths_->get_latest_ais_race_name() : active_race_folder_;
    // A race name is typed by the user: it must name a folder inside the AIS data folder.
    if (!name.empty() && (table_name_problem(name + "/position_boats") ||
                          !fs::is_directory(fs::path(paths_->get_ais_data_dir()) / name)))
      name.clear();
    // A name that fails either check becomes empty, which makes the position file the one at the
    // top of the AIS data folder.
    return name;
  } catch (const std::exception& e) {
    logger()->error("Error resolving race name: {}", e.what());
  }
  return {};
}

std::string AISManagerUIImpl::position_boats_path() const {
  // With race "R1" the file is R1/position_boats.parquet inside the AIS data folder; with no
  // usable race it is position_boats.parquet in that folder itself.
  if (!paths_) return {};
  const std::string race = resolve_race_name();
  fs::path p(paths_->get_ais_data_dir());
  if (!race.empty()) p /= race;
  return (p / "position_boats.parquet").string();
}

// ---- Lists ---------------------------------------------------------------------------------

void AISManagerUIImpl::toggle_ais_list_mode() {
  if (list_mode_ == kInventoryMode) {
    // Keep the order in which the vessels were checked; add any checked one not yet listed.
    const std::vector<std::string> checked = get_selected_ais_entries();
    std::vector<std::string> kept;
    // An id is kept when still checked, or when its row is not shown and so could not have been
    // unchecked. With selection [A, B, C], rows for A and B, and A unchecked, B, C and a newly
    // checked D give [B, C, D].
    for (const auto& id : selected_ais_ids_) {
      const bool shown = known_model_->row_of(id) >= 0;
      const bool is_checked = std::find(checked.begin(), checked.end(), id) != checked.end();
      if (is_checked || !shown) kept.push_back(id);
    }
    for (const auto& id : checked)
      if (std::find(kept.begin(), kept.end(), id) == kept.end()) kept.push_back(id);
    selected_ais_ids_ = std::move(kept);
    list_mode_ = kAroundUsMode;
    mode_button_->setText("Switch to AIS Inventory");
  } else {
    // Back in inventory mode, update_ais_list rebuilds the check boxes from selected_ais_ids_.
    list_mode_ = kInventoryMode;
    mode_button_->setText("Switch to AIS Around Us");
  }
  update_ais_list();
}

void AISManagerUIImpl::update_ais_list() {
  // Both models and any pending press are reset first, since every row number is about to change.
  known_model_->clear();
  combo_model_->clear();
  pressed_row_ = -1;
  if (list_mode_ == kInventoryMode) {
    if (!inventory_) {
      fit_to_entries(ais_combo_);
      return;
    }
    // One shared, sorted id list backs both the known list and the combo, so their rows match.
    auto ids = std::make_shared<const std::vector<std::string>>(ids_by_add_date(inventory_->get_all_ais()));
    const std::unordered_set<std::string> selected(selected_ais_ids_.begin(), selected_ais_ids_.end());
    std::vector<bool> checked(ids->size(), false);
    // With nothing selected the checks stay all false and the set is never probed.
    if (!selected.empty())
      for (std::size_t i = 0; i < ids->size(); ++i) checked[i] = selected.count((*ids)[i]) > 0;
    // The rows name their record by id and read it when shown; a record gone since shows nothing.
    const LazyListModel::TextOf text_of = [inventory = inventory_](const std::string& id) {
      const AISInterface* record = inventory->get_ais(id);
      return record ? entry_text(*record) : QString();
    };
    known_model_->reset(ids, text_of, LazyListModel::Checks::Flippable, std::move(checked));
    fit_rows(known_list_);
    // The combo lists the same ids with the same texts.
    combo_model_->reset(ids, text_of);
    fit_to_entries(ais_combo_);
  } else {
    // In around-us mode the combo stays empty, so Select warns until the inventory is shown again.
    fit_to_entries(ais_combo_);
    try {
      if (!paths_) {
        logger()->info("No position data available");
        return;
      }
      // No readable position file leaves the known list empty; these early returns also leave the
      // recorded list untouched.
      const auto heard = load_mmsis_heard(position_boats_path());
      if (!heard) {
        logger()->info("No position data available");
        return;
      }
      // The first record of each MMSI stored as text, as get_ais_by_mmsi finds it: one pass over
      // the inventory, not one per vessel heard.
      std::unordered_map<std::string, const AISInterface*> known;
      if (inventory_)
        for (const AISInterface* r : inventory_->get_all_ais())
          if (r->mmsi().is_string()) known.emplace(r->mmsi().get<std::string>(), r);
      const std::string own = std::to_string(paths_->get_mmsi());
      auto ids = std::make_shared<std::vector<std::string>>();
      auto texts = std::make_shared<std::unordered_map<std::string, QString>>();
      for (const std::string& mmsi : *heard) {
        // The own boat, by the path manager's MMSI, is never listed as a vessel around us.
        if (mmsi == own) continue;
        const auto it = known.find(mmsi);
        ids->push_back(mmsi);
        // A vessel absent from the inventory shows as "MMSI: " and its number; in this mode a
        // row's id is the MMSI itself.
        texts->emplace(mmsi, it != known.end() ? display_text(it->second->vessel_name() + " (" + mmsi + ")")
                                               : display_text("MMSI: " + mmsi));
      }
      // The texts were made here once; the model only looks them up by MMSI.
      known_model_->reset(std::move(ids), [texts](const std::string& mmsi) { return texts->at(mmsi); });
      fit_rows(known_list_);
    } catch (const std::exception& e) {
      logger()->error("Error loading position data: {}", e.what());
    }
  }
  sync_recorded_list();
}

void AISManagerUIImpl::sync_recorded_list() {
  // Without an inventory the list is left as it is; without paths it ends up empty.
  if (!inventory_) return;
  recorded_list_->clear();
  if (!paths_) return;

  struct Entry {
    std::string id;
    const AISInterface* record;
  };
  std::vector<Entry> entries;
  // Recorded rows follow the order of selection, and ids whose record has gone since are dropped.
  for (const auto& id : selected_ais_ids_)
    if (const AISInterface* r = inventory_->get_ais(id)) entries.push_back({id, r});
  // The fallback clears first, since a failure may come after some rows were added, then lists the
  // names alone.
  const auto names_only = [&] {
    recorded_list_->clear();
    for (const auto& e : entries) {
      auto* item = new QListWidgetItem(entry_text(*e.record));
      item->setData(kIdRole, q(e.id));
      recorded_list_->addItem(item);
    }
  };

  try {
    std::vector<std::int64_t> mmsis;
    std::optional<std::string> not_a_number;
    // Numeric MMSIs are collected for the position query; the first that is not a number is only
    // remembered.
    for (const auto& e : entries) {
      if (const auto m = mmsi_to_int(e.record->mmsi()))
        mmsis.push_back(*m);
      else if (!not_a_number)
        not_a_number = mmsi_text(e.record->mmsi());
    }
    const auto latest = load_latest_reports_by_text(position_boats_path(), mmsis);
    // No readable position data shows the names without freshness.
    if (!latest) {
      names_only();
      return;
    }
    // Raised after the file is read, so a non-numeric MMSI with data present ends in the catch
    // below: logged, then names only.
    if (not_a_number) throw std::runtime_error("MMSI '" + *not_a_number + "' is not a number");
    const Timestamp now = now_local();
    for (const auto& e : entries) {
      std::string suffix;
      const auto m = mmsi_to_int(e.record->mmsi());
      // *m is sure to be set here, since the check above threw if any selected MMSI failed to
      // parse. A boat with no report gets no suffix.
      if (auto it = latest->find(*m); it != latest->end()) suffix = recorded_list_suffix(it->second, now);
      auto* item = new QListWidgetItem(entry_text(*e.record) + display_text(suffix));
      item->setData(kIdRole, q(e.id));
      recorded_list_->addItem(item);
    }
  } catch (const std::exception& e) {
    logger()->error("Error updating recorded list with timestamps: {}", e.what());
    names_only();
  }
}

void AISManagerUIImpl::update_info_text() {
  if (!inventory_) return;
  // The text is rich text built from counts and fixed words only. An empty inventory gets the add
  // hint alone.
  const std::size_t total = inventory_->get_all_ais().size();
  if (total == 0) {
    info_label_->setText("<b>No AIS entries available.</b><br>Click the 'Add' button to add a new AIS entry.");
    return;
  }
  // checked counts the known list's check boxes, which are none in around-us mode; recorded counts
  // rows in the recorded list.
  const std::size_t checked = get_selected_ais_entries().size();
  const int recorded = recorded_list_->count();
  QString text = QString("<b>Total AIS entries: %1</b><br>").arg(total);
  if (checked > 0 || recorded > 0) {
    text += "<b>Selected entries:</b><br>";
    if (checked > 0) {
      text += QString("• Known boats: %1 selected<br>").arg(checked);
      text += "• These selected boats are automatically displayed in the 'Recorded boats ready to display' list<br>";
    } else {
      text += "Check items in the 'Known boats' list to select them.<br>";
      text += "Selected boats will automatically appear in the 'Recorded boats ready to display' list.<br>";
    }
    if (recorded > 0) {
      text += QString("• Recorded boats ready to display: %1 boats<br>").arg(recorded);
      text += "• All boats in this list are displayed on the map<br>";
    }
  } else {
    text += "Check items in the 'Known boats' list to select them.<br>";
    text += "Selected boats will automatically appear in the 'Recorded boats ready to display' list.<br>";
    text += "All boats in the 'Recorded boats ready to display' list are displayed on the map.<br>";
  }
  text += "Use the 'Add' button to add a new AIS entry.";
  info_label_->setText(text);
}

void AISManagerUIImpl::update_ais_table() {
  try {
    if (!inventory_ || !paths_) {
      positions_table_->clear_rows();
      return;
    }
    // The table shows every recorded-list id; an empty list means no rows and no reading of the
    // file.
    const std::vector<std::string> ids = get_selected_recorded_entries();
    positions_table_->show_rows(
        ids.empty() ? std::vector<AisPositionRow>{} : load_ais_position_rows(position_boats_path(), ids, *inventory_, now_local()));
  } catch (const std::exception& e) {
    logger()->error("Error updating AIS positions table: {}", e.what());
    positions_table_->clear_rows();
  }
}

void AISManagerUIImpl::on_ais_list_item_changed(int row) {
  // Changes in around-us mode, or for a row no longer in the model, are ignored.
  if (row < 0 || row >= known_model_->size() || list_mode_ != kInventoryMode) return;
  const std::string& id = known_model_->id_at(row);
  const auto it = std::find(selected_ais_ids_.begin(), selected_ais_ids_.end(), id);
  if (known_model_->checked(row)) {
    // A newly checked id goes to the end, so selected_ais_ids_ keeps check order; an unchecked one
    // is erased.
    if (it == selected_ais_ids_.end()) selected_ais_ids_.push_back(id);
  } else if (it != selected_ais_ids_.end()) {
    selected_ais_ids_.erase(it);
  }
  // The recorded list comes first, since both the information text and the table read it.
  sync_recorded_list();
  update_info_text();
  update_map();
}

void AISManagerUIImpl::on_ais_list_item_clicked(int row) {
  if (row < 0 || row >= known_model_->size()) return;
  if (list_mode_ == kInventoryMode) {
    // As the view does it: the check box flips, and the change is the crew's.
    if (known_model_->flippable())
      known_model_->setData(known_model_->index(row), known_model_->checked(row) ? Qt::Unchecked : Qt::Checked,
                            Qt::CheckStateRole);
    return;
  }
  // In around-us mode a row's id is an MMSI, and clicking it offers to add that vessel.
  add_mmsi_from_around_us(q(known_model_->id_at(row)));
}

void AISManagerUIImpl::add_mmsi_from_around_us(const QString& mmsi) {
  QWidget* w = get_widget();
  if (!inventory_) {
    show_warning(w, "Error", "AIS inventory not initialized");
    return;
  }
  try {
    // A vessel already in the inventory is reported and nothing is asked.
    if (const AISInterface* known = inventory_->get_ais_by_mmsi(Json(mmsi.toStdString()))) {
      show_information(w, "MMSI Already in Inventory",
                       QString("MMSI %1 is already in the inventory as %2.").arg(mmsi, display_text(known->vessel_name())));
      return;
    }
    const auto name = ask_text(w, "Add MMSI to Inventory", QString("Enter a name for MMSI %1:").arg(mmsi),
                               QString("Vessel %1").arg(mmsi));
    // A cancelled prompt or a blank name adds nothing; the MMSI is stored as text and the name as
    // typed, untrimmed.
    if (!name || name->trimmed().isEmpty()) return;
    inventory_->add_ais(std::make_unique<AISImpl>(Json(mmsi.toStdString()), name->toStdString()));
    // The tab switches back to the inventory so the new entry can be seen at once.
    list_mode_ = kInventoryMode;
    mode_button_->setText("Switch to AIS Around Us");
    update_ais_list();
    show_information(w, "MMSI Added",
                     QString("MMSI %1 has been added to the inventory as %2.").arg(mmsi, display_text(name->toStdString())));
  } catch (const std::exception& e) {
    show_critical(w, "Error Adding MMSI",
                  QString("An error occurred while adding MMSI %1 to the inventory: %2").arg(mmsi, QString::fromUtf8(e.what())));
  }
}

// ---- Inventory actions -----------------------------------------------------------------------

bool AISManagerUIImpl::require_inventory() {
  if (inventory_) return true;
  show_warning(get_widget(), "Error", "AIS inventory not initialized");
  return false;
}

// The entry an edit or remove acts on: the topmost selected row of the known list, else the
// combo's current entry, else nothing. With rows 5, 2 and 7 selected, row 2's id is taken.
std::string AISManagerUIImpl::target_id() const {
  const QModelIndexList selected = known_list_->selectionModel()->selectedRows();
  if (!selected.isEmpty()) {
    // The first selected row in list order.
    int first = selected.front().row();
    for (const QModelIndex& index : selected) first = std::min(first, index.row());
    return known_model_->id_at(first);
  }
  if (ais_combo_->currentIndex() >= 0) return ais_combo_->currentData(kIdRole).toString().toStdString();
  return {};
}

void AISManagerUIImpl::add_ais() {
  if (!require_inventory()) return;
  QWidget* w = get_widget();
  AISDialog dialog(w, false);
  // Only an accepted dialog adds anything; its own fields give the MMSI and name.
  if (exec_dialog(dialog) != QDialog::Accepted) return;
  try {
    const std::string name = dialog.vessel_name().toStdString();
    // add_ais returns the new entry's id, which the event carries to the other tabs.
    const std::string id = inventory_->add_ais(std::make_unique<AISImpl>(Json(dialog.mmsi().toStdString()), name));
    update_ui();
    raise(events::AisAdded{id});
    show_information(w, "Success", QString("AIS entry '%1' added successfully").arg(display_text(name)));
  } catch (const std::exception& e) {
    show_critical(w, "Error", QString("Failed to add AIS entry: ") + QString::fromUtf8(e.what()));
  }
}

void AISManagerUIImpl::edit_ais() {
  if (!require_inventory()) return;
  QWidget* w = get_widget();
  const std::string id = target_id();
  if (id.empty()) {
    show_warning(w, "No Selection", "Please select an AIS entry to edit");
    return;
  }
  AISInterface* record = inventory_->get_ais(id);
  if (!record) {
    show_warning(w, "Error", QString("AIS entry with ID %1 not found").arg(display_text(id)));
    return;
  }
  // The dialog opens filled with the record's MMSI as text and its name.
  AISDialog dialog(w, true, q(mmsi_text(record->mmsi())), q(record->vessel_name()));
  if (exec_dialog(dialog) != QDialog::Accepted) return;
  try {
    const std::string name = dialog.vessel_name().toStdString();
    // Both fields change the record in place, then the inventory is saved.
    record->set_mmsi(Json(dialog.mmsi().toStdString()));
    record->set_vessel_name(name);
    inventory_->save_inventory();
    update_ui();
    raise(events::AisEdited{id});
    show_information(w, "Success", QString("AIS entry '%1' updated successfully").arg(display_text(name)));
  } catch (const std::exception& e) {
    show_critical(w, "Error", QString("Failed to update AIS entry: ") + QString::fromUtf8(e.what()));
  }
}

void AISManagerUIImpl::remove_ais() {
  if (!require_inventory()) return;
  QWidget* w = get_widget();
  const std::string id = target_id();
  if (id.empty()) {
    show_warning(w, "No Selection", "Please select an AIS entry to remove");
    return;
  }
  const AISInterface* record = inventory_->get_ais(id);
  if (!record) {
    show_warning(w, "Error", QString("AIS entry with ID %1 not found").arg(display_text(id)));
    return;
  }
  const QString name = display_text(record->vessel_name());  // the record is gone after removal
  // The confirmation's default button is No, so Enter declines.
  if (!ask_question(w, "Confirm Deletion", QString("Are you sure you want to delete the AIS entry '%1'?").arg(name)))
    return;
  try {
    // remove_ais returning false is shown as a warning rather than an error.
    if (inventory_->remove_ais(id)) {
      update_ui();
      raise(events::AisRemoved{id});
      show_information(w, "Success", QString("AIS entry '%1' removed successfully").arg(name));
    } else {
      show_warning(w, "Warning", QString("Failed to remove AIS entry '%1'").arg(name));
    }
  } catch (const std::exception& e) {
    show_critical(w, "Error", QString("Failed to remove AIS entry: ") + QString::fromUtf8(e.what()));
  }
}

void AISManagerUIImpl::select_ais_from_dropdown() {
  QWidget* w = get_widget();
  // An empty combo, as in around-us mode, or no current entry, warns.
  if (ais_combo_->count() == 0 || ais_combo_->currentIndex() < 0) {
    show_warning(w, "No Selection", "Please select an AIS entry from the dropdown");
    return;
  }
  // The combo's id is looked up among the known list's rows; -1 means it is not listed.
  const int row = known_model_->row_of(ais_combo_->currentData(kIdRole).toString().toStdString());
  if (row >= 0) {
    const QModelIndex index = known_model_->index(row);
    // Selection alone marks the row for Edit and Remove through target_id; its check box is not
    // touched.
    known_list_->clearSelection();
    known_list_->setCurrentIndex(index);
    known_list_->selectionModel()->select(index, QItemSelectionModel::Select);
    show_information(w, "Selection", QString("Selected AIS entry: %1 for edit/remove").arg(ais_combo_->currentText()));
    return;
  }
  show_warning(w, "Selection Error", "Could not find the selected AIS entry in the list");
}

// ---- Hooks for the other tabs ------------------------------------------------------------------

void AISManagerUIImpl::set_active_ais_race_folder(const std::string& name) {
  // The folder name replaces the one resolve_race_name would otherwise take; an empty name goes
  // back to the latest race. Only the table is refreshed, not the recorded list's freshness.
  try {
    active_race_folder_ = name;
    positions_group_->setTitle(name.empty() ? QString("AIS Positions") : "AIS Positions - " + display_text(name));
    update_ais_table();
  } catch (const std::exception& e) {
    logger()->error("Error setting active AIS race folder: {}", e.what());
  }
}

void AISManagerUIImpl::update_map() {
  try {
    // Refreshing the map here amounts to refreshing the positions table.
    update_ais_table();
  } catch (const std::exception& e) {
    logger()->error("Error updating AIS table: {}", e.what());
  }
}

void AISManagerUIImpl::refresh_ais_positions_and_recorded() {
  // Separate tries let the table refresh even when the recorded list fails.
  try {
    sync_recorded_list();
  } catch (const std::exception& e) {
    logger()->error("Error refreshing Recorded boats list: {}", e.what());
  }
  try {
    update_ais_table();
  } catch (const std::exception& e) {
    logger()->error("Error refreshing AIS positions table: {}", e.what());
  }
}

std::vector<std::string> AISManagerUIImpl::get_selected_ais_entries() const {
  // Only inventory mode with flippable rows has checks to report; otherwise there are no entries.
  if (list_mode_ != kInventoryMode || !known_model_->flippable()) return {};
  return known_model_->checked_ids();
}

std::vector<std::string> AISManagerUIImpl::get_selected_recorded_entries() const {
  // Every recorded-list row counts, selected or not, in list order.
  std::vector<std::string> ids;
  for (int i = 0; i < recorded_list_->count(); ++i)
    ids.push_back(recorded_list_->item(i)->data(kIdRole).toString().toStdString());
  return ids;
}

}  // namespace skv::ui
