#include "ui/app_style.h"

#include "ui/theme.h"

namespace skv::ui {

QString application_style_sheet() { return theme::application_sheet(theme::touch()); }

}  // namespace skv::ui
