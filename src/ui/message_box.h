#pragma once
// Every box and dialog a tab shows goes through here so that tests can answer it instead of a
// person (a modal box would block an offscreen test, and a native file dialog needs a display
// server): message boxes, file and folder choosers, input boxes and the tabs' own QDialogs.
// GUI thread only.

#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace skv::ui {

enum class BoxKind { Information, Warning, Critical, Question, About };

struct BoxRequest {
  BoxKind kind;
  QString title;
  QString text;
};

// Shows the box (or asks the interceptor) and returns the button chosen. Questions offer
// Yes and No (No is the default button); the others OK.
QMessageBox::StandardButton show_box(QWidget* parent, BoxKind kind, const QString& title, const QString& text);

inline void show_information(QWidget* p, const QString& t, const QString& x) { show_box(p, BoxKind::Information, t, x); }
inline void show_warning(QWidget* p, const QString& t, const QString& x) { show_box(p, BoxKind::Warning, t, x); }
inline void show_critical(QWidget* p, const QString& t, const QString& x) { show_box(p, BoxKind::Critical, t, x); }
inline bool ask_question(QWidget* p, const QString& t, const QString& x) {
  return show_box(p, BoxKind::Question, t, x) == QMessageBox::Yes;
}

// While alive, every box is handed to the function instead of being shown; its result is the
// button "clicked". Nested interceptors: the innermost wins.
class BoxInterceptor {
 public:
  using Handler = std::function<QMessageBox::StandardButton(const BoxRequest&)>;
  explicit BoxInterceptor(Handler h);
  ~BoxInterceptor();
  BoxInterceptor(const BoxInterceptor&) = delete;
  BoxInterceptor& operator=(const BoxInterceptor&) = delete;

 private:
  friend QMessageBox::StandardButton show_box(QWidget*, BoxKind, const QString&, const QString&);
  Handler handler_;
  BoxInterceptor* previous_;
};

// ---- Dialogs -------------------------------------------------------------------------------

enum class DialogKind { OpenFile, SaveFile, Directory, Text, Item, Custom };

struct DialogRequest {
  DialogKind kind;
  QString title;        // caption / window title
  QString label;        // input boxes: the prompt
  QString initial;      // starting folder or file, or the input's initial text
  QString filter;       // file dialogs: "XLSX Files (*.xlsx);;CSV Files (*.csv)"
  QStringList items;    // Item: the choices
  QDialog* dialog = nullptr;  // Custom: the tab's own dialog, already built
};

struct DialogAnswer {
  bool accepted = false;
  QString value;           // the chosen path, text or item
  QString selected_filter; // file dialogs: the filter the user picked (may be empty)
};

// Each returns nothing when the user cancelled.
std::optional<QString> choose_open_file(QWidget* parent, const QString& caption, const QString& dir,
                                        const QString& filter);
// selected_filter (optional) receives the filter the user picked.
std::optional<QString> choose_save_file(QWidget* parent, const QString& caption, const QString& dir,
                                        const QString& filter, QString* selected_filter = nullptr);
std::optional<QString> choose_directory(QWidget* parent, const QString& caption, const QString& dir);
std::optional<QString> ask_text(QWidget* parent, const QString& title, const QString& label,
                                const QString& text = {});
std::optional<QString> ask_item(QWidget* parent, const QString& title, const QString& label,
                                const QStringList& items, int current = 0, bool editable = false);
// Runs a tab's own modal dialog and returns its result (QDialog::Accepted or Rejected). Under
// an interceptor the handler gets the dialog (it may fill its fields, or call accept() to run
// the dialog's own checks); the answer's `accepted` is the result.
int exec_dialog(QDialog& dialog);

// While alive, every dialog above is answered by the function. Nested: the innermost wins.
class DialogInterceptor {
 public:
  using Handler = std::function<DialogAnswer(const DialogRequest&)>;
  explicit DialogInterceptor(Handler h);
  ~DialogInterceptor();
  DialogInterceptor(const DialogInterceptor&) = delete;
  DialogInterceptor& operator=(const DialogInterceptor&) = delete;

  static DialogInterceptor* current();
  DialogAnswer answer(const DialogRequest& r) const { return handler_(r); }

 private:
  Handler handler_;
  DialogInterceptor* previous_;
};

}  // namespace skv::ui
