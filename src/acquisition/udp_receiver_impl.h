#pragma once
// UDP receiver on POSIX sockets: one socket, one listener thread, one router.
//
// Each datagram (at most 4096 bytes, read with a 1.0 s time-out) is decoded as UTF-8 with the
// bytes that do not decode dropped, trimmed, written to the check file while the first
// `max_messages_to_log` datagrams after a connect last, and handed to the router: whole, or,
// with udp.splitDatagrams true, line by line. The receiver
// knows nothing of storage or display: everything done with a message happens in the router's
// decoders, on the listener thread.
//
// Thread affinity:
// - construction, connect(), disconnect() and destruction: the owner's thread (GUI or CLI);
//   disconnect() may also be called from the listener thread (from a decoder), and the listener
//   calls it itself when its socket cannot be replaced after an error.
// - the router and its decoders: called on the listener thread only.
// - `running_` and `disconnecting_` are atomics shared by both threads; `socket_` is guarded by
//   `socket_mutex_`; `message_count_` belongs to the listener once it runs.
// Ownership: the router is shared, so it outlives any call the listener has in progress. The
// destructor stops the listener and waits for it to end; a receiver must not be destroyed from
// its own listener thread.

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "acquisition/message_router_interface.h"
#include "acquisition/udp_receiver_interface.h"
#include "config/path_manager_interface.h"

namespace skv {
namespace acquisition {
class UdpSocket;
}

class UDPReceiverImpl : public UDPReceiverInterface {
 public:
  static constexpr std::size_t kMaxDatagramBytes = 4096;
  // Receive buffer asked of the system for each socket (the system may grant less). A listener
  // that writes a raw log can stall for a few milliseconds on a busy disk; the default buffer
  // holds only a few hundred short datagrams, which bursting instruments fill in that time.
  static constexpr int kDefaultReceiveBufferBytes = 4 * 1024 * 1024;

  // host: address to bind (none: udp.defaultHost; "localhost" in any case means 127.0.0.1; empty
  // or "255.255.255.255": every local interface, broadcast allowed). port: none means
  // udp.defaultPort; 0 lets the system choose (see local_port()). folder: where the check file
  // goes (created with its parents; the home folder when it cannot be). path_manager: whose
  // config.json gives the udp settings; may be null (defaults).
  UDPReceiverImpl(std::optional<std::string> host, std::optional<std::int64_t> port,
                  std::optional<std::string> folder, std::shared_ptr<MessageRouterInterface> message_router,
                  const PathManagerInterface* path_manager);
  ~UDPReceiverImpl() override;
  UDPReceiverImpl(const UDPReceiverImpl&) = delete;
  UDPReceiverImpl& operator=(const UDPReceiverImpl&) = delete;

  bool connect() override;
  void disconnect() override;
  bool is_running() const override { return running_.load(); }
  // A bound socket is all a UDP source needs.
  bool is_source_up() const override { return running_.load(); }

  // Before connect(): the receive buffer to ask for; 0 keeps the system default.
  void set_receive_buffer_bytes(int bytes) { receive_buffer_bytes_ = bytes; }

  const std::string& host() const { return host_; }
  std::int64_t port() const { return port_; }
  bool listen_on_specific_address() const { return listen_on_specific_address_; }
  std::int64_t max_messages_to_log() const { return max_messages_to_log_; }
  // udp.splitDatagrams: each line of a datagram is routed as a message of its own.
  bool split_datagrams() const { return split_datagrams_; }
  const std::string& log_file_path() const { return log_file_path_; }
  // The port actually bound (useful with port 0), or 0 when not bound.
  int local_port() const;

  // Before connect(): called on the listener thread when the system's count of datagrams it
  // dropped for this receiver (its queue full: they came faster than they were handled) grows,
  // with the total since connect(). Drops are learnt with the next datagram read, or after a
  // second without datagrams.
  void set_drop_handler(std::function<void(std::uint64_t total)> handler) { drop_handler_ = std::move(handler); }
  // That total; any thread.
  std::uint64_t dropped_datagrams() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  // Creates a socket with the options and binds it. Returns null with the reason when the
  // bind (or the host's resolution) fails; throws for other failures.
  std::shared_ptr<acquisition::UdpSocket> open_bound_socket(std::string& bind_error, int& bind_errno);
  bool resolve_bind_address(sockaddr_in& addr, std::string& error) const;
  std::string bind_address_text() const;
  void listen_loop();
  void handle_datagram(std::string_view bytes, const sockaddr_in& sender);
  // Listener thread: the socket's count of drops, from a datagram's control data or asked of
  // a quiet socket, added to the total.
  void note_drops(msghdr& msg);
  void poll_drops(int fd);
  void account_drops(std::uint32_t socket_count);
  void write_check_header();
  bool append_check_line(const std::string& line);
  // Waits up to `timeout` for the listener to end; true when it has.
  bool wait_listener_end(std::chrono::milliseconds timeout);
  bool on_listener_thread() const;
  void join_finished_listener();

  std::string host_;
  std::int64_t port_ = 1024;
  bool listen_on_specific_address_ = false;
  std::int64_t max_messages_to_log_ = 15;
  bool split_datagrams_ = false;
  std::string default_host_ = "255.255.255.255";
  std::int64_t default_port_ = 1024;
  std::string log_file_path_;
  int receive_buffer_bytes_ = kDefaultReceiveBufferBytes;
  const std::shared_ptr<MessageRouterInterface> message_router_;

  mutable std::mutex socket_mutex_;
  std::shared_ptr<acquisition::UdpSocket> socket_;  // guarded by socket_mutex_

  std::atomic<bool> running_{false};
  std::atomic<bool> disconnecting_{false};
  std::int64_t message_count_ = 0;  // listener thread once it runs
  std::function<void(std::uint64_t)> drop_handler_;
  std::atomic<std::uint64_t> dropped_{0};
  std::uint32_t socket_drops_seen_ = 0;  // the current socket's own counter (listener thread)

  std::thread thread_;  // owner's thread only
  std::mutex listener_mutex_;
  std::condition_variable listener_ended_;
  bool listener_alive_ = false;  // guarded by listener_mutex_
};

}  // namespace skv
