/*
 * Applies the Fusion widget style when Qt can create it, then installs the touch-sized application
 * sheet.
 */
#include "ui/app_style.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include "ui/theme.h"

namespace skv::ui {

QString application_style_sheet() { return theme::application_sheet(theme::touch()); }

void apply_application_style() {
  // If Fusion is unavailable, the current style stays.
  if (QStyle* style = QStyleFactory::create("Fusion")) QApplication::setStyle(style);
  qApp->setStyleSheet(application_style_sheet());
}

}  // namespace skv::ui
