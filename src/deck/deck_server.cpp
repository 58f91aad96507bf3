#include "deck/deck_server.h"

#include <netdb.h>
#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

#include "deck/deck_http_server.h"
#include "deck/deck_page.h"
#include "deck/deck_worker_pool.h"

namespace skv::deck {
namespace {

// What every client gets before the first publish: no record yet, nothing laid out.
constexpr std::string_view kNoSnapshot = R"({"time":null,"age_s":null,"layout":[],"cells":{}})";

// The browser's EventSource waits this long before reconnecting after a dropped stream.
constexpr std::string_view kRetryField = "retry: 2000\n\n";
// Sent instead of an unchanged snapshot: the page knows the link is alive without taking an old
// snapshot for a new one (its age would restart).
constexpr std::string_view kPingEvent = "event: ping\ndata: \n\n";

constexpr std::string_view kPagePolicy =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; connect-src 'self'; "
    "img-src data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

struct Frame {
  std::uint64_t seq = 0;
  std::string json;
  std::string event;  // the SSE event carrying json
};

// One SSE event: every line of the text in its own data field, since a line end would end the
// field (the browser joins the fields with "\n" again).
std::string sse_event(std::uint64_t seq, std::string_view json) {
  std::string out;
  out.reserve(json.size() + 32);
  out += "id: ";
  out += std::to_string(seq);
  out += "\ndata: ";
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < json.size() && json[i + 1] == '\n') ++i;
      out += "\ndata: ";
    } else {
      out += c;
    }
  }
  out += "\n\n";
  return out;
}

bool is_served_path(const std::string& path) { return path == "/" || path == "/live" || path == "/state.json"; }

void refuse(httplib::Response& res, int status, std::string_view text) {
  res.status = status;
  res.set_header("Connection", "close");
  res.set_content(std::string(text), "text/plain; charset=utf-8");
  DeckHttpServer::close_after_response();
}

}  // namespace

struct DeckServer::Impl {
  explicit Impl(DeckServerLimits l) : limits(l) {
    auto first = std::make_shared<Frame>();
    first->json = std::string(kNoSnapshot);
    first->event = sse_event(0, first->json);
    current = std::move(first);
  }

  std::shared_ptr<const Frame> latest() const {
    std::lock_guard lock(frame_mutex);
    return current;
  }

  bool add_client() {
    std::size_t n = live.load();
    do {
      if (n >= limits.max_clients) return false;
    } while (!live.compare_exchange_weak(n, n + 1));
    return true;
  }

  // One step of a /live stream: the first sends at once, the next after the interval. False
  // ends the stream (stop, or the client could not take the write in time).
  bool live_step(std::uint64_t& sent_seq, bool& started, httplib::DataSink& sink) {
    if (started) {
      std::unique_lock lock(wake_mutex);
      if (wake.wait_for(lock, limits.live_interval, [this] { return stopping.load(); })) return false;
    }
    if (stopping) return false;
    const std::shared_ptr<const Frame> frame = latest();
    if (!started) {
      started = true;
      if (!sink.write(kRetryField.data(), kRetryField.size())) return false;
    }
    if (frame->seq == sent_seq && sent_seq != kNeverSent) return sink.write(kPingEvent.data(), kPingEvent.size());
    sent_seq = frame->seq;
    return sink.write(frame->event.data(), frame->event.size());
  }

  void install_routes(DeckHttpServer& s) {
    // SO_REUSEADDR lets a restarted program bind while old connections linger; the library's
    // default also sets SO_REUSEPORT, which would let two programs share the port silently.
    s.set_socket_options([](socket_t fd) {
      const int yes = 1;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    s.set_payload_max_length(0);
    s.set_default_headers({{"X-Content-Type-Options", "nosniff"}, {"Referrer-Policy", "no-referrer"}});
    s.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
      if (req.method != "GET" && req.method != "HEAD") {
        res.set_header("Allow", "GET, HEAD");
        refuse(res, 405, "Method not allowed: this display is read-only.\n");
        return httplib::Server::HandlerResponse::Handled;
      }
      const std::string length = req.get_header_value("Content-Length");
      if ((!length.empty() && length != "0") || req.has_header("Transfer-Encoding")) {
        refuse(res, 413, "Request bodies are not accepted.\n");
        return httplib::Server::HandlerResponse::Handled;
      }
      if (!is_served_path(req.path)) {
        res.status = 404;
        res.set_content("Not found.\n", "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
      refuse(res, 500, "Internal error.\n");
    });
    s.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Cache-Control", "no-cache");
      res.set_header("Content-Security-Policy", std::string(kPagePolicy));
      const std::string_view page = deck_page_html();
      res.set_content(page.data(), page.size(), "text/html; charset=utf-8");
    });
    s.Get(R"(/state\.json)", [this](const httplib::Request&, httplib::Response& res) {
      res.set_header("Cache-Control", "no-store");
      res.set_content(latest()->json, "application/json; charset=utf-8");
    });
    s.Get("/live", [this](const httplib::Request&, httplib::Response& res) {
      if (!add_client()) {
        res.set_header("Retry-After", "5");
        refuse(res, 503, "Too many displays connected.\n");
        return;
      }
      res.set_header("Cache-Control", "no-store");
      // The exact type "text/event-stream" is what keeps the library from compressing (and so
      // holding back) the stream.
      res.set_chunked_content_provider(
          "text/event-stream",
          [this, sent = kNeverSent, started = false](std::size_t, httplib::DataSink& sink) mutable {
            return live_step(sent, started, sink);
          },
          [this](bool) { live.fetch_sub(1); });
    });
  }

