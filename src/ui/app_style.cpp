#include "ui/app_style.h"

namespace skv::ui {

QString application_style_sheet() {
  return "QPushButton { min-height: 44px; padding: 6px 14px; font-size: 14px; }\n"
         "QToolButton { min-height: 44px; }\n"
         "QComboBox, QLineEdit, QSpinBox, QDoubleSpinBox { min-height: 36px; font-size: 13px; }\n"
         "QListWidget::item { padding: 6px 8px; }\n";
}

}  // namespace skv::ui
