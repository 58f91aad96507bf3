#pragma once
// Message boxes of the tabs go through here so that tests can answer them instead of a person
// (a modal box would otherwise block an offscreen test). GUI thread only.

#include <QMessageBox>
#include <QString>

#include <functional>

namespace skv::ui {

enum class BoxKind { Information, Warning, Critical, Question, About };

struct BoxRequest {
  BoxKind kind;
  QString title;
  QString text;
};

// Shows the box (or asks the interceptor) and returns the button chosen. Questions offer
// Yes and No; the others OK.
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

}  // namespace skv::ui
