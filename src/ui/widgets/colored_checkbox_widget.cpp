/*
 * Builds one filter row: a check box, then a colour swatch, then a stretch. The colour is kept as
 * a QColor in color_, and the swatch's style sheet comes from a function that
 * theme::style_as_given keeps and that apply_color re-runs through theme::restyle, so the swatch
 * follows both colour and theme changes. A mouse press on the row outside the box calls the box's
 * click(), so toggling anywhere on the row emits the same stateChanged that the row forwards.
 */
#include "ui/widgets/colored_checkbox_widget.h"

#include <QHBoxLayout>
#include <QMouseEvent>

#include <cmath>

#include "ui/charts/chart_theme.h"
#include "ui/theme.h"

namespace skv::ui {
namespace {

// Only a QColor's canonical name or "transparent" is ever put into %1.
QString swatch_style(const QString& background) {
  return QStringLiteral("QLabel { background-color: %1; border-radius: 4px; border: 1px solid #555555; }").arg(background);
}

}  // namespace

ColoredCheckboxWidget::ColoredCheckboxWidget(const QString& text, const std::optional<QString>& color, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  checkbox_ = new QCheckBox(text, this);  // a check box's text is never rich text
  theme::style(checkbox_, QStringLiteral("QCheckBox { color: white; }"));
  row->addWidget(checkbox_);
  swatch_ = new QLabel(this);
  swatch_->setFixedSize(16, 16);
  // Presses on the swatch go to the row, and the row's mousePressEvent turns them into a click on
  // the box.
  swatch_->setAttribute(Qt::WA_TransparentForMouseEvents);
  swatch_->setAccessibleName(QStringLiteral("Colour of ") + text);
  // The swatch shows the configuration's colour as the charts draw it in the current theme.
  theme::style_as_given(swatch_, [this] {
    // Before any valid colour is set, color_ is invalid and the swatch is drawn transparent.
    return swatch_style(color_.isValid() ? charts::default_chart_theme().data_colour(color_).name()
                                         : QStringLiteral("transparent"));
  });
  row->addWidget(swatch_);
  row->addStretch();
  setCursor(Qt::PointingHandCursor);
  connect(checkbox_, &QCheckBox::stateChanged, this, &ColoredCheckboxWidget::stateChanged);
  // The initial colour goes through the same check as a later set_color call, so invalid text
  // leaves the swatch transparent.
  if (color) set_color(*color);
}

void ColoredCheckboxWidget::set_color(const QString& color) {
  const QColor c(color);
  if (c.isValid()) apply_color(c);
}

void ColoredCheckboxWidget::set_color(const std::vector<double>& rgb) {
  // Fewer than three values leave the swatch as it is.
  if (rgb.size() < 3) return;
  int channel[3];
  for (int i = 0; i < 3; ++i) {
    const double f = rgb[static_cast<std::size_t>(i)];
    // One bad channel rejects the whole colour before any change is made.
    if (!std::isfinite(f) || f < 0.0 || f > 1.0) return;
    // Truncated, not rounded: 0.5 gives 127 (127.5 cut) and 1.0 gives 255.
    channel[i] = static_cast<int>(f * 255.0);
  }
  apply_color(QColor(channel[0], channel[1], channel[2]));
}

void ColoredCheckboxWidget::apply_color(const QColor& c) {
  color_ = c;
  // The colour's canonical name, never the caller's text, goes into the style sheet.
  theme::restyle(swatch_);
}

void ColoredCheckboxWidget::mousePressEvent(QMouseEvent* event) {
  // A press inside the box's own rectangle is left to the base handler; a left press elsewhere
  // toggles the box as a real click would.
  if (event->button() == Qt::LeftButton && !checkbox_->geometry().contains(event->position().toPoint())) {
    checkbox_->click();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

}  // namespace skv::ui
