#include "ui/message_box.h"

namespace skv::ui {
namespace {
BoxInterceptor* g_interceptor = nullptr;  // GUI thread only
}

BoxInterceptor::BoxInterceptor(Handler h) : handler_(std::move(h)), previous_(g_interceptor) { g_interceptor = this; }
BoxInterceptor::~BoxInterceptor() { g_interceptor = previous_; }

QMessageBox::StandardButton show_box(QWidget* parent, BoxKind kind, const QString& title, const QString& text) {
  if (g_interceptor) return g_interceptor->handler_(BoxRequest{kind, title, text});
  switch (kind) {
    case BoxKind::Information: return QMessageBox::information(parent, title, text);
    case BoxKind::Warning: return QMessageBox::warning(parent, title, text);
    case BoxKind::Critical: return QMessageBox::critical(parent, title, text);
    case BoxKind::Question: return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No);
    case BoxKind::About: QMessageBox::about(parent, title, text); return QMessageBox::Ok;
  }
  return QMessageBox::NoButton;
}

}  // namespace skv::ui
