#include "ui/tabs/ais_manager_ui_impl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <filesystem>
#include <regex>

#include "ais/json_ais_inventory_impl.h"
#include "config/path_manager_impl.h"
#include "core/console.h"
#include "core/local_time.h"
#include "storage/parquet_io.h"
#include "test_support.h"
#include "udp_test_support.h"
#include "ui/dialogs/ais_dialog.h"
#include "ui/main_ui_impl.h"
#include "ui/qt_test_env.h"
#include "ui/tabs/connection_ui_impl.h"

namespace skv::ui {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kOwnMmsi = 227000099;

// Three followed-to-be vessels with older add dates, one with an MMSI that is no number.
const char* kInventory = R"({"add_date": "2025-01-01 10:00:09", "ais_entries": [
  {"id": "id-a", "mmsi": "227000001", "vessel_name": "Windfall", "metadata": {"add_date": "2025-01-01 10:00:01"}},
  {"id": "id-b", "mmsi": "227000002", "vessel_name": "Sea Breeze", "metadata": {"add_date": "2025-01-01 10:00:02"}},
  {"id": "id-c", "mmsi": "227000003", "vessel_name": "Quiet One", "metadata": {"add_date": "2025-01-01 10:00:03"}},
  {"id": "id-d", "mmsi": "abc", "vessel_name": "Not a number", "metadata": {"add_date": "2025-01-01 10:00:00"}}]})";

QStringList texts(const QAbstractItemView* list) {
  QStringList out;
  for (int i = 0; i < list->model()->rowCount(); ++i) out << list->model()->index(i, 0).data().toString();
  return out;
}

