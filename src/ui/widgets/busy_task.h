#pragma once
// Long work off the GUI thread: run_busy() starts the work on a worker thread, shows a modal
// progress dialog with a busy indicator once the work has taken show_after_ms, and keeps the
// event loop turning (the window repaints, live data keeps arriving) until the work is done. The
// result, or the exception the work threw, comes back on the GUI thread, so callers show their
// messages and raise their events exactly as if the work had run in place.
//
// Callers guard against being re-entered while the work runs (the dialog blocks input only once
// shown). GUI thread only; the work must not touch widgets.

#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace skv::ui {

template <typename T>
T run_busy(QWidget* parent, const QString& label, int show_after_ms, std::function<T()> work) {
  std::optional<T> result;
  std::exception_ptr failure;
  QProgressDialog dialog(label, QString(), 0, 0, parent);
  dialog.setObjectName("busy_dialog");
  dialog.setWindowTitle(QStringLiteral("Please wait"));
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setCancelButton(nullptr);  // a build or a workbook write cannot be interrupted halfway
  dialog.setMinimumDuration(0);
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  dialog.hide();

  QEventLoop loop;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    try {
      result.emplace(work());
    } catch (...) {
      failure = std::current_exception();
    }
  }));
  QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  QTimer show_timer;
  show_timer.setSingleShot(true);
  QObject::connect(&show_timer, &QTimer::timeout, &dialog, [&] {
    if (!worker->isFinished()) dialog.show();
  });
  show_timer.start(std::max(0, show_after_ms));
  worker->start();
  if (!worker->isFinished()) loop.exec();
  worker->wait();
  show_timer.stop();
  dialog.hide();
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

}  // namespace skv::ui
