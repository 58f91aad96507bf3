/*
 * Tests the sail manager tab on real sail services over a temporary folder, with a controllable
 * fake in place of the maneuver predictor. `SailTabEnv` creates the inventory, then a
 * configuration manager whose clock advances one minute per reading, and hands them to the tab
 * through a `ServiceSet`. Helpers find widgets by object name, read list rows through model roles,
 * and send real mouse and key events, so check toggling runs through the views as it would for a
 * user. `FakePredictor` can block its worker calls, which lets tests watch the busy state, the
 * disabled buttons and ignored repeat requests. `wait_until_idle` then pumps events until results
 * arrive. The rest covers usage formatting, lazy reading, dialogs, stored configuration, missing
 * services, damaged files and swapping services.
 */
#include "ui/tabs/sail_manager_ui_impl.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextEdit>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "config/path_manager_impl.h"
#include "core/console.h"
#include "qt_test_env.h"
#include "sails/ai_maneuver_predictor_interface.h"
#include "sails/json_sail_inventory_impl.h"
#include "sails/sail_configuration_manager_impl.h"
#include "sails/sail_impl.h"
#include "storage/parquet_io.h"
#include "sails/ai_maneuver_predictor_impl.h"
#include "test_support.h"
#include "ui/folder_services.h"
#include "ui/dialogs/sail_dialog.h"
#include "ui/widgets/lazy_list_model.h"

namespace skv::ui {
namespace {

namespace fs = std::filesystem;

// A predictor whose answers the test sets, and that can hold the worker until released.
class FakePredictor : public AIManeuverPredictorInterface {
 public:
  // Returned unchanged by `train_model`; tests set its fields before triggering training.
  ManeuverTrainingResult training;
  // With 125.4 the tab prints "125.40 seconds" and "2 minutes and 5 seconds"; 125.4 s is 2 min 5.4
  // s, and the fraction is dropped.
  std::optional<double> prediction = 125.4;
  std::string failure;  // non-empty: the prediction fails with this message
  // These counters are atomic because the calls run on the tab's worker thread while the test
  // thread reads them.
  std::atomic<int> predict_calls{0};
  std::atomic<int> train_calls{0};

  // Once held, every later predict or train call blocks in `wait()`. It is set before clicking, so
  // the test can observe the busy tab.
  void hold() {
    std::lock_guard<std::mutex> l(m_);
    held_ = true;
  }
  // The flag is cleared under the mutex before notifying. Because `wait()` rechecks `held_` in its
  // predicate, a release that happens before the worker starts waiting is not lost.
  void release() {
    {
      std::lock_guard<std::mutex> l(m_);
      held_ = false;
    }
    cv_.notify_all();
  }

  ManeuverTrainingResult train_model(const PathManagerInterface&) override {
    // The count rises before blocking, so a held call already shows as made.
    ++train_calls;
    wait();
    return training;
  }
  ManeuverPredictionResult predict_maneuver_time(const std::vector<SailInterface*>& current,
                                                 const std::vector<SailInterface*>& target,
                                                 const SailInventoryInterface&) override {
    ++predict_calls;
    wait();
    ManeuverPredictionResult r;
    r.details.current_sails = current;
    r.details.target_sails = target;
    // On failure only `message` and `traceback` are filled. The tab prints them as two lines after
    // the error mark.
    if (!failure.empty()) {
      r.message = failure;
      r.traceback = "trace line";
      return r;
    }
    r.success = true;
    r.prediction = prediction;
    // Install and remove lists are computed by sail id. With current {Genoa} and target {Spi}, Spi
    // is installed and Genoa removed.
    for (SailInterface* t : target) {
      bool in_current = false;
      for (SailInterface* c : current) in_current = in_current || c->id() == t->id();
      if (!in_current) r.details.sails_to_install.push_back(t);
    }
    for (SailInterface* c : current) {
      bool in_target = false;
      for (SailInterface* t : target) in_target = in_target || c->id() == t->id();
      if (!in_target) r.details.sails_to_remove.push_back(c);
    }
    return r;
  }
  // The tab prints this path after a successful training.
  std::string get_model_path() const override { return "/models/m.pkl"; }
  std::optional<std::map<std::string, double>> get_model_metrics() override { return std::nullopt; }

 private:
  void wait() {
    std::unique_lock<std::mutex> l(m_);
    // The predicate guards against spurious wakeups and against a release that arrived before this
    // wait began.
    cv_.wait(l, [this] { return !held_; });
  }
  std::mutex m_;
  std::condition_variable cv_;
  bool held_ = false;
};

// Real services on a temporary data folder; the clock advances one minute per reading, so a
// maneuver lasts a known time.
struct SailTabEnv {
  // Members initialize in declaration order: the folder, then the config written into it, then the
  // path manager and inventory built on it.
  test::TempDir root;
  console::Capture quiet;
  std::string cfg = test::make_config(root);
  PathManagerImpl paths{cfg};
  std::shared_ptr<JsonSailInventoryImpl> inventory = std::make_shared<JsonSailInventoryImpl>(paths);
  // A fixed starting time. Only the one-minute steps matter, giving each maneuver a known
  // duration.
  std::int64_t clock_us = 1'700'000'000LL * kMicrosPerSecond;
  std::shared_ptr<SailConfigurationManagerImpl> manager;
  std::shared_ptr<FakePredictor> fake = std::make_shared<FakePredictor>();

