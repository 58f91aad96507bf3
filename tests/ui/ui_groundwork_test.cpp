// The shared pieces every tab uses: typed events, the dialog seam, the GUI-thread hand-off.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>

#include <thread>

#include "qt_test_env.h"
#include "ui/base_ui_component.h"
#include "ui/events.h"
#include "ui/gui_handoff.h"
#include "ui/message_box.h"

namespace skv::ui {
namespace {

// Tab is a bare component that exposes the protected raise, so the test can fire typed events
// straight at its own subscribers.
class Tab : public BaseUIComponent {
 public:
  Tab() : BaseUIComponent(nullptr, "", "test.tab") {}
  void setup_ui() override {}
  using BaseUIComponent::raise;
};

TEST(TypedEvents, PayloadRoundTripsAndWrongArgumentsAreRefused) {
  Tab tab;
  std::vector<std::string> seen;
  subscribe<events::ManeuverEnded>(tab, [&](const events::ManeuverEnded& e) {
    seen.insert(seen.end(), e.value.begin(), e.value.end());
  });
  subscribe<events::ConnectionEstablished>(tab, [&](const events::ConnectionEstablished& e) {
    seen.push_back(e.protocol + " " + e.host + ":" + std::to_string(e.port));
  });
  // The check right after both raises expects each handler to have run before raise returned. The
  // payload {"b","a"} keeps its given order, not sorted.
  tab.raise(events::ManeuverEnded{{"b", "a"}});
  tab.raise(events::ConnectionEstablished{"UDP", "127.0.0.1", 10110});
  EXPECT_EQ(seen, (std::vector<std::string>{"b", "a", "UDP 127.0.0.1:10110"}));

  // A generic caller that passes the wrong shape meets a clear error, not a crash.
  EXPECT_THROW(events::ManeuverEnded::from_args({std::string("x")}), std::invalid_argument);
  EXPECT_THROW(events::ConnectionEstablished::from_args({std::string("UDP")}), std::invalid_argument);
  // DataReceived::from_args accepts either a Record or a string and stores whichever alternative
  // it was given.
  EXPECT_TRUE(std::holds_alternative<Record>(events::DataReceived::from_args({Record{}}).data));
  EXPECT_EQ(std::get<std::string>(events::DataReceived::from_args({std::string("raw")}).data), "raw");
}

TEST(DialogSeam, EveryKindIsAnsweredByTheScriptInOrder) {
  test::ScriptedDialogs dialogs;
  // Four scripted answers are used one per dialog call, in order: save accepted with a path and
  // filter, directory cancelled, text "typed", then a callback that fills the dialog's "name"
  // field and accepts.
  dialogs.then_accept("/tmp/a.xlsx", "XLSX Files (*.xlsx)").then_cancel().then_accept("typed").then(
      [](const DialogRequest& r) {
        r.dialog->findChild<QLineEdit*>("name")->setText("filled");
        return DialogAnswer{true, {}, {}};
      });
  QString filter;
  // The filter out-parameter gets the scripted filter, not simply the first one in the list.
  EXPECT_EQ(choose_save_file(nullptr, "Save", "/tmp", "XLSX Files (*.xlsx);;CSV Files (*.csv)", &filter),
            std::optional<QString>("/tmp/a.xlsx"));
  EXPECT_EQ(filter, "XLSX Files (*.xlsx)");
  EXPECT_EQ(choose_directory(nullptr, "Folder", "/tmp"), std::nullopt);
  EXPECT_EQ(ask_text(nullptr, "Name", "Name:"), std::optional<QString>("typed"));
  QDialog d;
  d.setWindowTitle("Custom");
  auto* edit = new QLineEdit(&d);
  edit->setObjectName("name");
  // Accepted comes from the callback returning true, and it finds the edit through the object name
  // set above.
  EXPECT_EQ(exec_dialog(d), QDialog::Accepted);
  EXPECT_EQ(edit->text(), "filled");
  // Script used up: cancelled.
  EXPECT_EQ(choose_open_file(nullptr, "Open", "/tmp", "*"), std::nullopt);
  // Five requests are recorded, including the one made after the script ran out; index 3 is the
  // custom dialog, carrying its window title.
  ASSERT_EQ(dialogs.requests.size(), 5u);
  EXPECT_EQ(dialogs.requests[0].kind, DialogKind::SaveFile);
  EXPECT_EQ(dialogs.requests[3].kind, DialogKind::Custom);
  EXPECT_EQ(dialogs.requests[3].title, "Custom");
}

// Items posted from other threads all arrive, in order per thread, in few batches.
TEST(GuiHandoff, EveryItemArrivesOnTheGuiThreadInBatches) {
  QObject context;
  std::vector<int> got;
  int batches = 0;
  const auto gui = std::this_thread::get_id();
  bool off_thread = false;
  GuiHandoff<int> handoff(&context, [&](std::vector<int>& b) {
    ++batches;
    // The |= keeps this true once any batch has run off the GUI thread.
    off_thread |= std::this_thread::get_id() != gui;
    got.insert(got.end(), b.begin(), b.end());
  });
  std::thread producer([&] {
    for (int i = 0; i < 10000; ++i) handoff.post(i);
  });
  // Joining before processEvents means all 10000 posts are queued before the GUI thread handles
  // anything, which is why one batch is expected.
  producer.join();
  QApplication::processEvents();
  // Since batches must still be 1, drain finds nothing left after processEvents delivered
  // everything.
  handoff.drain();
  ASSERT_EQ(got.size(), 10000u);
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(got[i], i);
  EXPECT_FALSE(off_thread);
  EXPECT_EQ(batches, 1);  // posted while the GUI thread was busy: one delivery for all
}

}  // namespace
}  // namespace skv::ui
