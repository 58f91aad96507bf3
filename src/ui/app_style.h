#pragma once
#include <QString>

namespace skv::ui {
// Application-wide style sheet: sizes for touch screens (theme::application_sheet of the current
// touch setting; theme::apply sets it again when the setting changes).
QString application_style_sheet();
}  // namespace skv::ui