  SailTabEnv() { make_manager(); }
  // The manager is rebuilt whenever a test replaces `inventory`, so that it works on the new
  // inventory. The clock lambda captures `this`, so the env must outlive the manager.
  void make_manager() {
    manager = std::make_shared<SailConfigurationManagerImpl>(inventory, paths, [this] {
      clock_us += 60 * kMicrosPerSecond;
      return Timestamp{clock_us};
    });
  }
  // Every sail gets area 20.0. The returned string is the id the inventory assigned.
  std::string add(const std::string& name, const std::string& type, double usage = 0.0) {
    auto s = std::make_unique<SailImpl>(name, type, 20.0);
    s->set_usage_seconds(usage);
    return inventory->add_sail(std::move(s));
  }
  // Makes the ids the active set through one maneuver.
  void activate(const std::vector<std::string>& ids) {
    manager->start_maneuver();
    manager->set_active_sails(ids);
    // Ending the maneuver commits the set, and the tab is built outside maneuver mode.
    manager->end_maneuver();
  }
  // The services the main window hands over; the fake predictor or the real one on the folder.
  ServiceSet services(bool fake_predictor = true) {
    ServiceSet s;
    // The env owns the path manager by value, so the tab receives a non-owning pointer to it.
    s.paths = unowned_paths();
    s.sail_inventory = inventory;
    s.sail_config_manager = manager;
    if (fake_predictor) s.predictor = fake;
    else s.predictor = std::make_shared<AIManeuverPredictorImpl>(paths);
    return s;
  }
  std::shared_ptr<PathManagerInterface> unowned_paths() { return test::unowned<PathManagerInterface>(paths); }
  std::unique_ptr<SailManagerUIImpl> tab(bool fake_predictor = true) {
    auto t = std::make_unique<SailManagerUIImpl>(nullptr, services(fake_predictor));
    // The widget is sized and shown so the views lay out rows. `visualRect` in `click_row` needs
    // that geometry.
    t->get_widget()->resize(1200, 800);
    t->get_widget()->show();
    return t;
  }
};

template <class T>
T* find(SailManagerUIImpl& tab, const char* name) {
  T* w = tab.get_widget()->findChild<T*>(name);
  // A missing child is reported with its object name, instead of failing at some later line.
  EXPECT_NE(w, nullptr) << name;
  return w;
}

QListView* sail_list(SailManagerUIImpl& t) { return find<QListView>(t, "sail_list"); }
QListView* target_list(SailManagerUIImpl& t) { return find<QListView>(t, "target_list"); }
// Every list has a single column, so a row is addressed as (row, 0).
QModelIndex at(const QListView* list, int row) { return list->model()->index(row, 0); }
int count(const QListView* list) { return list->model()->rowCount(); }
QStringList rows(const QListView* list) {
  QStringList out;
  for (int i = 0; i < count(list); ++i) out << at(list, i).data().toString();
  return out;
}
std::vector<bool> checks(const QListView* list) {
  std::vector<bool> out;
  // The check state is read through the model's `Qt::CheckStateRole`, not the view, so it shows
  // what the tab stored.
  for (int i = 0; i < count(list); ++i) out.push_back(at(list, i).data(Qt::CheckStateRole).toInt() == Qt::Checked);
  return out;
}
QString pane(SailManagerUIImpl& t) { return find<QPlainTextEdit>(t, "results_text")->toPlainText(); }

// A real mouse click on a row: on its check box, or on its text.
void click_row(QListView* list, int row, bool on_check_box = false) {
  // The event is aimed at the row's centre, or at the check indicator, which is found the way the
  // style lays it out for a checkable item.
  const QRect rect = list->visualRect(at(list, row));
  QPoint at = rect.center();
  if (on_check_box) {
    QStyleOptionViewItem opt;
    opt.initFrom(list);
    opt.rect = rect;
    opt.features |= QStyleOptionViewItem::HasCheckIndicator;
    at = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, list).center();
  }
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    // The press carries `LeftButton` in its buttons and the release carries none, matching real
    // mouse events. Events go to the viewport, where item views handle the mouse.
    QMouseEvent e(type, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &e);
  }
  // Queued handlers run now, so the effects can be checked right after the click.
  QApplication::processEvents();
}

