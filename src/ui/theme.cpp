#include "ui/theme.h"

namespace skv::ui::theme {

QString group_box(const QString& title_colour, const QString& selector, const QString& background,
                  const QString& margin_top) {
  return QString(
             "%1 { font-weight: bold; color: white; border: 1px solid %2; border-radius: 8px; margin-top: %3;"
             " padding: 5px; background-color: %4; }"
             "%1::title { subcontrol-origin: margin; left: 10px; padding: 0 5px 0 5px; color: %5; }")
      .arg(selector, kBorder, margin_top, background, title_colour);
}

QString group_box_centred(const QString& title_colour, const QString& selector) {
  return QString(
             "%1 { font-weight: bold; color: %2; border: 1px solid %3; border-radius: 8px; margin-top: 15px;"
             " padding: 5px; }"
             "%1::title { subcontrol-origin: margin; subcontrol-position: top center; padding: 0 5px; color: %4; }")
      .arg(selector, kText, kBorder, title_colour);
}

QString list() {
  return QString(
             "QListWidget, QTextEdit, QPlainTextEdit, QTableWidget { background-color: %1; color: %2;"
             " border: 1px solid %3; border-radius: 4px; }"
             "QListWidget::item:hover { background-color: #333333; }"
             "QListWidget::item:selected { background-color: %4; color: %5; }")
      .arg(kField, kText, kBorder, kFieldHover, kCyan);
}

QString table() {
  return QString(
             "QTableWidget { alternate-background-color: #222222; gridline-color: %1; }"
             "QTableWidget::item:selected { background-color: %2; color: %3; }"
             "QHeaderView::section { background-color: %4; color: %3; border: 1px solid %1;"
             " padding: 4px; font-weight: bold; }")
      .arg(kBorder, kFieldHover, kCyan, kGroupBackground);
}

QString inputs() {
  return QString(
             "QLineEdit, QSpinBox, QDoubleSpinBox, QComboBox, QDateTimeEdit { background-color: %1; color: %2;"
             " border: 1px solid %3; border-radius: 4px; padding: 4px; }"
             "QLineEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus, QComboBox:focus, QDateTimeEdit:focus,"
             " QComboBox:hover { border: 1px solid %4; }")
      .arg(kField, kText, kBorder, kCyan);
}

QString button(const QString& normal, const QString& hover, const QString& pressed, const QString& selector,
               const QString& extra) {
  QString s = QString(
                  "%1 { background-color: %2; color: white; font-weight: bold; border: none; border-radius: 4px;"
                  " padding: 8px; %3 }"
                  "%1:hover { background-color: %4; }"
                  "%1:disabled { background-color: #555555; color: #999999; }")
                  .arg(selector, normal, extra, hover);
  if (!pressed.isEmpty()) s += QString("%1:pressed { background-color: %2; }").arg(selector, pressed);
  return s;
}

QString plain_button(const QString& selector) {
  return QString(
             "%1 { background-color: %2; color: %3; border: 1px solid %4; border-radius: 4px; padding: 6px; }"
             "%1:hover { background-color: %5; border: 1px solid %6; }")
      .arg(selector, kField, kText, kBorder, kFieldHover, kCyan);
}

QString title(const QString& colour, int px, int bottom_margin_px) {
  return QString("font-size: %1px; font-weight: bold; color: %2; margin-bottom: %3px;")
      .arg(px)
      .arg(colour)
      .arg(bottom_margin_px);
}

QString dialog() {
  return QString("QDialog { background-color: %1; color: %2; } QLabel { color: %2; }")
             .arg(kGroupBackground, kText) +
         inputs() + plain_button();
}

QString scroll_bar(const QString& hover_colour) {
  return QString(
             "QScrollBar:vertical { background: %1; width: 12px; border-radius: 6px; }"
             "QScrollBar::handle:vertical { background: #555555; min-height: 20px; border-radius: 6px; }"
             "QScrollBar::handle:vertical:hover { background: %2; }"
             "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }")
      .arg(kField, hover_colour);
}

}  // namespace skv::ui::theme
