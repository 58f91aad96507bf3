#pragma once
#include <QString>

namespace skv::ui {
// Application-wide style sheet: sizes for touch screens (theme::application_sheet of the current
// touch setting; theme::apply sets it again when the setting changes).
QString application_style_sheet();

// The program's widget style and its application-wide sheet, set on the running QApplication: the
// program does this before building its window, and so does a test that measures the window as
// the crew sees it.
void apply_application_style();
}  // namespace skv::ui