void wait_until_idle(SailManagerUIImpl& t) {
  QElapsedTimer timer;
  timer.start();
  while (t.predictor_busy() && timer.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_FALSE(t.predictor_busy());
}

TEST(SailUsageFormat, DaysHoursMinutesNeverSeconds) {
  struct Case {
    double seconds;
    const char* text;
  };
  // 183780 s is 2×86400 + 3×3600 + 3×60, giving `2j 3h 3m`. 200000.7 s leaves 27200 s after two
  // days, or 7 h and 2000 s, giving `33m` with 20 s dropped. NaN and 1e300 both show zeros.
  for (const Case c : {Case{0, "0j 0h 0m"}, Case{86399, "0j 23h 59m"}, Case{183780, "2j 3h 3m"},
                       Case{200000.7, "2j 7h 33m"}, Case{59.99, "0j 0h 0m"}, Case{std::nan(""), "0j 0h 0m"},
                       Case{1e300, "0j 0h 0m"}})
    EXPECT_EQ(format_usage(c.seconds), c.text) << c.seconds;
}

TEST(SailTab, EmptyInventoryShowsEmptyListsAndAsksForTargets) {
  SailTabEnv env;
  auto tab = env.tab();
  EXPECT_EQ(count(sail_list(*tab)), 0);
  EXPECT_EQ(count(target_list(*tab)), 0);
  EXPECT_EQ(find<QComboBox>(*tab, "edit_combo")->count(), 0);
  EXPECT_EQ(find<QLabel>(*tab, "maneuver_indicator")->text(), "INACTIVE");
  EXPECT_TRUE(find<QPushButton>(*tab, "start_maneuver_button")->isEnabled());
  EXPECT_FALSE(find<QPushButton>(*tab, "end_maneuver_button")->isEnabled());
  EXPECT_TRUE(find<QTextEdit>(*tab, "info_text")->toPlainText().contains("No active sails."));

  // With no target checked, the tab answers in the results pane and never calls the predictor.
  find<QPushButton>(*tab, "predict_button")->click();
  EXPECT_EQ(pane(*tab), QString::fromUtf8("❌ Please select at least one sail for prediction by clicking it (it will be "
                                          "checked and highlighted in bright green)."));
  EXPECT_EQ(env.fake->predict_calls, 0);

  test::RecordedBoxes boxes;
  find<QPushButton>(*tab, "edit_button")->click();
  find<QPushButton>(*tab, "remove_button")->click();
  find<QPushButton>(*tab, "select_button")->click();
  // With nothing chosen, each of the three buttons shows its own "No Selection" box.
  ASSERT_EQ(boxes.boxes.size(), 3u);
  EXPECT_EQ(boxes.boxes[0].text, "Please select a sail to edit");
  EXPECT_EQ(boxes.boxes[1].text, "Please select a sail to remove");
  EXPECT_EQ(boxes.boxes[2].text, "Please select a sail from the dropdown");
  for (const auto& b : boxes.boxes) EXPECT_EQ(b.title, "No Selection");
}

TEST(SailTab, RowsCarryIdLabelAndActiveLook) {
  SailTabEnv env;
  // The type is given in capitals and listed as "genois", so the row shows it lowercased.
  const std::string a = env.add("Genoa", "GENOIS", 200000.7);
  const std::string b = env.add("Main", "grand-voile");
  env.activate({a});
  auto tab = env.tab();
  QListView* list = sail_list(*tab);
  EXPECT_EQ(rows(list), (QStringList{QString::fromUtf8("✓ ACTIVE - Genoa (genois) - 2j 7h 33m"), "Main (grand-voile) - 0j 0h 0m"}));
  // `Qt::UserRole` holds the sail id, and `UserRole + 1` holds the label without the active
  // prefix.
  EXPECT_EQ(at(list, 0).data(Qt::UserRole).toString().toStdString(), a);
  EXPECT_EQ(at(list, 0).data(Qt::UserRole + 1).toString(), "Genoa (genois) - 2j 7h 33m");
  EXPECT_EQ(qvariant_cast<QBrush>(at(list, 0).data(Qt::BackgroundRole)).color(), QColor("#32CD32"));
  EXPECT_TRUE(qvariant_cast<QFont>(at(list, 0).data(Qt::FontRole)).bold());
  EXPECT_FALSE(qvariant_cast<QFont>(at(list, 1).data(Qt::FontRole)).bold());
  // Outside a maneuver the rows show the active set but cannot be checked.
  EXPECT_EQ(checks(list), (std::vector<bool>{true, false}));
  // Outside a maneuver the sail list is not checkable, while the target list stays checkable.
  EXPECT_FALSE(list->model()->flags(at(list, 0)) & Qt::ItemIsUserCheckable);
  auto* combo = find<QComboBox>(*tab, "edit_combo");
  EXPECT_EQ(combo->itemText(1), "Main (grand-voile) - 0j 0h 0m");
  // The combo follows inventory order and carries each sail's id as its item data.
  EXPECT_EQ(combo->itemData(1).toString().toStdString(), b);
  EXPECT_EQ(checks(target_list(*tab)), (std::vector<bool>{false, false}));
  EXPECT_TRUE(target_list(*tab)->model()->flags(at(target_list(*tab), 0)) & Qt::ItemIsUserCheckable);
}

// The program's inventory on the folder, counting the sails read one by one.
class CountingSailInventory : public JsonSailInventoryImpl {
 public:
  using JsonSailInventoryImpl::JsonSailInventoryImpl;
  // `read` is declared `mutable` because `get_sail` is `const`; it counts every sail fetched by
  // id.
  SailInterface* get_sail(const std::string& id) const override {
    ++read;
    return JsonSailInventoryImpl::get_sail(id);
  }
  mutable int read = 0;
};

// A long wardrobe is listed without reading every sail: both lists and the drop-down read the
// sails they show.
TEST(SailTab, ALongWardrobeIsReadWhereShown) {
  SailTabEnv env;
  std::string text = "[";
  // 20000 records are written straight into the inventory file, so the counting inventory has to
  // read them from disk.
  for (int i = 0; i < 20000; ++i)
    text += std::string(i ? "," : "") + R"({"id": "s)" + std::to_string(i) + R"(", "name": "Jib", "sail_type": "foc"})";
  test::write_file(env.inventory->file_path(), text + "]");
  auto counting = std::make_shared<CountingSailInventory>(env.paths);
  env.inventory = counting;
  // The manager is rebuilt after the inventory is replaced, so it reads through the counting
  // inventory as well.
  env.make_manager();
  auto tab = env.tab();
  // Pending events and a repaint let the views fetch the rows they show. Fewer than 1000 reads
  // across both lists and the combo means unseen sails were not read.
  QApplication::processEvents();
  tab->get_widget()->repaint();
  EXPECT_EQ(count(sail_list(*tab)), 20000);
  EXPECT_EQ(count(target_list(*tab)), 20000);
  EXPECT_EQ(find<QComboBox>(*tab, "edit_combo")->count(), 20000);
  EXPECT_EQ(find<QComboBox>(*tab, "edit_combo")->currentText(), "Jib (foc) - 0j 0h 0m");
  EXPECT_LT(counting->read, 1000);
}

TEST(SailTab, ClickOutsideManeuverExplainsAndChangesNothing) {
  SailTabEnv env;
  const std::string a = env.add("Genoa", "genois");
  env.activate({a});
  auto tab = env.tab();
  test::RecordedBoxes boxes;
  // A click on the text, a click on the check box, and a direct `toggle_sail` call each give one
  // "Maneuver Mode Required" box, for three in all.
  for (bool on_box : {false, true}) click_row(sail_list(*tab), 0, on_box);
  tab->toggle_sail(a);
  ASSERT_EQ(boxes.boxes.size(), 3u);
  EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Information);
  EXPECT_EQ(boxes.boxes[0].title, "Maneuver Mode Required");
  EXPECT_EQ(boxes.boxes[0].text,
            "You must start a maneuver to change sail selections.\n\nClick the 'Start Maneuver' button to enter maneuver mode.");
  EXPECT_EQ(checks(sail_list(*tab)), std::vector<bool>{true});
  EXPECT_EQ(env.manager->active_sail_ids(), (std::set<std::string>{a}));

  // An id that is not in the list gets its own box, the fourth.
  tab->toggle_sail("nope");
  ASSERT_EQ(boxes.boxes.size(), 4u);
  EXPECT_EQ(boxes.boxes[3].text, "Sail with ID nope not found in the list");
}

