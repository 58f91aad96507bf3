#pragma once
#include <QString>

namespace skv::ui {
// Application-wide style sheet sized for touch screens.
QString application_style_sheet();
}  // namespace skv::ui