// A mouse click on the row's check box, or on its name beside it.
void click_row(QListView* list, int row, bool on_box) {
  const QModelIndex index = list->model()->index(row, 0);
  QStyleOptionViewItem option;
  option.initFrom(list);
  option.rect = list->visualRect(index);
  option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
  option.text = index.data().toString();
  const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
  const QPointF at = on_box ? QPointF(box.center()) : QPointF(box.right() + 30, option.rect.center().y());
  QWidget* viewport = list->viewport();
  QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(viewport, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(viewport, &release);
}

// The row of the known list whose text starts so, or -1.
int row_with(const AISManagerUIImpl& tab, const QString& prefix) {
  const QStringList shown = texts(tab.known_list());
  for (int i = 0; i < shown.size(); ++i)
    if (shown[i].startsWith(prefix)) return i;
  return -1;
}

// The check box of a row flipped as the view flips it (a click on the box, the space key).
void set_checked(const AISManagerUIImpl& tab, int row, bool on) {
  ASSERT_GE(row, 0);
  tab.known_model()->setData(tab.known_model()->index(row), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

QStringList row_cells(const QTableWidget* t, int row) {
  QStringList out;
  for (int c = 0; c < t->columnCount(); ++c) out << (t->item(row, c) ? t->item(row, c)->text() : QString());
  return out;
}

class AisManagerTab : public ::testing::Test {
 protected:
  void SetUp() override {
    test::make_config(root, R"({"mmsi": 227000099})");
    data_dir = (root.path() / "data").string();
    PathManagerImpl paths((fs::path(data_dir) / "config.json").string());
    ais_dir = paths.get_ais_data_dir();
  }
  void write_inventory(const std::string& json = kInventory) {
    test::write_file(fs::path(data_dir) / "json" / "ais_inventory.json", json);
  }
  // The program's path manager and AIS inventory on the folder, as the main window hands them.
  ServiceSet services() const {
    ServiceSet s;
    auto paths = std::make_shared<PathManagerImpl>((fs::path(data_dir) / "config.json").string());
    s.ais_inventory = std::make_shared<JsonAISInventoryImpl>(*paths);
    s.paths = std::move(paths);
    return s;
  }
  std::unique_ptr<AISManagerUIImpl> make_tab() { return std::make_unique<AISManagerUIImpl>(nullptr, services()); }

  static Record report(std::int64_t mmsi, std::int64_t age_s, Value second, double lat = 47.5) {
    const Timestamp when{now_local().us - age_s * kMicrosPerSecond};
    return Record{{"datetime_log", format_datetime_us(when)},
                  {"mmsi", mmsi},
                  {"message_type", 18},
                  {"latitude", lat},
                  {"longitude", -3.25},
                  {"speed", 6.5},
                  {"course", 270.0},
                  {"heading", 268},
                  {"second", std::move(second)}};
  }
  void write_positions(const fs::path& folder, const std::vector<Record>& rows) {
    std::string err;
    ASSERT_TRUE(write_parquet(RecordTable::from_records(rows), (folder / "position_boats.parquet").string(), &err)) << err;
  }
  // The race of the main tests: two inventory vessels, the own boat and a stranger.
  void write_race_a() {
    write_positions(fs::path(ais_dir) / "race_A", {report(227000002, 30, Value()), report(kOwnMmsi, 25, 3),
                                                   report(227000005, 20, 4), report(227000001, 40, 12),
                                                   report(227000002, 35, 1)});
  }

  test::TempDir root;
  std::string data_dir;
  std::string ais_dir;
  console::Capture quiet;
};

// The age shown in a suffix is measured against the clock, so it is read back with the
// number as a range.
void expect_suffix(const QString& text, const std::string& prefix, const std::string& kind, int low, int high) {
  const std::regex re(prefix + " - " + kind + ": ([0-9]+)s" + (kind == "Last data" ? " ago" : ""));
  std::smatch m;
  const std::string s = text.toStdString();
  ASSERT_TRUE(std::regex_match(s, m, re)) << s;
  const int n = std::stoi(m[1]);
  EXPECT_GE(n, low) << s;
  EXPECT_LE(n, high) << s;
}

TEST_F(AisManagerTab, EmptyInventoryShowsTheTwoLinesAndNothingElse) {
  write_race_a();
  auto tab = make_tab();
  EXPECT_EQ(tab->info_label()->text(),
            "<b>No AIS entries available.</b><br>Click the 'Add' button to add a new AIS entry.");
  EXPECT_EQ(tab->recorded_list()->count(), 0);
  EXPECT_EQ(tab->known_model()->rowCount(), 0);
  EXPECT_EQ(tab->positions_table()->rowCount(), 0);
  EXPECT_EQ(tab->positions_table()->columnCount(), 9);
  EXPECT_TRUE(fs::is_directory(fs::path(data_dir) / "maps" / "tiles"));
  EXPECT_EQ(tab->get_config(), Json::object());
  EXPECT_EQ(tab->mode_button()->text(), "Switch to AIS Around Us");
  EXPECT_EQ(tab->positions_group()->title(), "AIS Positions");
}

TEST_F(AisManagerTab, CheckingOrderSuffixesTableAndModeSwitches) {
  write_inventory();
  write_race_a();
  auto tab = make_tab();
  std::vector<std::string> added;
  tab->register_callback("ais_added", [&](const EventArgs& a) { added.push_back(std::get<std::string>(a.at(0))); });
  QListView* known = tab->known_list();
  EXPECT_EQ(texts(known), (QStringList{"Quiet One (227000003)", "Sea Breeze (227000002)", "Windfall (227000001)",
                                       "Not a number (abc)"}));
  EXPECT_EQ(texts(tab->ais_combo()->view()), texts(known));
  EXPECT_EQ(tab->ais_combo()->itemData(0).toString(), "id-c");

  // Windfall checked by its check box, Sea Breeze by a click on its text, Quiet One too.
  set_checked(*tab, row_with(*tab, "Windfall"), true);
  tab->on_ais_list_item_clicked(row_with(*tab, "Sea Breeze"));
  emit known->clicked(tab->known_model()->index(row_with(*tab, "Quiet One")));
  EXPECT_EQ(tab->selected_ais_ids(), (std::vector<std::string>{"id-a", "id-b", "id-c"}));
  // The mouse: a click on the check box (the view toggles it) or on the name (the tab does)
  // toggles once.
  tab->get_widget()->resize(1000, 700);
  tab->get_widget()->show();
  QApplication::processEvents();
  const int quiet = row_with(*tab, "Quiet One");
  const struct {
    bool on_box;
    bool after;
  } clicks[] = {{true, false}, {true, true}, {false, false}, {false, true}, {true, false}};
  for (const auto& c : clicks) {
    click_row(known, quiet, c.on_box);
    EXPECT_EQ(tab->known_model()->checked(quiet), c.after) << (c.on_box ? "on the box" : "on the name");
  }
  EXPECT_EQ(tab->selected_ais_ids(), (std::vector<std::string>{"id-a", "id-b"}));
  tab->get_widget()->hide();

  // Recorded list in the order of checking, each with its freshness; the table by name.
  const QStringList recorded = texts(tab->recorded_list());
  ASSERT_EQ(recorded.size(), 2);
  expect_suffix(recorded[0], "Windfall \\(227000001\\)", "last refresh", 52, 55);
  expect_suffix(recorded[1], "Sea Breeze \\(227000002\\)", "Last data", 30, 33);
  EXPECT_EQ(tab->get_selected_recorded_entries(), (std::vector<std::string>{"id-a", "id-b"}));
  AISPositionsTableWidget* table = tab->positions_table();
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(row_cells(table, 0).mid(0, 8), (QStringList{"Sea Breeze", "227000002", "6.5", "270.0", "268", "47.5", "-3.25",
                                                         row_cells(table, 0)[7]}));
  EXPECT_EQ(row_cells(table, 1)[0], "Windfall");
  EXPECT_FALSE(table->item(0, 0)->flags() & Qt::ItemIsEditable);
  EXPECT_TRUE(tab->info_label()->text().contains("• Known boats: 2 selected<br>"));
  EXPECT_TRUE(tab->info_label()->text().contains("• Recorded boats ready to display: 2 boats<br>"));

  // Around us: every MMSI heard except our own, named when known, in order of first report.
  tab->toggle_ais_list_mode();
  EXPECT_EQ(tab->list_mode(), "around_us");
  EXPECT_EQ(tab->mode_button()->text(), "Switch to AIS Inventory");
  EXPECT_EQ(texts(known), (QStringList{"Sea Breeze (227000002)", "MMSI: 227000005", "Windfall (227000001)"}));
  EXPECT_EQ(tab->ais_combo()->count(), 0);
  EXPECT_TRUE(tab->get_selected_ais_entries().empty());
  EXPECT_EQ(tab->recorded_list()->count(), 2);  // the followed vessels stay followed

  {  // A known vessel is not added twice.
    test::RecordedBoxes boxes;
    tab->on_ais_list_item_clicked(row_with(*tab, "Windfall"));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "MMSI Already in Inventory");
    EXPECT_EQ(boxes.boxes[0].text, "MMSI 227000001 is already in the inventory as Windfall.");
  }
  {  // A stranger, with the proposed name: back to the inventory, the new vessel on top.
    test::RecordedBoxes boxes;
    test::ScriptedDialogs dialogs;
    dialogs.then([](const DialogRequest& r) { return DialogAnswer{true, r.initial, {}}; });
    tab->on_ais_list_item_clicked(row_with(*tab, "MMSI: 227000005"));
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].title, "Add MMSI to Inventory");
    EXPECT_EQ(dialogs.requests[0].label, "Enter a name for MMSI 227000005:");
    EXPECT_EQ(dialogs.requests[0].initial, "Vessel 227000005");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "MMSI Added");
    EXPECT_EQ(boxes.boxes[0].text, "MMSI 227000005 has been added to the inventory as Vessel 227000005.");
  }
  EXPECT_EQ(tab->list_mode(), "inventory");
  EXPECT_EQ(tab->mode_button()->text(), "Switch to AIS Around Us");
  EXPECT_EQ(texts(known).front(), "Vessel 227000005 (227000005)");
  // The checks came back with the inventory, in their order.
  EXPECT_EQ(tab->get_selected_ais_entries(), (std::vector<std::string>{"id-b", "id-a"}));  // list order
  EXPECT_EQ(tab->selected_ais_ids(), (std::vector<std::string>{"id-a", "id-b"}));         // checking order
  tab->toggle_ais_list_mode();
  tab->toggle_ais_list_mode();
  EXPECT_EQ(tab->selected_ais_ids(), (std::vector<std::string>{"id-a", "id-b"}));
  EXPECT_TRUE(added.empty());
}