TEST(SailTab, ManeuverPrechecksActiveSailsAndEndsWithTheCheckedOnes) {
  SailTabEnv env;
  const std::string a = env.add("Genoa", "genois");
  const std::string b = env.add("Main", "grand-voile");
  const std::string c = env.add("Spi", "spi");
  env.activate({a});
  auto tab = env.tab();
  int started = 0;
  std::vector<std::vector<std::string>> ended;
  subscribe<events::ManeuverStarted>(*tab, [&](const events::ManeuverStarted&) { ++started; });
  subscribe<events::ManeuverEnded>(*tab, [&](const events::ManeuverEnded& e) { ended.push_back(e.value); });

  find<QPushButton>(*tab, "start_maneuver_button")->click();
  EXPECT_EQ(started, 1);
  QListView* list = sail_list(*tab);
  // Starting a maneuver prechecks the active set and makes the rows checkable.
  EXPECT_EQ(checks(list), (std::vector<bool>{true, false, false}));
  EXPECT_TRUE(list->model()->flags(at(list, 0)) & Qt::ItemIsUserCheckable);
  EXPECT_EQ(find<QLabel>(*tab, "maneuver_indicator")->text(), "ACTIVE");
  EXPECT_FALSE(find<QPushButton>(*tab, "start_maneuver_button")->isEnabled());

  // A click on the text, a click on the check box and the space key each flip one row once;
  // the view itself flips the check box in the last two.
  int flipped_by_view = 0;
  // `user_toggled` counts the flips the view made itself. A text click is flipped by the tab, so
  // only two of the three changes are counted.
  QObject::connect(qobject_cast<LazyListModel*>(list->model()), &LazyListModel::user_toggled, [&] { ++flipped_by_view; });
  click_row(list, 0);
  click_row(list, 1, /*on_check_box=*/true);
  list->setCurrentIndex(at(list, 2));
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
  QApplication::sendEvent(list, &space);
  QApplication::processEvents();
  EXPECT_EQ(checks(list), (std::vector<bool>{false, true, true}));
  EXPECT_EQ(flipped_by_view, 2);
  // During a maneuver a row's label follows its check box, so checked Main gains the ACTIVE prefix
  // before anything is saved.
  EXPECT_EQ(at(list, 1).data().toString(), QString::fromUtf8("✓ ACTIVE - Main (grand-voile) - 0j 0h 0m"));
  // Clicks toggle rows rather than select them, so the selection stays empty.
  EXPECT_TRUE(list->selectionModel()->selectedRows().isEmpty());
  const QString info = find<QTextEdit>(*tab, "info_text")->toPlainText();
  EXPECT_TRUE(info.contains("MANEUVER MODE ACTIVE"));
  EXPECT_TRUE(info.contains(QString::fromUtf8("• Main (grand-voile) - 0j 0h 0m")));
  // The info panel lists the checked sails, Main and Spi, and not the now unchecked Genoa.
  EXPECT_TRUE(info.contains(QString::fromUtf8("• Spi (spi)")));
  EXPECT_FALSE(info.contains("Genoa"));
  // Nothing reaches the manager before End Maneuver.
  EXPECT_EQ(env.manager->active_sail_ids(), (std::set<std::string>{a}));

  // Assistive technology sees the rows with their check state.
  QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(list);
  ASSERT_NE(acc, nullptr);
  // The accessible tree exposes one child per row, and each child carries its row's check state
  // and label.
  ASSERT_EQ(acc->childCount(), 3);
  EXPECT_TRUE(acc->child(1)->state().checkable);
  EXPECT_TRUE(acc->child(1)->state().checked);
  EXPECT_FALSE(acc->child(0)->state().checked);
  EXPECT_TRUE(acc->child(1)->text(QAccessible::Name).contains("Main"));

  // Uncheck everything: ending leaves no sail up and reports an empty list.
  click_row(list, 1);
  click_row(list, 2);
  find<QPushButton>(*tab, "end_maneuver_button")->click();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_TRUE(ended[0].empty());
  EXPECT_TRUE(env.manager->active_sail_ids().empty());
  EXPECT_FALSE(env.manager->in_maneuver_mode());
  EXPECT_TRUE(find<QTextEdit>(*tab, "info_text")->toPlainText().contains("No active sails."));

  // The next maneuver reports the chosen ids in list order.
  tab->start_maneuver();
  tab->toggle_sail(c);
  tab->toggle_sail(b);
  tab->end_maneuver();
  ASSERT_EQ(ended.size(), 2u);
  // `c` is toggled before `b`, yet the event lists `b` first, in list order rather than click
  // order.
  EXPECT_EQ(ended[1], (std::vector<std::string>{b, c}));

  test::RecordedBoxes boxes;
  // Ending again outside a maneuver shows an error box and emits no second event.
  tab->end_maneuver();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Failed to end maneuver (not in maneuver mode)");
  EXPECT_EQ(ended.size(), 2u);
}

