#pragma once
// Checkable buttons (switches) act when their state is toggled, whatever toggled it: a click,
// the keyboard, or assistive technology's "Toggle" action, which flips the state without a
// click. The program's own updates of the shown state go through set_checked_quietly so they
// never act again (no re-entry). GUI thread only.

#include <QAbstractButton>
#include <QObject>
#include <QSignalBlocker>

#include <functional>

namespace skv::ui {

// Runs `on_toggled(checked)` each time the user changes the button's state.
inline void on_user_toggled(QAbstractButton* button, QObject* context, std::function<void(bool)> on_toggled) {
  QObject::connect(button, &QAbstractButton::toggled, context, [fn = std::move(on_toggled)](bool checked) { fn(checked); });
}

// Shows a state without acting on it.
inline void set_checked_quietly(QAbstractButton* button, bool checked) {
  const QSignalBlocker block(button);
  button->setChecked(checked);
}

}  // namespace skv::ui