// Around us, a vessel is named after the first inventory record with its MMSI as text, as
// get_ais_by_mmsi finds it: a later record with the same MMSI, or one whose MMSI the file holds as
// a number, does not name it.
TEST_F(AisManagerTab, AroundUsNamesAVesselAfterItsFirstRecord) {
  write_inventory(R"({"ais_entries": [
    {"id": "id-1", "mmsi": "227000002", "vessel_name": "First", "metadata": {}},
    {"id": "id-2", "mmsi": "227000002", "vessel_name": "Second", "metadata": {}},
    {"id": "id-3", "mmsi": 227000005, "vessel_name": "Stored as a number", "metadata": {}}]})");
  write_race_a();
  auto tab = make_tab();
  tab->toggle_ais_list_mode();
  EXPECT_EQ(texts(tab->known_list()), (QStringList{"First (227000002)", "MMSI: 227000005", "MMSI: 227000001"}));
}

// The program's inventory on the folder, still being read off the GUI thread until the test says
// it is in; counts what is asked of it.
class WatchedInventory : public JsonAISInventoryImpl {
 public:
  using JsonAISInventoryImpl::JsonAISInventoryImpl;
  bool loaded() const override { return in; }
  std::vector<AISInterface*> get_all_ais() const override {
    ++asked;
    return JsonAISInventoryImpl::get_all_ais();
  }
  AISInterface* get_ais(const std::string& id) const override {
    ++records_read;
    return JsonAISInventoryImpl::get_ais(id);
  }
  bool in = true;
  mutable int asked = 0;
  mutable int records_read = 0;
};

