/*
 * Sends every message box and file, directory, text, item or custom dialog either to the real Qt
 * dialog or, when an interceptor is installed, to that interceptor's handler instead. Each
 * interceptor kind is a stack kept in one global: constructing an interceptor saves the current
 * global and puts itself in its place, and destroying it puts the saved one back. Nested
 * interceptors must therefore be destroyed in reverse order of creation. Cancelled choices come
 * back as std::nullopt. GUI thread only.
 */
#include "ui/message_box.h"

#include <QFileDialog>
#include <QInputDialog>

namespace skv::ui {
namespace {
BoxInterceptor* g_interceptor = nullptr;            // GUI thread only
DialogInterceptor* g_dialog_interceptor = nullptr;  // GUI thread only

// Called only while a dialog interceptor is installed. A rejected answer gives nullopt; an
// accepted one gives its value, even when that value is empty.
std::optional<QString> answered(const DialogRequest& r) {
  DialogAnswer a = g_dialog_interceptor->answer(r);
  if (!a.accepted) return std::nullopt;
  return a.value;
}

// The Qt file and directory choosers return an empty string on cancel, so an empty result is
// turned into nullopt.
std::optional<QString> non_empty(const QString& s) {
  if (s.isEmpty()) return std::nullopt;
  return s;
}
}  // namespace

// Saves the interceptor installed before this one so the destructor can restore it.
BoxInterceptor::BoxInterceptor(Handler h) : handler_(std::move(h)), previous_(g_interceptor) { g_interceptor = this; }
BoxInterceptor::~BoxInterceptor() { g_interceptor = previous_; }

QMessageBox::StandardButton show_box(QWidget* parent, BoxKind kind, const QString& title, const QString& text) {
  // No box is shown; the handler's returned button stands for the user's click.
  if (g_interceptor) return g_interceptor->handler_(BoxRequest{kind, title, text});
  // QMessageBox::about offers only an OK button, so Ok is returned.
  if (kind == BoxKind::About) {
    QMessageBox::about(parent, title, text);
    return QMessageBox::Ok;
  }
  // Plain text always: box texts carry vessel, sail and file names from outside, which a box
  // left to guess would show as markup when they look like it.
  QMessageBox::Icon icon = QMessageBox::Information;
  if (kind == BoxKind::Warning) icon = QMessageBox::Warning;
  if (kind == BoxKind::Critical) icon = QMessageBox::Critical;
  if (kind == BoxKind::Question) icon = QMessageBox::Question;
  QMessageBox box(icon, title, text,
                  kind == BoxKind::Question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  // No is the default, so pressing Enter does not confirm the question.
  if (kind == BoxKind::Question) box.setDefaultButton(QMessageBox::No);
  // exec() returns the value of the standard button that was clicked.
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

DialogInterceptor::DialogInterceptor(Handler h) : handler_(std::move(h)), previous_(g_dialog_interceptor) {
  g_dialog_interceptor = this;
}
DialogInterceptor::~DialogInterceptor() { g_dialog_interceptor = previous_; }
DialogInterceptor* DialogInterceptor::current() { return g_dialog_interceptor; }

std::optional<QString> choose_open_file(QWidget* parent, const QString& caption, const QString& dir,
                                        const QString& filter) {
  if (g_dialog_interceptor) return answered({DialogKind::OpenFile, caption, {}, dir, filter, {}, nullptr});
  return non_empty(QFileDialog::getOpenFileName(parent, caption, dir, filter));
}

std::optional<QString> choose_save_file(QWidget* parent, const QString& caption, const QString& dir,
                                        const QString& filter, QString* selected_filter) {
  if (g_dialog_interceptor) {
    DialogAnswer a = g_dialog_interceptor->answer({DialogKind::SaveFile, caption, {}, dir, filter, {}, nullptr});
    if (!a.accepted) return std::nullopt;
    // selected_filter is written only for an accepted answer and only when the caller passed a
    // pointer.
    if (selected_filter) *selected_filter = a.selected_filter;
    return a.value;
  }
  return non_empty(QFileDialog::getSaveFileName(parent, caption, dir, filter, selected_filter));
}

std::optional<QString> choose_directory(QWidget* parent, const QString& caption, const QString& dir) {
  if (g_dialog_interceptor) return answered({DialogKind::Directory, caption, {}, dir, {}, {}, nullptr});
  return non_empty(QFileDialog::getExistingDirectory(parent, caption, dir));
}

std::optional<QString> ask_text(QWidget* parent, const QString& title, const QString& label, const QString& text) {
  if (g_dialog_interceptor) return answered({DialogKind::Text, title, label, text, {}, {}, nullptr});
  bool ok = false;
  QString value = QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
  // Unlike the file choosers, an accepted empty text is returned as an empty string, not nullopt.
  if (!ok) return std::nullopt;
  return value;
}

std::optional<QString> ask_item(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                                int current, bool editable) {
  if (g_dialog_interceptor) {
    // QStringList::value gives an empty string when current is out of range, for example current 5
    // with three items.
    return answered({DialogKind::Item, title, label, items.value(current), {}, items, nullptr});
  }
  bool ok = false;
  QString value = QInputDialog::getItem(parent, title, label, items, current, editable, &ok);
  if (!ok) return std::nullopt;
  return value;
}

int exec_dialog(QDialog& dialog) {
  if (g_dialog_interceptor) {
    DialogAnswer a = g_dialog_interceptor->answer(
        {DialogKind::Custom, dialog.windowTitle(), {}, {}, {}, {}, &dialog});
    // The dialog is never executed here; its pointer goes in the request, and the answer alone
    // decides between Accepted and Rejected.
    return a.accepted ? QDialog::Accepted : QDialog::Rejected;
  }
  return dialog.exec();
}

}  // namespace skv::ui
