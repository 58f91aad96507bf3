#pragma once
// One row of the sail filter: a check box with the configuration's name in white, a 16 x 16 px
// swatch of its colour, then free space. A press anywhere on the row outside the box toggles it,
// as a click on it would (easy to hit with a finger). The name is plain text; the check box
// carries the row's accessible name and state. GUI thread only.

#include <QCheckBox>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace skv::ui {

class ColoredCheckboxWidget : public QWidget {
  Q_OBJECT
 public:
  explicit ColoredCheckboxWidget(const QString& text, const std::optional<QString>& color = std::nullopt,
                                 QWidget* parent = nullptr);

  // A colour text ("#4285F4", "red"); an invalid one leaves the swatch unchanged.
  void set_color(const QString& color);
  // At least three fractions 0..1 (red, green, blue; more are ignored), each times 255 truncated;
  // anything else leaves the swatch unchanged.
  void set_color(const std::vector<double>& rgb);

  void setChecked(bool checked) { checkbox_->setChecked(checked); }
  bool isChecked() const { return checkbox_->isChecked(); }
  QString text() const { return checkbox_->text(); }
  QCheckBox* checkbox() const { return checkbox_; }
  QLabel* swatch() const { return swatch_; }
  // The swatch's colour, invalid until one is set.
  QColor color() const { return color_; }

 signals:
  void stateChanged(int state);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void apply_color(const QColor& c);

  QCheckBox* checkbox_;
  QLabel* swatch_;
  QColor color_;
};

}  // namespace skv::ui