TEST(SailTab, SaveToggleOnWithUnchangedSailsRecordsAManeuverWithNoFlags) {
  SailTabEnv env;
  const std::string a = env.add("Genoa", "genois");
  env.add("Code Zero", "code 0");
  env.activate({a});
  auto tab = env.tab();
  auto* toggle = find<QPushButton>(*tab, "save_maneuver_times_toggle");
  EXPECT_EQ(toggle->text(), "Save maneuver time: OFF");
  EXPECT_EQ(toggle->toolTip(), "Toggle to save maneuver times (independent of Save Data)");
  // Calling `toggle()` directly shows the tab follows the button's toggled state, not the click
  // signal.
  toggle->toggle();  // as the keyboard or assistive technology does: no click
  EXPECT_EQ(toggle->text(), "Save maneuver time: ON");
  EXPECT_TRUE(env.manager->save_maneuver_times());

  tab->start_maneuver();
  tab->end_maneuver();
  const auto table = read_parquet(env.manager->maneuver_data_file_path());
  ASSERT_TRUE(table);
  ASSERT_EQ(table->num_rows(), 1u);
  // Each sail gives a remove and an install column, its name lowercased with spaces turned to
  // underscores, so "Code Zero" becomes `code_zero`. Nothing changed, so every flag is false.
  EXPECT_EQ(table->column_names(),
            (std::vector<std::string>{"maneuver_start_time", "maneuver_end_time", "maneuver_duration_seconds",
                                      "remove_genoa", "install_genoa", "remove_code_zero", "install_code_zero"}));
  for (const char* col : {"remove_genoa", "install_genoa", "remove_code_zero", "install_code_zero"})
    EXPECT_EQ(table->at(0, col), Value(false)) << col;
  EXPECT_EQ(tab->get_config()["save_maneuver_times"], true);
}

TEST(SailTab, PredictionShowsTimeSailsAndChangesOffTheGuiThread) {
  SailTabEnv env;
  const std::string a = env.add("Genoa", "genois");
  env.add("Spi <b>", "spi");
  env.activate({a});
  auto tab = env.tab();
  // The predictor is held, so the tab stays busy long enough to test the disabled buttons.
  env.fake->hold();
  click_row(target_list(*tab), 1);
  auto* predict = find<QPushButton>(*tab, "predict_button");
  auto* train = find<QPushButton>(*tab, "train_button");
  predict->click();
  EXPECT_TRUE(tab->predictor_busy());
  EXPECT_FALSE(predict->isEnabled());
  EXPECT_FALSE(train->isEnabled());
  // Both repeat requests are dropped while busy, which leaves one predict call and no train call.
  tab->predict_maneuver_time();  // a second request while one runs does nothing
  tab->train_model();
  env.fake->release();
  wait_until_idle(*tab);
  EXPECT_EQ(env.fake->predict_calls, 1);
  EXPECT_EQ(env.fake->train_calls, 0);
  EXPECT_TRUE(predict->isEnabled());
  // The sail name containing `<b>` appears literally, because the pane holds plain text.
  EXPECT_EQ(pane(*tab).split('\n'),
            (QStringList{QString::fromUtf8("🔮 Predicted maneuver time: 125.40 seconds"),
                         QString::fromUtf8("⏱️ That's approximately 2 minutes and 5 seconds"), "",
                         QString::fromUtf8("📋 Currently active sails:"), QString::fromUtf8("• Genoa (genois)"), "",
                         QString::fromUtf8("🎯 Target sail configuration:"), QString::fromUtf8("• Spi <b> (spi)"), "",
                         QString::fromUtf8("➕ Sails to be installed:"), QString::fromUtf8("• Spi <b> (spi)"), "",
                         QString::fromUtf8("➖ Sails to be removed:"), QString::fromUtf8("• Genoa (genois)")}));

  env.fake->failure = "Error: feature names differ";
  tab->predict_maneuver_time();
  wait_until_idle(*tab);
  EXPECT_EQ(pane(*tab), QString::fromUtf8("❌ Error: feature names differ\ntrace line"));

  // A checked row whose sail has gone since the list was filled.
  auto other = env.add("Jib", "foc");
  tab->update_sail_list();
  click_row(target_list(*tab), 2);
  env.inventory->remove_sail(other);
  tab->predict_maneuver_time();
  // The pane is read without waiting, so this error is reported before any worker call.
  EXPECT_EQ(pane(*tab), QString::fromUtf8("❌ Error: Could not find selected sails."));
}

