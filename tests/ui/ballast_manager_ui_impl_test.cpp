/*
 * Tests the ballast manager tab against a real JSON ballast inventory in a temporary folder by
 * driving its list, slider, buttons and scripted dialogs, then checking the labels, the chart
 * model and the file on disk. CountingInventory wraps that inventory so a test can count the calls
 * that may write the file. BallastTabEnv builds the folder, config, inventory and a shown tab, and
 * zeroes the count once the tab exists, so only the test's own actions are counted. The small
 * lookup helpers find widgets by object name and record a failure when one is missing. Setup data
 * goes straight into the JSON inventory, bypassing the counter.
 */
#include "ui/tabs/ballast_manager_ui_impl.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>

#include "ballast/ballast_impl.h"
#include "ballast/json_ballast_inventory_impl.h"
#include "config/path_manager_impl.h"
#include "core/console.h"
#include "qt_test_env.h"
#include "test_support.h"
#include "ui/dialogs/ballast_dialog.h"
#include "ui/widgets/ballast_chart_widget.h"

namespace skv::ui {
namespace {

// The real inventory, counting every call that writes the file.
class CountingInventory : public BallastInventoryInterface {
 public:
  // Forwards every call to the JSON inventory it holds; the tab sees only this wrapper.
  explicit CountingInventory(std::shared_ptr<JsonBallastInventoryImpl> inner) : inner_(std::move(inner)) {}
  // Counts add and save calls unconditionally, and remove and update calls only when they report
  // success.
  int writes = 0;
  std::string add_ballast(std::unique_ptr<BallastInterface> b) override {
    ++writes;
    return inner_->add_ballast(std::move(b));
  }
  bool remove_ballast(const std::string& id) override {
    const bool ok = inner_->remove_ballast(id);
    // The bool adds as 0 or 1, so removing an unknown id leaves the count unchanged.
    writes += ok;
    return ok;
  }
  BallastInterface* get_ballast(const std::string& id) const override { return inner_->get_ballast(id); }
  std::vector<BallastInterface*> get_all_ballasts() const override { return inner_->get_all_ballasts(); }
  std::vector<BallastInterface*> get_ballasts_by_position(const std::string& p) const override {
    return inner_->get_ballasts_by_position(p);
  }
  bool update_ballast(const std::string& id, const Json& updates) override {
    const bool ok = inner_->update_ballast(id, updates);
    // A failed update, such as one for an id the inventory does not hold, is not counted;
    // FullAndEmptyButtons relies on this for "unknown".
    writes += ok;
    return ok;
  }
  bool save_inventory() override {
    // Counted before the inner save runs, so a save that fails still counts as a write.
    ++writes;
    return inner_->save_inventory();
  }
  // Loading and reading problems are not writes and are never counted.
  bool load_inventory() override { return inner_->load_inventory(); }
  std::vector<std::string> load_problems() const override { return inner_->load_problems(); }

 private:
  std::shared_ptr<JsonBallastInventoryImpl> inner_;
};

// Members are initialized in declaration order, and each one needs the one before it: root before
// the config written into it, cfg before paths, paths before json, json before the counting
// wrapper.
struct BallastTabEnv {
  test::TempDir root;
  console::Capture quiet;
  std::string cfg = test::make_config(root);
  PathManagerImpl paths{cfg};
  std::shared_ptr<JsonBallastInventoryImpl> json = std::make_shared<JsonBallastInventoryImpl>(paths);
  std::shared_ptr<CountingInventory> inventory = std::make_shared<CountingInventory>(json);
  // Each call makes its own PathManagerImpl on the same config file, so the tab's path manager is
  // separate from env.paths but reads the same folder; the caller picks the ballast inventory.
  ServiceSet services(std::shared_ptr<BallastInventoryInterface> ballast) const {
    ServiceSet s;
    s.paths = std::make_shared<PathManagerImpl>(cfg);
    s.ballast_inventory = std::move(ballast);
    return s;
  }

