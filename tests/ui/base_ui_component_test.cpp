/*
 * Tests BaseUIComponent through DemoTab, a small subclass that builds a button and a line edit on
 * the component's widget. The first test checks callback dispatch in both variants: one lets a
 * callback's exception escape, and the other logs it and carries on. It writes the log to a file
 * in a temporary folder and reads it back. The other tests cover enabling, config and who owns the
 * widget when a parent is or is not given.
 */
#include "ui/base_ui_component.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/logging_setup.h"
#include "test_support.h"

namespace skv::ui {
namespace {

class DemoTab : public BaseUIComponent {
 public:
  // The logger name passed to the base is the one the first test expects in the log line. setup_ui
  // is called here, from the subclass constructor.
  explicit DemoTab(QWidget* parent = nullptr) : BaseUIComponent(parent, "", "ui.implementations.demo_ui_impl") { setup_ui(); }
  void setup_ui() override {
    // The layout and both controls are parented to get_widget(), so they are deleted together with
    // the page.
    auto* layout = new QVBoxLayout(get_widget());
    button = new QPushButton("Go", get_widget());
    edit = new QLineEdit(get_widget());
    layout->addWidget(button);
    layout->addWidget(edit);
  }
  // Passes one string argument. The test expects a throwing callback to stop the rest and
  // propagate.
  void raise_stopping(const std::string& e) { notify(e, {std::string("arg")}); }
  // The format takes the event name, then the exception message: "Error in callback for evt:
  // boom".
  void raise_logged(const std::string& e) { notify_logging_failures(e, {}, "Error in callback for {}: {}"); }
  QPushButton* button = nullptr;
  QLineEdit* edit = nullptr;
};

TEST(BaseUIComponent, CallbacksRunInOrderAndFailuresAreContainedAsAsked) {
  test::TempDir dir;
  setup_logging("file", "DEBUG", dir.file("app.log"));
  DemoTab tab;
  std::vector<int> calls;
  // An event with no registered callbacks must not throw.
  tab.raise_stopping("nobody_listens");
  tab.register_callback("evt", [&](const EventArgs&) { calls.push_back(1); });
  tab.register_callback("evt", [&](const EventArgs&) { throw std::runtime_error("boom"); });
  tab.register_callback("evt", [&](const EventArgs&) { calls.push_back(3); });

  // Callback 2 throws; the failure is logged and callback 3 still runs, giving {1, 3}.
  tab.raise_logged("evt");
  EXPECT_EQ(calls, (std::vector<int>{1, 3}));

  calls.clear();
  // The exception leaves after callback 1, so callback 3 never runs.
  EXPECT_THROW(tab.raise_stopping("evt"), std::runtime_error);
  EXPECT_EQ(calls, std::vector<int>{1});
  setup_logging("silent");
  EXPECT_NE(test::read_file(dir.path() / "app.log")
                .find("ERROR ui.implementations.demo_ui_impl - Error in callback for evt: boom"),
            std::string::npos);
}

TEST(BaseUIComponent, DisablingGreysEveryControlAndEmptyConfigChangesNothing) {
  DemoTab tab;
  EXPECT_TRUE(tab.is_enabled());
  tab.set_enabled(false);
  EXPECT_FALSE(tab.is_enabled());
  EXPECT_FALSE(tab.button->isEnabled());
  EXPECT_FALSE(tab.edit->isEnabled());
  tab.set_enabled(true);
  EXPECT_TRUE(tab.edit->isEnabled());
  // An empty object set as config must read back as an empty object.
  tab.set_config(Json::object());
  EXPECT_EQ(tab.get_config(), Json::object());
}

TEST(BaseUIComponent, WidgetOwnershipFollowsTheParent) {
  auto parent = std::make_unique<QWidget>();
  auto tab = std::make_unique<DemoTab>(parent.get());
  QPointer<QWidget> w = tab->get_widget();
  EXPECT_EQ(w->parent(), parent.get());
  parent.reset();  // the parent deletes the page; the component must not delete it again
  // QPointer turns null when its widget is destroyed, which shows the parent deleted the page.
  EXPECT_TRUE(w.isNull());
  tab.reset();
  // Without a parent the component's widget has no parent either.
  DemoTab orphan;
  EXPECT_EQ(orphan.get_widget()->parent(), nullptr);
}

}  // namespace
}  // namespace skv::ui
