#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "ui/message_box.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // A box or dialog that no test expected would wait forever for a click: fail instead, naming it.
  skv::ui::BoxInterceptor unexpected_box([](const skv::ui::BoxRequest& r) {
    ADD_FAILURE() << "unexpected message box \"" << r.title.toStdString() << "\": " << r.text.toStdString();
    return QMessageBox::NoButton;
  });
  skv::ui::DialogInterceptor unexpected_dialog([](const skv::ui::DialogRequest& r) {
    ADD_FAILURE() << "unexpected dialog \"" << r.title.toStdString() << "\"";
    return skv::ui::DialogAnswer{};
  });
  return RUN_ALL_TESTS();
}
