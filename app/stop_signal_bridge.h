#pragma once
// SIGTERM (a system shutdown, a service manager) and SIGINT (Ctrl+C in the terminal) close the
// program the way File > Exit does, so a recording in progress is ended properly: its queued
// rows are written and its raw logs get their end marker. The signal handler only writes a byte
// to a pipe; the event loop reads it and runs the close on the GUI thread.
//
// Thread affinity: created and destroyed on the GUI thread, once at a time. The destructor puts
// the previous handlers back.

#include <QObject>
#include <QSocketNotifier>

#include <csignal>
#include <functional>

namespace skv::app {

class StopSignalBridge : public QObject {
 public:
  // on_stop runs on the GUI thread for every stop signal received.
  explicit StopSignalBridge(std::function<void(int signal)> on_stop);
  ~StopSignalBridge() override;
  StopSignalBridge(const StopSignalBridge&) = delete;
  StopSignalBridge& operator=(const StopSignalBridge&) = delete;

 private:
  void drain();

  std::function<void(int)> on_stop_;
  int read_fd_ = -1;
  int write_fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  struct sigaction old_int_ {}, old_term_ {};
};

}  // namespace skv::app
