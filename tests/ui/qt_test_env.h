#pragma once
// One QApplication for a whole UI test program (offscreen platform), and box capture.

#include <QApplication>
#include <QMessageBox>

#include <deque>
#include <functional>
#include <vector>

#include "ui/message_box.h"

namespace skv::test {

// Records every message box instead of showing it; answers with `answer`.
class RecordedBoxes {
 public:
  explicit RecordedBoxes(QMessageBox::StandardButton answer = QMessageBox::Ok)
      : interceptor_([this, answer](const ui::BoxRequest& r) {
          boxes.push_back(r);
          return answer;
        }) {}
  std::vector<ui::BoxRequest> boxes;

 private:
  ui::BoxInterceptor interceptor_;
};

// Answers every dialog (file choosers, input boxes, a tab's own QDialog) from a script, in
// order, and records what was asked. With the script used up, dialogs are cancelled.
class ScriptedDialogs {
 public:
  using Step = std::function<ui::DialogAnswer(const ui::DialogRequest&)>;
  ScriptedDialogs()
      : interceptor_([this](const ui::DialogRequest& r) {
          requests.push_back(r);
          if (steps_.empty()) return ui::DialogAnswer{};
          Step step = std::move(steps_.front());
          steps_.pop_front();
          return step(r);
        }) {}
  // The next dialog runs `step` (for a custom dialog: fill its fields, then accept or not).
  ScriptedDialogs& then(Step step) {
    steps_.push_back(std::move(step));
    return *this;
  }
  // The next dialog is accepted with this value (a path, a text, an item).
  ScriptedDialogs& then_accept(const QString& value = {}, const QString& selected_filter = {}) {
    return then([value, selected_filter](const ui::DialogRequest&) { return ui::DialogAnswer{true, value, selected_filter}; });
  }
  ScriptedDialogs& then_cancel() {
    return then([](const ui::DialogRequest&) { return ui::DialogAnswer{}; });
  }
  std::vector<ui::DialogRequest> requests;

 private:
  std::deque<Step> steps_;
  ui::DialogInterceptor interceptor_;
};

}  // namespace skv::test
