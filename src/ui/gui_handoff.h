#pragma once
// Hands items from any thread to the GUI thread in batches. post() queues the item and arms
// one queued call for everything gathered meanwhile; the sink then receives the whole batch on
// the GUI thread, in arrival order. A producer that posts thousands of items a second costs the
// GUI thread one event per batch rather than one per item, and nothing is dropped.
//
// Lifetime: make the hand-off a member of the `context` object (a QObject living on the GUI
// thread): queued calls are bound to the context, so none runs after it is destroyed.

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace skv::ui {

template <typename T>
class GuiHandoff {
 public:
  using Sink = std::function<void(std::vector<T>& batch)>;

  // delay_ms 0: the batch is drained at the next turn of the event loop; otherwise the first
  // item of a batch waits that long so that later ones join it (consoles repaint at most
  // every delay_ms).
  GuiHandoff(QObject* context, Sink sink, int delay_ms = 0)
      : context_(context), sink_(std::move(sink)), delay_ms_(delay_ms) {}
  GuiHandoff(const GuiHandoff&) = delete;
  GuiHandoff& operator=(const GuiHandoff&) = delete;

  // Any thread.
  void post(T item) {
    {
      std::lock_guard lock(mutex_);
      pending_.push_back(std::move(item));
    }
    if (armed_.exchange(true)) return;
    if (delay_ms_ <= 0) {
      QMetaObject::invokeMethod(context_, [this] { drain(); }, Qt::QueuedConnection);
    } else {
      QMetaObject::invokeMethod(
          context_, [this] { QTimer::singleShot(delay_ms_, context_, [this] { drain(); }); }, Qt::QueuedConnection);
    }
  }

  // GUI thread: hands everything queued so far to the sink now (also used by tests and before
  // reading what the sink produced).
  void drain() {
    std::vector<T> batch;
    {
      std::lock_guard lock(mutex_);
      batch.swap(pending_);
      armed_.store(false);
    }
    if (!batch.empty()) sink_(batch);
  }

 private:
  QObject* context_;
  Sink sink_;
  int delay_ms_;
  std::mutex mutex_;
  std::vector<T> pending_;  // guarded by mutex_
  std::atomic<bool> armed_{false};
};

}  // namespace skv::ui