TEST(SailTab, TrainingShowsProgressThenMetricsOrTheRefusal) {
  SailTabEnv env;
  auto tab = env.tab();
  env.fake->training.success = true;
  env.fake->training.message = "Model trained and saved successfully!";
  env.fake->training.metrics = {{"mae", 3.14159}, {"r2", 0.87654}};
  env.fake->hold();
  find<QPushButton>(*tab, "train_button")->click();
  // The progress line is shown at once, before the held worker returns.
  EXPECT_EQ(pane(*tab), "Training AI model for maneuver time prediction...");
  EXPECT_FALSE(find<QPushButton>(*tab, "predict_button")->isEnabled());
  env.fake->release();
  wait_until_idle(*tab);
  // MAE 3.14159 prints with two decimals as 3.14, and R² 0.87654 with three as 0.877.
  EXPECT_EQ(pane(*tab).split('\n'),
            (QStringList{"Training AI model for maneuver time prediction...", QString::fromUtf8("🧪 MAE: 3.14 seconds"),
                         QString::fromUtf8("📈 R²: 0.877"), "",
                         QString::fromUtf8("✅ Model trained and saved successfully!"),
                         QString::fromUtf8("📁 Model saved to: /models/m.pkl")}));

  // A default-constructed result is a failure, so its message becomes the last line after the
  // error mark.
  env.fake->training = {};
  env.fake->training.message = "Not enough data to train the AI. You need at least five maneuver recordings, then try again.";
  tab->train_model();
  wait_until_idle(*tab);
  EXPECT_EQ(pane(*tab).split('\n').last(),
            QString::fromUtf8("❌ Not enough data to train the AI. You need at least five maneuver recordings, then try again."));
}

TEST(SailTab, RealPredictorRefusesAModelFileThatIsNotOurs) {
  SailTabEnv env;
  const std::string a = env.add("Genoa", "genois");
  env.add("Main", "grand-voile");
  const fs::path model = fs::path(env.paths.get_data_dir()) / "models" / "maneuver_prediction_model.pkl";
  // The file's contents are not a model the real predictor accepts.
  test::write_file(model, "\x80\x04\x95 a pickle, not a model");
  env.activate({a});
  auto tab = env.tab(/*fake_predictor=*/false);
  click_row(target_list(*tab), 1);
  tab->predict_maneuver_time();
  wait_until_idle(*tab);
  EXPECT_EQ(pane(*tab), QString::fromUtf8("❌ Error: Model not loaded. Please train the model first."));

  tab->train_model();
  wait_until_idle(*tab);
  EXPECT_EQ(pane(*tab).split('\n'),
            (QStringList{"Training AI model for maneuver time prediction...",
                         QString::fromUtf8("❌ Maneuver data file not found. Please record maneuvers before training the model.")}));
  // The failed load and the failed training leave the existing file byte for byte as written.
  EXPECT_EQ(test::read_file(model), "\x80\x04\x95 a pickle, not a model");
}

// Fills the sail dialog and presses OK.
test::ScriptedDialogs::Step fill(const QString& name, const QString& type, double area, const QString& maker,
                                 const QString& year, int min, int max) {
  // The step checks the window title, so it only accepts the Add dialog. The returned answer
  // presses OK.
  return [=](const DialogRequest& r) {
    auto* d = qobject_cast<SailDialog*>(r.dialog);
    EXPECT_NE(d, nullptr);
    if (!d) return DialogAnswer{};
    EXPECT_EQ(d->windowTitle(), "Add Sail");
    d->name_edit()->setText(name);
    d->type_combo()->setCurrentText(type);
    d->area_spin()->setValue(area);
    d->manufacturer_edit()->setText(maker);
    d->year_edit()->setText(year);
    d->angle_min_spin()->setValue(min);
    d->angle_max_spin()->setValue(max);
    return DialogAnswer{true, {}, {}};
  };
}

TEST(SailTab, AddAndEditThroughTheDialogAtItsLimits) {
  SailTabEnv env;
  auto tab = env.tab();
  std::vector<std::string> added, edited;
  subscribe<events::SailAdded>(*tab, [&](const events::SailAdded& e) { added.push_back(e.value); });
  subscribe<events::SailEdited>(*tab, [&](const events::SailEdited& e) { edited.push_back(e.value); });
  const QString long_name(300, QChar('N'));
  test::RecordedBoxes boxes;
  test::ScriptedDialogs dialogs;
  // The first fill pushes past the dialog's limits: area above its maximum, a year that is not a
  // number, and angles given in reverse order. The third dialog is cancelled.
  dialogs.then(fill(long_name, "SPI", 600.0, "Maker", "abc", 120, 30))
      .then(fill("", "Code 0", 500.0, "", " 2021 ", 0, 180))
      .then_cancel();
  find<QPushButton>(*tab, "add_button")->click();
  find<QPushButton>(*tab, "add_button")->click();
  find<QPushButton>(*tab, "add_button")->click();
  ASSERT_EQ(dialogs.requests.size(), 3u);
  // Only the two accepted dialogs add a sail, and the cancelled one shows no box, so there are two
  // boxes.
  ASSERT_EQ(added.size(), 2u);
  SailInterface* first = env.inventory->get_sail(added[0]);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name(), long_name.toStdString());
  // The type typed as "SPI" is stored lowercased.
  EXPECT_EQ(first->sail_type(), "spi");
  EXPECT_DOUBLE_EQ(first->area(), 500.0);  // the field stops at its maximum
  EXPECT_EQ(first->year(), std::nullopt);  // "abc" is dropped silently
  // The angles were entered as min 120 and max 30, and are stored as 30 and 120.
  EXPECT_EQ(first->metadata()["angle_min_deg"], 30);
  EXPECT_EQ(first->metadata()["angle_max_deg"], 120);
  SailInterface* second = env.inventory->get_sail(added[1]);
  // An empty name is accepted, and the year " 2021 " is read as 2021 once its spaces are trimmed.
  EXPECT_EQ(second->name(), "");
  EXPECT_EQ(second->year(), 2021);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].title, "Success");
  EXPECT_EQ(boxes.boxes[0].text, "Sail '" + long_name + "' added successfully");
  EXPECT_EQ(count(sail_list(*tab)), 2);

  // Edit: the dialog comes filled; the type is kept as typed; a null angle reads as 0.
  second->metadata()["angle_max_deg"] = nullptr;
  dialogs.then([&](const DialogRequest& r) {
    auto* d = qobject_cast<SailDialog*>(r.dialog);
    EXPECT_EQ(d->windowTitle(), "Edit Sail");
    // The combo shows the type lowercased as it was stored. The new "Code 0 Big" is then kept with
    // its capitals, unlike on add.
    EXPECT_EQ(d->type_combo()->currentText(), "code 0");
    EXPECT_EQ(d->year_edit()->text(), "2021");
    EXPECT_EQ(d->angle_max_spin()->value(), 0);
    d->name_edit()->setText("Code Zero");
    d->type_combo()->setCurrentText("Code 0 Big");
    d->angle_max_spin()->setValue(150);
    return DialogAnswer{true, {}, {}};
  });
  tab->edit_sail(added[1]);
  EXPECT_EQ(edited, std::vector<std::string>{added[1]});
  EXPECT_EQ(second->name(), "Code Zero");
  EXPECT_EQ(second->sail_type(), "Code 0 Big");
  EXPECT_EQ(second->metadata()["angle_max_deg"], 150);
  // The new type appears in the inventory file, so the edit is written to disk.
  EXPECT_NE(test::read_file(env.inventory->file_path()).find("Code 0 Big"), std::string::npos);
  EXPECT_EQ(boxes.boxes.back().text, "Sail 'Code Zero' updated successfully");

  tab->edit_sail("missing");
  EXPECT_EQ(boxes.boxes.back().text, "Sail with ID missing not found");
}