  std::string add(const std::string& name, double capacity, double volume, const std::string& position = "aft") {
    // Adds through the JSON inventory directly, so setup is not counted, and returns the id the
    // inventory assigns.
    return json->add_ballast(std::make_unique<BallastImpl>(name, capacity, volume, position));
  }
  std::unique_ptr<BallastManagerUIImpl> tab() {
    // The tab is sized and shown so its widgets have geometry and report visibility; the count is
    // zeroed afterwards so nothing the tab does while being built is charged to the test.
    auto t = std::make_unique<BallastManagerUIImpl>(nullptr, services(inventory));
    t->get_widget()->resize(1000, 800);
    t->get_widget()->show();
    inventory->writes = 0;
    return t;
  }
  // The tank as the file holds it now.
  Json on_disk(const std::string& id) const {
    // Parses the whole file as a JSON array on every call and returns the first object whose id
    // matches, or null when none does.
    for (const auto& o : Json::parse(test::read_file(json->file_path())))
      if (o["id"] == id) return o;
    return nullptr;
  }
};

template <class T>
T* find(BallastManagerUIImpl& tab, const char* name) {
  T* w = tab.get_widget()->findChild<T*>(name);
  // EXPECT rather than ASSERT because this helper returns a value; a missing widget records a
  // failure and null is returned.
  EXPECT_NE(w, nullptr) << name;
  return w;
}
QListWidget* list(BallastManagerUIImpl& t) { return find<QListWidget>(t, "ballast_list"); }
QSlider* slider(BallastManagerUIImpl& t) { return find<QSlider>(t, "volume_slider"); }
QString info(BallastManagerUIImpl& t) { return find<QLabel>(t, "ballast_info")->text(); }
QString percent(BallastManagerUIImpl& t) { return find<QLabel>(t, "volume_percent")->text(); }
const charts::BallastChartModel& chart(BallastManagerUIImpl& t) {
  return find<BallastChartWidget>(t, "ballast_chart")->model();
}

// The state with no tank selected: the info text, a zeroed slider and percent label, and the
// slider plus the four per-tank buttons disabled.
void expect_controls_reset(BallastManagerUIImpl& t) {
  EXPECT_EQ(info(t), "No ballast selected");
  EXPECT_EQ(slider(t)->value(), 0);
  EXPECT_EQ(percent(t), "0%");
  EXPECT_FALSE(slider(t)->isEnabled());
  for (const char* b : {"full_button", "empty_button", "edit_ballast_button", "remove_ballast_button"})
    EXPECT_FALSE(find<QPushButton>(t, b)->isEnabled()) << b;
}

// Whole numbers keep a ".0", other values take their shortest round-trip digits (0.1 + 0.2 gives
// 0.30000000000000004), and very large or small values use an exponent, while 10000 stays plain.
TEST(ShortestDecimal, ReadsBackWithAPointForWholeNumbers) {
  struct Case {
    double v;
    const char* text;
  };
  for (const Case c : {Case{100, "100.0"}, Case{33.7, "33.7"}, Case{45.0, "45.0"}, Case{0.0, "0.0"},
                       Case{0.1 + 0.2, "0.30000000000000004"}, Case{1e16, "1e+16"}, Case{2.5e-05, "2.5e-05"},
                       Case{10000, "10000.0"}, Case{-3.25, "-3.25"}})
    EXPECT_EQ(shortest_decimal(c.v), c.text) << c.v;
}

TEST(BallastTab, NoTanksBlankChartAndDisabledControls) {
  BallastTabEnv env;
  auto tab = env.tab();
  EXPECT_EQ(list(*tab)->count(), 0);
  EXPECT_TRUE(chart(*tab).tanks.empty());
  expect_controls_reset(*tab);
  EXPECT_TRUE(find<QPushButton>(*tab, "add_ballast_button")->isEnabled());
  auto* canvas = find<BallastChartWidget>(*tab, "ballast_chart");
  EXPECT_EQ(canvas->accessibleName(), "Ballast Status");
  EXPECT_EQ(canvas->accessibleDescription(), "No ballast tanks.");
}

TEST(BallastTab, AddShowsTheRowAndAnEmptyBarWithoutAMessage) {
  BallastTabEnv env;
  auto tab = env.tab();
  test::RecordedBoxes boxes;
  test::ScriptedDialogs dialogs;
  dialogs.then([](const DialogRequest& r) {
    auto* d = qobject_cast<BallastDialog*>(r.dialog);
    EXPECT_EQ(d->windowTitle(), "Add Ballast");
    d->name_edit()->setText("Bow tank");
    d->capacity_spin()->setValue(300.0);
    d->position_combo()->setCurrentText("Forward");
    return DialogAnswer{true, {}, {}};
  });
  find<QPushButton>(*tab, "add_ballast_button")->click();
  EXPECT_TRUE(boxes.boxes.empty());
  ASSERT_EQ(list(*tab)->count(), 1);
  // The combo showed "Forward", yet the row and the file hold the position as "forward".
  EXPECT_EQ(list(*tab)->item(0)->text(), "Bow tank (forward)");
  const std::string id = list(*tab)->item(0)->data(Qt::UserRole).toString().toStdString();
  EXPECT_EQ(env.on_disk(id)["state"], "empty");
  ASSERT_EQ(chart(*tab).tanks.size(), 1u);
  EXPECT_EQ(chart(*tab).tanks[0].capacity, 300.0);
  EXPECT_EQ(chart(*tab).tanks[0].volume, 0.0);
  EXPECT_EQ(chart(*tab).tanks[0].percentage, 0.0);
  expect_controls_reset(*tab);

  // A capacity beyond the field's range stops at 10000 L.
  dialogs.then([](const DialogRequest& r) {
    auto* d = qobject_cast<BallastDialog*>(r.dialog);
    d->capacity_spin()->setValue(25000.0);
    return DialogAnswer{true, {}, {}};
  });
  // Called directly, without a click; the scripted dialog sets only the capacity, leaving the name
  // empty.
  tab->add_ballast();
  EXPECT_EQ(chart(*tab).tanks.back().capacity, 10000.0);
  EXPECT_EQ(list(*tab)->item(1)->text(), " (forward)");  // empty name allowed, first position chosen
}

TEST(BallastTab, SelectionShowsTheLevelWithoutChangingIt) {
  BallastTabEnv env;
  const std::string id = env.add("Aft tank", 100, 33.7, "Aft");
  auto tab = env.tab();
  list(*tab)->setCurrentRow(0);
  // 33.7 L of 100 L gives 33.7%, which the slider shows as 33 rather than 34, while the info text
  // keeps one decimal.
  EXPECT_EQ(slider(*tab)->value(), 33);
  EXPECT_EQ(percent(*tab), "33%");
  EXPECT_TRUE(slider(*tab)->isEnabled());
  EXPECT_DOUBLE_EQ(env.json->get_ballast(id)->current_volume(), 33.7);
  EXPECT_EQ(info(*tab), "Name: Aft tank\nPosition: aft\nCapacity: 100.0 L\nCurrent Volume: 33.7 L (33.7%)\nState: partial");
  // Selecting a tank only reads it: no write happens and the stored volume stays 33.7.
  EXPECT_EQ(env.inventory->writes, 0);
  for (const char* b : {"full_button", "empty_button", "edit_ballast_button", "remove_ballast_button"})
    EXPECT_TRUE(find<QPushButton>(*tab, b)->isEnabled()) << b;
  list(*tab)->clearSelection();
  expect_controls_reset(*tab);
}

// A drag by mouse: the slider is held down, moved step by step, then released.
void drag(QSlider* s, std::initializer_list<int> values) {
  // Holding the slider down marks the moves as one drag, so the values in between are not final
  // until it is released.
  s->setSliderDown(true);
  for (int v : values) s->setValue(v);
  s->setSliderDown(false);
}

TEST(BallastTab, DragWritesTheFinalValueOnceOnRelease) {
  BallastTabEnv env;
  const std::string id = env.add("Tank", 100, 0);
  auto tab = env.tab();
  list(*tab)->setCurrentRow(0);
  // One step to 45 on a 100 L tank means 45 L, state partial, written once at release.
  drag(slider(*tab), {45});
  EXPECT_EQ(env.inventory->writes, 1);
  EXPECT_EQ(env.on_disk(id)["current_volume"], 45.0);
  EXPECT_EQ(env.on_disk(id)["state"], "partial");
  EXPECT_EQ(percent(*tab), "45%");
  EXPECT_TRUE(info(*tab).contains("Current Volume: 45.0 L (45.0%)"));

  // A hundred steps: screen follows each, the file gets the last value with one write.
  const int before = env.inventory->writes;
  slider(*tab)->setSliderDown(true);
  std::vector<double> shown;
  for (int v = 1; v <= 100; ++v) {
    slider(*tab)->setValue(v);
    // Lets any queued update run; on a 100 L tank each percent is one litre, so the chart volume
    // must equal v at every step.
    QApplication::processEvents();
    shown.push_back(chart(*tab).tanks[0].volume);
    ASSERT_EQ(percent(*tab), QString("%1%").arg(v));
  }
  EXPECT_EQ(shown.front(), 1.0);
  EXPECT_EQ(shown.back(), 100.0);
  slider(*tab)->setSliderDown(false);
  const int drag_writes = env.inventory->writes - before;
  EXPECT_GE(drag_writes, 1);
  EXPECT_LE(drag_writes, 3);  // one at release, plus one per pause of 250 ms on a slow machine
  // After release no save is left waiting, and the file holds the last step: 100 L, state full.
  EXPECT_FALSE(tab->save_pending());
  EXPECT_EQ(env.on_disk(id)["current_volume"], 100.0);
  EXPECT_EQ(env.on_disk(id)["state"], "full");
}

TEST(BallastTab, KeyboardMovesAreWrittenWhenTheSliderRests) {
  BallastTabEnv env;
  const std::string id = env.add("Tank", 200, 0);
  auto tab = env.tab();
  list(*tab)->setCurrentRow(0);
  // Five single steps of 1% on a 200 L tank make 10 L; keyboard moves are held until the slider
  // has been still for kSaveQuietMs.
  for (int i = 0; i < 5; ++i) slider(*tab)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_TRUE(tab->save_pending());
  EXPECT_EQ(env.inventory->writes, 0);
  QElapsedTimer t;
  t.start();
  while (tab->save_pending() && t.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  // The 5 ms margin allows for timer slack.
  EXPECT_GE(t.elapsed(), BallastManagerUIImpl::kSaveQuietMs - 5);
  EXPECT_EQ(env.inventory->writes, 1);
  EXPECT_EQ(env.on_disk(id)["current_volume"], 10.0);

  // A move still waiting when the tab goes is written, not lost.
  slider(*tab)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  tab.reset();
  EXPECT_EQ(env.on_disk(id)["current_volume"], 12.0);
}

TEST(BallastTab, FullAndEmptyButtons) {
  BallastTabEnv env;
  const std::string id = env.add("Big", 250, 10);
  auto tab = env.tab();
  list(*tab)->setCurrentRow(0);
  // Full sets 250 L (100%), then Empty sets 0 L; each click is one write.
  find<QPushButton>(*tab, "full_button")->click();
  EXPECT_TRUE(info(*tab).contains("Current Volume: 250.0 L (100.0%)"));
  EXPECT_TRUE(info(*tab).endsWith("State: full"));
  EXPECT_EQ(slider(*tab)->value(), 100);
  EXPECT_EQ(percent(*tab), "100%");
  EXPECT_EQ(env.on_disk(id)["current_volume"], 250.0);
  find<QPushButton>(*tab, "empty_button")->click();
  EXPECT_TRUE(info(*tab).endsWith("State: empty"));
  EXPECT_EQ(slider(*tab)->value(), 0);
  EXPECT_EQ(env.on_disk(id)["current_volume"], 0.0);
  EXPECT_EQ(env.inventory->writes, 2);

  tab->full_ballast(id, 30.5);
  EXPECT_EQ(env.on_disk(id)["current_volume"], 30.5);
  // 30.5 L of 250 L is 12.2%, shown on the slider as 12.
  EXPECT_EQ(slider(*tab)->value(), 12);
  tab->empty_ballast(id, -10);  // a negative amount counts as 0
  EXPECT_EQ(env.on_disk(id)["current_volume"], 30.5);
  tab->set_ballast_state(id, "maintenance");
  EXPECT_TRUE(info(*tab).endsWith("State: maintenance"));
  EXPECT_EQ(env.on_disk(id)["state"], "maintenance");
  const int writes = env.inventory->writes;
  tab->full_ballast("unknown", 5);
  tab->set_ballast_state("unknown", "x");
  // Calls with an unknown id write nothing.
  EXPECT_EQ(env.inventory->writes, writes);
}

TEST(BallastTab, EditingTheCapacityKeepsTheWaterThatFits) {
  struct Case {
    double capacity, volume, new_capacity, expected_volume;
    const char* state;
  };
  // First case: 100 L in a 100 L tank raised to 200 L keeps all the water, 50%, partial. Second:
  // 80 L in a tank cut to 50 L keeps 50 L, full.
  for (const Case c : {Case{100, 100, 200, 100, "partial"}, Case{100, 80, 50, 50, "full"}}) {
    BallastTabEnv env;
    const std::string id = env.add("Tank", c.capacity, c.volume, "aft");
    auto tab = env.tab();
    std::vector<std::string> edited;
    // Records each id announced by the edited event; exactly one, the tank's id, is expected.
    subscribe<events::BallastEdited>(*tab, [&](const events::BallastEdited& e) { edited.push_back(e.value); });
    test::RecordedBoxes boxes;
    test::ScriptedDialogs dialogs;
    dialogs.then([&](const DialogRequest& r) {
      auto* d = qobject_cast<BallastDialog*>(r.dialog);
      EXPECT_EQ(d->windowTitle(), "Edit Ballast");
      EXPECT_EQ(d->name_edit()->text(), "Tank");
      EXPECT_EQ(d->capacity_spin()->value(), c.capacity);
      EXPECT_EQ(d->position_combo()->currentText(), "aft");
      d->name_edit()->setText("Port tank");
      d->capacity_spin()->setValue(c.new_capacity);
      d->position_combo()->setCurrentText("Midship Port");
      return DialogAnswer{true, {}, {}};
    });
    list(*tab)->setCurrentRow(0);
    find<QPushButton>(*tab, "edit_ballast_button")->click();
    const Json disk = env.on_disk(id);
    EXPECT_EQ(disk["current_volume"], c.expected_volume);
    EXPECT_EQ(disk["capacity"], c.new_capacity);
    EXPECT_EQ(disk["state"], c.state);
    EXPECT_EQ(disk["name"], "Port tank");
    EXPECT_EQ(disk["position"], "Midship Port");  // as typed
    EXPECT_EQ(edited, std::vector<std::string>{id});
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Success");
    EXPECT_EQ(boxes.boxes[0].text, "Ballast 'Port tank' updated successfully");
    EXPECT_EQ(list(*tab)->item(0)->text(), "Port tank (Midship Port)");
    EXPECT_EQ(chart(*tab).tanks[0].volume, c.expected_volume);
  }
}

TEST(BallastTab, EditRefusals) {
  BallastTabEnv env;
  env.add("Tank", 100, 0);
  auto tab = env.tab();
  test::RecordedBoxes boxes;
  test::ScriptedDialogs dialogs;
  // With nothing selected the edit button is disabled, so the click does nothing.
  find<QPushButton>(*tab, "edit_ballast_button")->click();  // disabled: nothing
  EXPECT_TRUE(boxes.boxes.empty());
  // An unknown id shows an error box and opens no dialog.
  tab->edit_ballast("missing");
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].title, "Error");
  EXPECT_EQ(boxes.boxes[0].text, "Ballast with ID missing not found");
  EXPECT_TRUE(dialogs.requests.empty());
}

TEST(BallastTab, RemoveAsksAndResetsTheControls) {
  BallastTabEnv env;
  const std::string a = env.add("Keel", 100, 50);
  env.add("Bow", 80, 20);
  auto tab = env.tab();
  // Row 0 is Keel, the first tank added.
  list(*tab)->setCurrentRow(0);
  {
    test::RecordedBoxes no(QMessageBox::No);
    find<QPushButton>(*tab, "remove_ballast_button")->click();
    ASSERT_EQ(no.boxes.size(), 1u);
    EXPECT_EQ(no.boxes[0].title, "Remove Ballast");
    EXPECT_EQ(no.boxes[0].text, "Are you sure you want to remove the ballast 'Keel'?");
  }
  EXPECT_EQ(list(*tab)->count(), 2);
  test::RecordedBoxes yes(QMessageBox::Yes);
  find<QPushButton>(*tab, "remove_ballast_button")->click();
  // Yes removes Keel from the inventory, the list and the chart, and with the selection gone the
  // controls return to their reset state.
  EXPECT_EQ(env.json->get_ballast(a), nullptr);
  EXPECT_EQ(list(*tab)->count(), 1);
  EXPECT_EQ(chart(*tab).tanks.size(), 1u);
  expect_controls_reset(*tab);
}

TEST(BallastTab, FourTanksInTheChartAndItsDescription) {
  BallastTabEnv env;
  env.add("Forward", 300, 75, "forward");
  env.add("Aft", 200, 200, "aft");
  env.add("Port", 150, 0, "midship port");
  env.add("Starboard", 150, 112.5, "midship starboard");
  auto tab = env.tab();
  const auto& m = chart(*tab);
  ASSERT_EQ(m.tanks.size(), 4u);
  // Starboard holds 112.5 L of 150 L, 75%; tanks keep the order they were added in.
  EXPECT_EQ(m.tanks[3].percentage, 75.0);
  EXPECT_EQ(find<BallastChartWidget>(*tab, "ballast_chart")->accessibleDescription(),
            "Volume and capacity of each ballast tank: Forward: 75.0 L of 300.0 L (25.0%); Aft: 200.0 L of 200.0 L "
            "(100.0%); Port: 0.0 L of 150.0 L (0.0%); Starboard: 112.5 L of 150.0 L (75.0%).");
  QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(find<BallastChartWidget>(*tab, "ballast_chart"));
  ASSERT_NE(acc, nullptr);
  EXPECT_EQ(acc->text(QAccessible::Name), "Ballast Status");
  EXPECT_TRUE(acc->text(QAccessible::Description).contains("Starboard: 112.5 L of 150.0 L"));
  EXPECT_EQ(tab->get_ballast_status().size(), 4u);
  // Index 1 is Aft, 200 L of 200 L, so its state is full.
  EXPECT_EQ(tab->get_ballast_status()[1]["state"], "full");
}

// One malformed tank among ten hides only itself: the nine others are listed, a line of the tab
// names the bad one, and the file stays as it is until the crew changes something; the first
// change keeps a copy of it before writing the nine tanks and the change.
TEST(BallastTab, OneBadTankAmongTenHidesOnlyItselfAndIsNamed) {
  BallastTabEnv env;
  Json tanks = Json::array();
  // Ten tanks of 40 L in 100 L; the fourth gets a capacity that is text.
  for (int i = 1; i <= 10; ++i) {
    // Appended, not "Tank " + ...: GCC 12 warns (falsely) on that concatenation at -O3.
    const std::string n = std::to_string(i);
    std::string id = "t", name = "Tank ";
    id += n;
    name += n;
    Json t{{"id", id}, {"name", name}, {"capacity", 100}, {"current_volume", 40}};
    if (i == 4) t["capacity"] = "lots";
    tanks.push_back(t);
  }
  const std::string file = env.paths.get_ballast_inventory_file_path();
  const std::string text = tanks.dump(2);
  test::write_file(file, text);
  // A plain JSON inventory without the counter, since this test checks the file itself.
  auto tab = std::make_unique<BallastManagerUIImpl>(
      nullptr, env.services(std::make_shared<JsonBallastInventoryImpl>(env.paths)));
  tab->get_widget()->show();
  QListWidget* l = list(*tab);
  ASSERT_EQ(l->count(), 9);
  // Row 3 is Tank 5 because Tank 4 is skipped; the empty parentheses come from the records having
  // no position.
  EXPECT_EQ(l->item(3)->text(), "Tank 5 ()");
  EXPECT_EQ(chart(*tab).tanks.size(), 9u);
  auto* warning = find<QLabel>(*tab, "load_problems");
  EXPECT_TRUE(warning->isVisible());
  EXPECT_TRUE(warning->text().contains("ballast_inventory.json"));
  // Records are numbered from 1 and the bad one is named by its name.
  EXPECT_TRUE(warning->text().contains("record 4 of 10 (\"Tank 4\"): could not convert 'capacity'")) << warning->text().toStdString();

  // Looking is not changing: selecting a tank writes nothing.
  l->setCurrentRow(0);
  EXPECT_EQ(test::read_file(file), text);
  EXPECT_TRUE(test::kept_copies(file).empty());

  // The first change keeps one copy holding the original text, then rewrites the file with the
  // nine good tanks, Tank 1 now at 100 L.
  find<QPushButton>(*tab, "full_button")->click();
  const auto copies = test::kept_copies(file);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(test::read_file(copies[0]), text);
  const Json saved = Json::parse(test::read_file(file));
  ASSERT_EQ(saved.size(), 9u);
  EXPECT_EQ(saved[0]["current_volume"], 100.0);

  // A file that reads whole shows no such line.
  BallastTabEnv clean;
  clean.add("Keel", 100, 40);
  auto fine = clean.tab();
  // This tab is shown, so isVisible reflects the label itself.
  EXPECT_FALSE(find<QLabel>(*fine, "load_problems")->isVisible());
}

TEST(BallastTab, ConfigCarriesTheEnabledFlagAndTheTanks) {
  BallastTabEnv env;
  env.add("Keel", 100, 40);
  auto tab = env.tab();
  // An empty config leaves the tab enabled; a false flag disables the tab and its widget.
  tab->set_config(Json::object());
  EXPECT_TRUE(tab->is_enabled());
  tab->set_config(Json{{"enabled", false}});
  EXPECT_FALSE(tab->is_enabled());
  EXPECT_FALSE(tab->get_widget()->isEnabled());
  // The returned config carries the flag and the tanks as stored, here Keel at 40 L.
  const Json cfg = tab->get_config();
  EXPECT_EQ(cfg["enabled"], false);
  ASSERT_EQ(cfg["ballasts"].size(), 1u);
  EXPECT_EQ(cfg["ballasts"][0]["name"], "Keel");
  EXPECT_EQ(cfg["ballasts"][0]["current_volume"], 40.0);
}

}  // namespace
}  // namespace skv::ui
