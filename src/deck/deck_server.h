#pragma once
// The deck display: a small web server that shows the live numbers on any phone or tablet on
// the boat's network, with nothing to install on the device. It serves exactly three things:
//   GET /            the page (HTML, style and script built into the program)
//   GET /live        Server-Sent Events: the latest snapshot about twice a second
//   GET /state.json  the latest snapshot once
// HEAD is answered like GET; any other method gets 405, any other path 404, a request with a
// body 413, a request whose line and headers exceed the allowance 400. At most max_clients
// devices follow /live at once (one more gets 503); a device that stops reading is dropped
// after the write time-out. Nothing a client sends changes anything.
//
// The server never computes values: the program publishes each snapshot (deck_snapshot.h) and
// the server hands out the latest one. Publish at least about once a second, also when no
// record comes, so that the snapshot's age stays true; the page counts the age up by itself
// between snapshots and shows "no data for N s" past 3 s.
//
// Thread affinity: start(), stop() and the destructor on the owner's thread (GUI or main).
// publish(), live_clients() and the accessors of the snapshot may be called from any thread and
// never wait for a client. The server runs its own threads (one listening, a pool of workers),
// all joined by stop().

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "deck/deck_address.h"

namespace skv::deck {

struct DeckServerLimits {
  std::size_t max_clients = 16;                          // simultaneous /live streams
  std::chrono::milliseconds live_interval{500};          // one event per stream per interval
  std::chrono::milliseconds write_timeout{2000};         // a client that takes longer is dropped
  std::chrono::milliseconds read_timeout{5000};          // for the request line and headers
  std::chrono::milliseconds keep_alive{2000};            // idle wait for a next request
  std::size_t max_request_bytes = 32 * 1024;             // request line and headers together
  std::size_t spare_workers = 8;                         // for page and state requests beside the streams
  std::size_t max_waiting_connections = 64;              // beyond: 503 at once
};

enum class DeckStartError {
  None,
  AlreadyRunning,
  BadAddress,       // the host does not resolve, or is not an address of this computer
  PortUnavailable,  // in use by another program, or not allowed
  Failed,           // the listening thread could not start
};

class DeckServer {
 public:
  explicit DeckServer(DeckServerLimits limits = {});
  ~DeckServer();  // stop()
  DeckServer(const DeckServer&) = delete;
  DeckServer& operator=(const DeckServer&) = delete;

  // Binds and starts serving. False when the address cannot be listened on (or the server
  // already runs), with the reason in last_error() ("cannot listen on 0.0.0.0:8080: ...").
  // The port is bound exclusively: a second program on the same port is refused, not shared.
  // A host name is resolved first, which may take a moment; a numeric address does not.
  bool start(const DeckAddress& address);
  // Closes the listening socket and every connection, /live streams included, and joins the
  // server's threads; returns promptly whatever the clients do. Does nothing when stopped. The
  // last snapshot is kept for a later start().
  void stop();

  bool is_running() const;
  // The address being served; its port is the bound one (useful after a start on port 0).
  DeckAddress address() const;
  DeckStartError start_error() const;
  std::string last_error() const;

  // Replaces the snapshot every client gets next. Cheap (a copy into a new buffer and a pointer
  // swap under a short lock); safe from any thread, before start() too.
  void publish(std::string snapshot_json);
  // The latest published snapshot, as /state.json serves it.
  std::string snapshot() const;
  // How many snapshots were published since construction.
  std::uint64_t published() const;
  // /live streams open now.
  std::size_t live_clients() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace skv::deck