TEST(SailTab, CrewTextIsPlainInTheInformationPanel) {
  SailTabEnv env;
  const std::string a = env.add("<b>Jib</b> & <i>Co", "<script>");
  env.activate({a});
  auto tab = env.tab();
  const QString info = find<QTextEdit>(*tab, "info_text")->toPlainText();
  // Markup in a name or type is shown as literal text in the info panel.
  EXPECT_TRUE(info.contains(QString::fromUtf8("• <b>Jib</b> & <i>Co (<script>) - 0j 0h 0m"))) << info.toStdString();
}

TEST(SailTab, RemoveAsksFirstAndLeavesAnActiveIdOutsideAManeuver) {
  SailTabEnv env;
  const std::string a = env.add("Genoa", "genois");
  const std::string b = env.add("Main", "grand-voile");
  env.activate({a, b});
  auto tab = env.tab();
  std::vector<std::string> removed;
  subscribe<events::SailRemoved>(*tab, [&](const events::SailRemoved& e) { removed.push_back(e.value); });
  {
    test::RecordedBoxes no(QMessageBox::No);
    tab->remove_sail(a);
    ASSERT_EQ(no.boxes.size(), 1u);
    EXPECT_EQ(no.boxes[0].kind, BoxKind::Question);
    EXPECT_EQ(no.boxes[0].title, "Confirm Deletion");
    EXPECT_EQ(no.boxes[0].text, "Are you sure you want to delete the sail 'Genoa'?");
  }
  // Answering No keeps the sail in the inventory.
  EXPECT_NE(env.inventory->get_sail(a), nullptr);

  test::RecordedBoxes yes(QMessageBox::Yes);
  // Selected through the combo box and the Select button, then Remove.
  find<QComboBox>(*tab, "edit_combo")->setCurrentIndex(0);
  find<QPushButton>(*tab, "select_button")->click();
  // The Select button picks the combo's current sail as the one Edit and Remove act on, and says
  // so in a box.
  EXPECT_EQ(yes.boxes.back().text, "Selected sail: Genoa (genois) - 0j 0h 0m for edit/remove");
  find<QPushButton>(*tab, "remove_button")->click();
  EXPECT_EQ(removed, std::vector<std::string>{a});
  EXPECT_EQ(env.inventory->get_sail(a), nullptr);
  // Outside a maneuver the removed id stays in the active set, and the list simply omits it.
  EXPECT_TRUE(env.manager->active_sail_ids().count(a));  // stays, skipped as unknown
  EXPECT_EQ(rows(sail_list(*tab)), QStringList{QString::fromUtf8("✓ ACTIVE - Main (grand-voile) - 0j 0h 0m")});
  EXPECT_EQ(yes.boxes.back().text, "Sail 'Genoa' removed successfully");
  EXPECT_EQ(tab->get_active_sails().size(), 1u);
  // `get_active_sails()` reports only sails still in the inventory. A sail added without a year
  // reports it as null.
  EXPECT_EQ(tab->get_active_sails()[0]["name"], "Main");
  EXPECT_EQ(tab->get_active_sails()[0]["type"], "grand-voile");
  EXPECT_TRUE(tab->get_active_sails()[0]["year"].is_null());

  // During a maneuver the removed sail's activation ends first.
  tab->start_maneuver();
  tab->remove_sail(b);
  EXPECT_FALSE(env.manager->active_sail_ids().count(b));
}

