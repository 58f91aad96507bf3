#pragma once
// The HTTP library's server with the deck's own connection handling: each accepted socket is
// served through a DeckSocketStream (poll-based waits, a byte allowance per request, a write
// time-out), is registered so that stop() can cut it at once, and is refused with a 503 when
// the worker pool has no room for it. Requests are parsed and answered by the library.
//
// Thread affinity: constructed and bound on the owner's thread; listen_after_bind() runs on the
// server's listening thread; process_and_close_socket() on a worker (or the listening thread
// when refusing). close_all() may be called from any thread.

#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <mutex>
#include <set>

#include "deck/deck_socket_stream.h"

namespace skv::deck {

struct DeckConnectionLimits {
  DeckSocketStream::Limits stream;
  int keep_alive_ms = 2000;              // wait for the next request on an idle connection
  std::size_t keep_alive_requests = 100;  // requests per connection before it is closed
};

// The library's server sets SIGPIPE to be ignored for the whole process when it is built. The
// deck's sockets are written with MSG_NOSIGNAL only, so the program's own choice is put back:
// this base saves it before the library's constructor runs.
struct SigpipeDisposition {
  SigpipeDisposition();
  void restore() const;
  struct sigaction saved {};
};

class DeckHttpServer final : private SigpipeDisposition, public httplib::Server {
 public:
  explicit DeckHttpServer(DeckConnectionLimits limits) : limits_(limits) { restore(); }

  // The listening socket's port (after a bind), or 0.
  int bound_port() const;
  // Lets more connections wait in the kernel for accept() than the library's fixed backlog.
  void widen_backlog(int backlog);

  // Marks every connection as ending and shuts each open socket down, so that workers blocked
  // on a client return at once. New connections are refused from then on.
  void close_all();

  // Called by a handler: the connection closes once the current response is written.
  static void close_after_response();

 private:
  bool process_and_close_socket(socket_t sock) override;
  bool add(int fd);
  void remove(int fd);

  const DeckConnectionLimits limits_;
  std::atomic<bool> closing_{false};
  std::mutex open_mutex_;
  std::set<int> open_;  // guarded by open_mutex_; sockets being served
};

}  // namespace skv::deck