// A long inventory is listed without reading every record: the list and its drop-down read the
// records they show.
TEST_F(AisManagerTab, ALongInventoryIsReadWhereShown) {
  std::string text = R"({"ais_entries": [)";
  for (int i = 0; i < 20000; ++i)
    text += std::string(i ? "," : "") + R"({"id": "id-)" + std::to_string(i) + R"(", "mmsi": ")" +
            std::to_string(227000000 + i) + R"(", "vessel_name": "Vessel", "metadata": {}})";
  write_inventory(text + "]}");
  ServiceSet s = services();
  auto inventory = std::make_shared<WatchedInventory>(*s.paths);
  s.ais_inventory = inventory;
  AISManagerUIImpl tab(nullptr, s);
  tab.get_widget()->resize(1280, 800);
  tab.get_widget()->show();
  QApplication::processEvents();
  tab.get_widget()->repaint();
  EXPECT_EQ(tab.known_model()->rowCount(), 20000);
  EXPECT_EQ(tab.ais_combo()->count(), 20000);
  EXPECT_EQ(tab.ais_combo()->currentText(), "Vessel (227000000)");
  EXPECT_LT(inventory->records_read, 500);
  tab.get_widget()->hide();
}

TEST_F(AisManagerTab, AnInventoryStillBeingReadIsListedOnceIn) {
  write_inventory();
  ServiceSet s = services();
  auto inventory = std::make_shared<WatchedInventory>(*s.paths);
  inventory->in = false;
  s.ais_inventory = inventory;
  AISManagerUIImpl tab(nullptr, s);
  tab.set_config(Json::object());  // as the main window does at start: still nothing read
  EXPECT_EQ(inventory->asked, 0);
  EXPECT_EQ(tab.known_model()->rowCount(), 0);
  EXPECT_EQ(tab.ais_combo()->count(), 0);
  EXPECT_EQ(tab.info_label()->text(), QString::fromUtf8("Loading the AIS inventory…"));

  inventory->in = true;
  QElapsedTimer waited;
  waited.start();
  while (tab.known_model()->rowCount() == 0 && waited.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(texts(tab.known_list()), (QStringList{"Quiet One (227000003)", "Sea Breeze (227000002)",
                                                  "Windfall (227000001)", "Not a number (abc)"}));
  EXPECT_EQ(tab.ais_combo()->count(), 4);
  EXPECT_TRUE(tab.info_label()->text().startsWith("<b>Total AIS entries: 4</b><br>"));
}

TEST_F(AisManagerTab, RaceChoice) {
  write_inventory();
  write_race_a();
  write_positions(ais_dir, {report(227000001, 5, 1, 10.0)});  // top level
  write_positions(fs::path(ais_dir) / "race_B", {report(227000001, 5, 1, 20.0)});
  fs::last_write_time(fs::path(ais_dir) / "race_A", fs::file_time_type::clock::now() - std::chrono::hours(2));
  fs::last_write_time(fs::path(ais_dir) / "race_B", fs::file_time_type::clock::now() - std::chrono::hours(1));
  auto tab = make_tab();
  set_checked(*tab, row_with(*tab, "Windfall"), true);
  const auto latitude = [&] { return tab->positions_table()->rowCount() ? tab->positions_table()->item(0, 5)->text() : ""; };

  struct Case {
    const char* folder;
    const char* title;
    QString latitude;
  } cases[] = {
      {"", "AIS Positions", "20.0"},                             // newest race folder
      {"race_A", "AIS Positions - race_A", "47.5"},              // the recording
      {"race_new", "AIS Positions - race_new", "10.0"},          // not created yet: top level
      {"../data_ais/race_B", "AIS Positions - ../data_ais/race_B", "10.0"},  // not a race name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    tab->set_active_ais_race_folder(c.folder);
    EXPECT_EQ(tab->positions_group()->title(), c.title);
    EXPECT_EQ(latitude(), c.latitude);
  }
}

TEST_F(AisManagerTab, BadInput) {
  // A vessel name with markup, control characters, a line break and direction controls (which
  // would show the rest of the row reversed), and an MMSI that is no number.
  write_inventory(R"({"ais_entries": [
    {"id": "id-x", "mmsi": "227000001", "vessel_name": "<b>Bold</b>\u0007\nNext\u202Eoh\u2066\u200Fx\u2069\u202C", "metadata": {}},
    {"id": "id-d", "mmsi": "abc", "vessel_name": "Not a number", "metadata": {}}]})");
  write_race_a();
  auto tab = make_tab();
  for (int i = 0; i < tab->known_model()->rowCount(); ++i) set_checked(*tab, i, true);
  const QString shown = QString("<b>Bold</b>") + QChar(0xfffd) + " Nextohx";
  // "abc" takes every suffix away (as the recorded list's failure rule says) and is not in the table.
  EXPECT_EQ(texts(tab->recorded_list()), (QStringList{shown + " (227000001)", "Not a number (abc)"}));
  ASSERT_EQ(tab->positions_table()->rowCount(), 1);
  EXPECT_EQ(tab->positions_table()->item(0, 0)->text(), shown);

  EXPECT_FALSE(tab->get_widget()->findChild<QLabel*>("load_problems")->isVisibleTo(tab->get_widget()));

  // A damaged inventory file: an empty list, and a line of the tab that says so.
  write_inventory("{ not json");
  auto damaged = make_tab();
  EXPECT_EQ(damaged->known_model()->rowCount(), 0);
  EXPECT_EQ(damaged->positions_table()->rowCount(), 0);
  const QLabel* said = damaged->get_widget()->findChild<QLabel*>("load_problems");
  EXPECT_TRUE(said->isVisibleTo(damaged->get_widget()));
  EXPECT_TRUE(said->text().contains("ais_inventory.json")) << said->text().toStdString();

  // One record that is not one: the others are listed, the line names it.
  write_inventory(R"({"ais_entries": [42, {"id": "id-w", "mmsi": "227000001", "vessel_name": "Windfall", "metadata": {}}]})");
  auto one_bad = make_tab();
  EXPECT_EQ(texts(one_bad->known_list()), QStringList{"Windfall (227000001)"});
  EXPECT_TRUE(one_bad->get_widget()->findChild<QLabel*>("load_problems")->text().contains(
      "record 1 of 2: it is not a JSON object but 42; skipped"));

  // An unreadable position table: empty lists and table, no box.
  write_inventory();
  test::write_file(fs::path(ais_dir) / "race_A" / "position_boats.parquet", "PAR1 broken PAR1");
  test::RecordedBoxes boxes;
  auto broken = make_tab();
  set_checked(*broken, row_with(*broken, "Windfall"), true);
  EXPECT_EQ(texts(broken->recorded_list()), QStringList{"Windfall (227000001)"});
  EXPECT_EQ(broken->positions_table()->rowCount(), 0);
  broken->toggle_ais_list_mode();
  EXPECT_EQ(broken->known_model()->rowCount(), 0);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(AisManagerTab, AddEditRemoveSelect) {
  write_inventory();
  auto tab = make_tab();
  std::vector<std::string> events;
  for (const char* e : {"ais_added", "ais_edited", "ais_removed"})
    tab->register_callback(e, [&, e](const EventArgs& a) { events.push_back(std::string(e) + " " + std::get<std::string>(a.at(0))); });
  QString title;
  const auto fill = [&title](QString mmsi, QString name, bool ok = true) {
    return [=, &title](const DialogRequest& r) {
      auto* d = qobject_cast<AISDialog*>(r.dialog);
      EXPECT_NE(d, nullptr);
      if (d) {
        title = d->windowTitle();
        EXPECT_GE(d->minimumWidth(), 400);
        d->mmsi_input()->setText(mmsi);
        d->vessel_name_input()->setText(name);
      }
      return DialogAnswer{ok, {}, {}};
    };
  };
  test::RecordedBoxes boxes;
  test::ScriptedDialogs dialogs;

  dialogs.then(fill("227000010", "Nova"));
  tab->add_ais();
  EXPECT_EQ(title, "Add AIS");
  ASSERT_EQ(texts(tab->known_list()).front(), "Nova (227000010)");
  const std::string nova = tab->known_model()->index(0).data(Qt::UserRole).toString().toStdString();
  EXPECT_EQ(events, std::vector<std::string>{"ais_added " + nova});
  EXPECT_EQ(boxes.boxes.back().text, "AIS entry 'Nova' added successfully");

  // Edit and Remove act on the selected item, else on the drop-down's record.
  tab->known_list()->clearSelection();
  tab->ais_combo()->setCurrentIndex(1);  // Quiet One
  dialogs.then([&](const DialogRequest& r) {
    auto* d = qobject_cast<AISDialog*>(r.dialog);
    EXPECT_EQ(d->windowTitle(), "Edit AIS");
    EXPECT_EQ(d->mmsi(), "227000003");
    EXPECT_EQ(d->vessel_name(), "Quiet One");
    d->vessel_name_input()->setText("Loud One");
    return DialogAnswer{true, {}, {}};
  });
  tab->edit_ais();
  EXPECT_EQ(events.back(), "ais_edited id-c");
  EXPECT_EQ(boxes.boxes.back().text, "AIS entry 'Loud One' updated successfully");
  EXPECT_TRUE(texts(tab->known_list()).contains("Loud One (227000003)"));

  tab->ais_combo()->setCurrentIndex(tab->ais_combo()->findText("Windfall (227000001)"));
  tab->select_ais_from_dropdown();
  EXPECT_EQ(boxes.boxes.back().title, "Selection");
  EXPECT_EQ(boxes.boxes.back().text, "Selected AIS entry: Windfall (227000001) for edit/remove");
  const QModelIndexList selected = tab->known_list()->selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected[0].data().toString(), "Windfall (227000001)");

  {  // No: nothing happens. Yes: removed.
    test::RecordedBoxes no(QMessageBox::No);
    tab->remove_ais();
    ASSERT_EQ(no.boxes.size(), 1u);
    EXPECT_EQ(no.boxes[0].title, "Confirm Deletion");
    EXPECT_EQ(no.boxes[0].text, "Are you sure you want to delete the AIS entry 'Windfall'?");
  }
  EXPECT_NE(tab->get_ais_inventory()->get_ais("id-a"), nullptr);
  {
    test::RecordedBoxes yes(QMessageBox::Yes);
    tab->remove_ais();
    ASSERT_EQ(yes.boxes.size(), 2u);
    EXPECT_EQ(yes.boxes[1].text, "AIS entry 'Windfall' removed successfully");
  }
  EXPECT_EQ(tab->get_ais_inventory()->get_ais("id-a"), nullptr);
  EXPECT_EQ(events.back(), "ais_removed id-a");

  // A failing listener belongs to the action.
  tab->register_callback("ais_added", [](const EventArgs&) { throw std::runtime_error("listener down"); });
  dialogs.then(fill("1", "Other"));
  tab->add_ais();
  EXPECT_EQ(boxes.boxes.back().title, "Error");
  EXPECT_EQ(boxes.boxes.back().text, "Failed to add AIS entry: listener down");

  // In around-us mode a selected item carries an MMSI, not an id.
  tab->toggle_ais_list_mode();
  tab->known_model()->reset(std::make_shared<std::vector<std::string>>(std::vector<std::string>{"227000005"}),
                            [](const std::string& mmsi) { return QString::fromStdString("MMSI: " + mmsi); });
  tab->known_list()->selectionModel()->select(tab->known_model()->index(0), QItemSelectionModel::Select);
  tab->edit_ais();
  EXPECT_EQ(boxes.boxes.back().text, "AIS entry with ID 227000005 not found");
  tab->select_ais_from_dropdown();
  EXPECT_EQ(boxes.boxes.back().text, "Please select an AIS entry from the dropdown");
}