  static constexpr std::uint64_t kNeverSent = ~std::uint64_t{0};

  const DeckServerLimits limits;

  mutable std::mutex frame_mutex;
  std::shared_ptr<const Frame> current;  // guarded by frame_mutex
  std::atomic<std::uint64_t> seq{0};

  std::atomic<std::size_t> live{0};
  std::atomic<bool> stopping{false};
  std::mutex wake_mutex;  // only for waking the streams at stop
  std::condition_variable wake;

  // Owner's thread only.
  std::unique_ptr<DeckHttpServer> server;
  std::thread listener;
  DeckAddress address;
  DeckStartError error = DeckStartError::None;
  std::string error_text;
};

DeckServer::DeckServer(DeckServerLimits limits) : impl_(std::make_unique<Impl>(limits)) {}

DeckServer::~DeckServer() { stop(); }

bool DeckServer::start(const DeckAddress& address) {
  Impl& d = *impl_;
  const std::string where = address.text();
  auto failed = [&](DeckStartError kind, const std::string& why) {
    d.error = kind;
    d.error_text = "cannot listen on " + where + ": " + why;
    return false;
  };
  if (d.server) return failed(DeckStartError::AlreadyRunning, "the display is already served on " + d.address.text());

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const int gai = ::getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found);
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> resolved(found, &::freeaddrinfo);
  if (gai != 0) return failed(DeckStartError::BadAddress, std::string("unknown host (") + gai_strerror(gai) + ")");

  DeckConnectionLimits connection;
  connection.stream.read_timeout_ms = static_cast<int>(d.limits.read_timeout.count());
  connection.stream.write_timeout_ms = static_cast<int>(d.limits.write_timeout.count());
  connection.stream.max_request_bytes = d.limits.max_request_bytes;
  connection.keep_alive_ms = static_cast<int>(d.limits.keep_alive.count());
  auto server = std::make_unique<DeckHttpServer>(connection);
  const std::size_t workers = d.limits.max_clients + d.limits.spare_workers;
  const std::size_t waiting = d.limits.max_waiting_connections;
  server->new_task_queue = [workers, waiting] { return new DeckWorkerPool(workers, waiting); };
  // Told to the clients in the Keep-Alive header; the connection loop keeps the same limits.
  server->set_keep_alive_timeout(std::max<time_t>(1, (d.limits.keep_alive.count() + 999) / 1000));
  server->set_keep_alive_max_count(connection.keep_alive_requests);
  d.stopping = false;
  d.install_routes(*server);

  errno = 0;
  if (!server->bind_to_port(address.host, address.port)) {
    const int e = errno;
    if (e == EADDRNOTAVAIL) return failed(DeckStartError::BadAddress, "no interface of this computer has that address");
    if (e == EADDRINUSE) return failed(DeckStartError::PortUnavailable, "the port is in use by another program");
    if (e == EACCES) return failed(DeckStartError::PortUnavailable, "permission denied (ports below 1024 need privileges)");
    return failed(DeckStartError::PortUnavailable, e ? std::strerror(e) : "the address cannot be bound");
  }
  server->widen_backlog(128);

  auto listen_returned = std::make_shared<std::atomic<bool>>(false);
  DeckHttpServer* raw = server.get();
  std::thread listener([raw, listen_returned] {
    pthread_setname_np(pthread_self(), "deck-listen");
    raw->listen_after_bind();
    *listen_returned = true;
  });
  // stop() can only end the accept loop once it runs: wait for it (or for its failure).
  while (!raw->is_running() && !*listen_returned) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!raw->is_running()) {
    listener.join();
    return failed(DeckStartError::Failed, "the server thread could not start");
  }
  d.listener = std::move(listener);
  d.server = std::move(server);
  d.address = DeckAddress{address.host, d.server->bound_port()};
  d.error = DeckStartError::None;
  d.error_text.clear();
  return true;
}

void DeckServer::stop() {
  Impl& d = *impl_;
  if (!d.server) return;
  {
    std::lock_guard lock(d.wake_mutex);
    d.stopping = true;
  }
  d.wake.notify_all();
  d.server->close_all();
  d.server->stop();
  if (d.listener.joinable()) d.listener.join();
  d.server.reset();
}

bool DeckServer::is_running() const { return impl_->server != nullptr; }

DeckAddress DeckServer::address() const { return impl_->address; }

DeckStartError DeckServer::start_error() const { return impl_->error; }

std::string DeckServer::last_error() const { return impl_->error_text; }

void DeckServer::publish(std::string snapshot_json) {
  Impl& d = *impl_;
  auto frame = std::make_shared<Frame>();
  frame->seq = d.seq.fetch_add(1) + 1;
  frame->event = sse_event(frame->seq, snapshot_json);
  frame->json = std::move(snapshot_json);
  std::shared_ptr<const Frame> old = std::move(frame);
  {
    std::lock_guard lock(d.frame_mutex);
    // Two publishers racing: keep the later sequence number.
    if (d.current->seq < old->seq) std::swap(d.current, old);
  }
  // The replaced frame is released here, outside the lock.
}

std::string DeckServer::snapshot() const { return impl_->latest()->json; }

std::uint64_t DeckServer::published() const { return impl_->seq.load(); }

std::size_t DeckServer::live_clients() const { return impl_->live.load(); }

}  // namespace skv::deck
