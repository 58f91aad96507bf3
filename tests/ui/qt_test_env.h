#pragma once
// One QApplication for a whole UI test program (offscreen platform), and box capture.

#include <QApplication>
#include <QMessageBox>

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

}  // namespace skv::test