TEST_F(AisManagerTab, WithoutInventoryOrSelection) {
  // Without services there is no folder to read or make tiles in.
  AISManagerUIImpl bare(nullptr, ServiceSet{});
  EXPECT_EQ(bare.tiles_base_dir(), "");
  test::RecordedBoxes boxes;
  bare.add_ais();
  bare.edit_ais();
  bare.remove_ais();
  ASSERT_EQ(boxes.boxes.size(), 3u);
  for (const auto& b : boxes.boxes) {
    EXPECT_EQ(b.title, "Error");
    EXPECT_EQ(b.text, "AIS inventory not initialized");
  }
  EXPECT_EQ(bare.get_ais_inventory(), nullptr);

  write_inventory(R"({"ais_entries": []})");
  auto tab = make_tab();
  tab->edit_ais();
  tab->remove_ais();
  ASSERT_EQ(boxes.boxes.size(), 5u);
  EXPECT_EQ(boxes.boxes[3].text, "Please select an AIS entry to edit");
  EXPECT_EQ(boxes.boxes[4].text, "Please select an AIS entry to remove");
}

// The main window builds the tab in the AIS profiles and hands it to the Connection tab, which
// gives it the race id once both streams are up.
TEST_F(AisManagerTab, MainWindowWiringAndRaceFolderFromConnect) {
  {
    MainUIImpl pack1((fs::path(data_dir) / "config.json").string(), std::string("pack1"));
    EXPECT_EQ(pack1.ais_manager_ui(), nullptr);
  }
  MainUIImpl ui((fs::path(data_dir) / "config.json").string(), std::string("pack2"));
  ASSERT_NE(ui.ais_manager_ui(), nullptr);
  const auto titles = ui.page_titles();
  const auto ais = std::find(titles.begin(), titles.end(), "AIS Manager");
  ASSERT_NE(ais, titles.end());
  EXPECT_EQ(*(ais + 1), "Traffic");

  ConnectionUIImpl* connection = ui.connection_ui();
  connection->server_input()->setText(QString("127.0.0.1:%1").arg(test::free_udp_port()));
  connection->server_ais_input()->setText(QString("127.0.0.1:%1").arg(test::free_udp_port()));
  connection->file_name_input()->setText("race_X");
  connection->toggle_connection();
  ASSERT_TRUE(connection->is_connected());
  EXPECT_EQ(ui.ais_manager_ui()->active_race_folder(), "race_X");
  EXPECT_EQ(ui.ais_manager_ui()->positions_group()->title(), "AIS Positions - race_X");
  connection->toggle_connection();
}

}  // namespace
}  // namespace skv::ui