TEST(SailTab, StoredConfigurationPassesThroughOneManeuver) {
  SailTabEnv env;
  const std::string a = env.add("Genoa", "genois");
  auto tab = env.tab();
  const auto history_rows = [&] { return env.manager->load_sail_state_from_parquet().num_rows(); };
  // The history row count is taken as a baseline before any configuration is applied.
  const std::size_t before = history_rows();

  tab->set_config(Json::object());  // an empty map changes nothing
  EXPECT_EQ(history_rows(), before);
  EXPECT_EQ(tab->get_config(), (Json{{"in_maneuver_mode", false}, {"active_sail_ids", Json::array()},
                                     {"save_maneuver_times", false}}));

  // The non-string 42 is dropped. `unknown-id` reaches the manager, but `get_config` reports only
  // `a`, the one known sail, and the change appends one history row.
  tab->set_config(Json{{"active_sail_ids", {a, 42, "unknown-id"}}, {"in_maneuver_mode", false},
                       {"save_maneuver_times", true}});
  EXPECT_EQ(history_rows(), before + 1);
  EXPECT_FALSE(env.manager->in_maneuver_mode());
  EXPECT_EQ(env.manager->active_sail_ids(), (std::set<std::string>{a, "unknown-id"}));
  EXPECT_TRUE(env.manager->save_maneuver_times());
  EXPECT_EQ(find<QPushButton>(*tab, "save_maneuver_times_toggle")->text(), "Save maneuver time: ON");
  EXPECT_EQ(checks(sail_list(*tab)), std::vector<bool>{true});
  EXPECT_EQ(tab->get_config(),
            (Json{{"in_maneuver_mode", false}, {"active_sail_ids", {a}}, {"save_maneuver_times", true}}));

  // A stored open maneuver stays open.
  tab->set_config(Json{{"active_sail_ids", Json::array()}, {"in_maneuver_mode", true}});
  EXPECT_TRUE(env.manager->in_maneuver_mode());
  EXPECT_EQ(find<QLabel>(*tab, "maneuver_indicator")->text(), "ACTIVE");
  // This configuration omits `save_maneuver_times`, so the earlier ON setting stays.
  EXPECT_TRUE(find<QPushButton>(*tab, "save_maneuver_times_toggle")->isChecked());
}

TEST(SailTab, MissingServicesAreReported) {
  test::TempDir root;
  const std::string cfg = test::make_config(root);
  // Only paths and a predictor are given; the inventory and configuration manager are absent.
  ServiceSet services;
  services.paths = std::make_shared<PathManagerImpl>(cfg);
  services.predictor = std::make_shared<FakePredictor>();
  SailManagerUIImpl tab(nullptr, services);
  test::RecordedBoxes boxes;
  struct Case {
    std::function<void()> act;
    const char* text;
  };
  const Case cases[] = {
      {[&] { tab.start_maneuver(); }, "Sail configuration manager not initialized"},
      {[&] { tab.end_maneuver(); }, "Sail configuration manager not initialized"},
      {[&] { tab.toggle_sail("x"); }, "Sail configuration manager not initialized"},
      {[&] { tab.add_sail(); }, "Sail inventory not initialized"},
      {[&] { tab.edit_sail("x"); }, "Sail inventory not initialized"},
      {[&] { tab.remove_sail("x"); }, "Sail inventory or configuration manager not initialized"},
  };
  for (const Case& c : cases) {
    // Boxes are cleared each round, so each action must show exactly one Error box of its own.
    boxes.boxes.clear();
    c.act();
    ASSERT_EQ(boxes.boxes.size(), 1u) << c.text;
    EXPECT_EQ(boxes.boxes[0].title, "Error");
    EXPECT_EQ(boxes.boxes[0].text, c.text);
  }
  // Prediction reports the missing services in the results pane rather than in a box.
  tab.predict_maneuver_time();
  EXPECT_EQ(pane(tab), QString::fromUtf8("❌ Error: Sail inventory or configuration manager not initialized"));
  EXPECT_EQ(tab.get_config(), (Json{{"in_maneuver_mode", false}, {"active_sail_ids", Json::array()},
                                    {"save_maneuver_times", false}}));
}

// One bad record hides only itself, and a line of the tab names it. A name with a tab, a line
// break or a direction control stays one plain row.
TEST(SailTab, DamagedInventoryShowsWhatLoadedAndNamesTheRest) {
  SailTabEnv env;
  // The second record lacks an id, and the third name holds a tab, a line break and direction
  // controls.
  test::write_file(env.inventory->file_path(),
                   R"([{"id": "a1", "name": "Genoa", "sail_type": "genois"}, {"name": "no id", "sail_type": "spi"},
                       {"id": "a3", "name": "Jib\tNo.\n2\u202E\u200F", "sail_type": "foc"}])");
  env.inventory = std::make_shared<JsonSailInventoryImpl>(env.paths);
  env.make_manager();
  auto tab = env.tab();
  // The record without an id is skipped. The tab and line break become spaces, and the controls
  // are dropped, giving "Jib No. 2".
  EXPECT_EQ(rows(sail_list(*tab)), (QStringList{"Genoa (genois) - 0j 0h 0m", "Jib No. 2 (foc) - 0j 0h 0m"}));
  const QString said = find<QLabel>(*tab, "load_problems")->text();
  EXPECT_TRUE(said.contains("sail_inventory.json")) << said.toStdString();
  // The skipped record is named by its position and its name, with the file name alongside.
  EXPECT_TRUE(said.contains("record 2 of 3 (\"no id\")")) << said.toStdString();
}

TEST(SailTab, DataFolderChangeFollowsTheNewServices) {
  SailTabEnv env;
  env.add("Genoa", "genois");
  auto tab = env.tab();
  SailTabEnv other;
  other.add("Storm", "tourmentin");
  // After the swap the list shows only the other folder's sails.
  tab->set_services(other.services());
  EXPECT_EQ(rows(sail_list(*tab)), QStringList{"Storm (tourmentin) - 0j 0h 0m"});
  // Starting a maneuver now reaches the other env's manager only, leaving the first one untouched.
  tab->start_maneuver();
  EXPECT_TRUE(other.manager->in_maneuver_mode());
  EXPECT_FALSE(env.manager->in_maneuver_mode());
}

}  // namespace
}  // namespace skv::ui
