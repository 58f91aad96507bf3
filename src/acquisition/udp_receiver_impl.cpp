/*
 * Receives datagrams on an IPv4 UDP socket, writes the first of them to a check file and passes
 * their text to a message router. The constructor reads defaults from the udp section of
 * config.json and picks the check file's path. connect binds a fresh socket, rewrites the check
 * file header and starts one listener thread running listen_loop. The listener reads with a
 * one-second timeout, counts kernel drops, splits datagrams into sentences when configured, and
 * rebinds after a socket error. socket_mutex_ guards the shared socket pointer, listener_mutex_
 * with listener_ended_ lets disconnect wait for the listener, and a thread-local pointer keeps the
 * listener thread from joining itself.
 */
#include "acquisition/udp_receiver_impl.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <pwd.h>
#include <linux/sock_diag.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "acquisition/udp_socket.h"
#include "acquisition/utf8_text.h"
#include "config/path_manager_impl.h"
#include "core/console.h"
#include "core/json_file.h"

namespace skv {
namespace fs = std::filesystem;
using acquisition::UdpSocket;

namespace {

// The receiver whose listener runs on this thread, if any.
thread_local const UDPReceiverImpl* t_listener_of = nullptr;

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The order is HOME, then the password entry, then the current directory.
std::string home_folder() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return ".";
}

// Boolean socket options take 1 for on.
void set_flag(int fd, int level, int option) {
  const int one = 1;
  ::setsockopt(fd, level, option, &one, sizeof one);  // a refused option is not fatal
}

}  // namespace

UDPReceiverImpl::UDPReceiverImpl(std::optional<std::string> host, std::optional<std::int64_t> port,
                                 std::optional<std::string> folder,
                                 std::shared_ptr<MessageRouterInterface> message_router,
                                 const PathManagerInterface* path_manager)
    : message_router_(std::move(message_router)) {
  // Without a path_manager, both config reads are skipped and the defaults stand.
  const std::string config_path = path_manager ? path_manager->get_config_file_path() : std::string();
  if (path_manager) {
    try {
      const Json config = read_json_file(config_path);
      // A throw anywhere in the section skips all three member assignments below. split_datagrams_
      // is the exception, since it is set as soon as it is read.
      std::int64_t max_messages = 15, default_port = 1024;
      std::string default_host = "255.255.255.255";
      if (config.contains("udp")) {
        const Json& udp = config.at("udp");
        if (udp.contains("maxMessagesToLog")) {
          auto v = json_to_int(udp.at("maxMessagesToLog"));
          if (!v) throw std::runtime_error("udp.maxMessagesToLog is not an integer");
          max_messages = *v;
        }
        // A non-boolean value is ignored silently, while a bad integer key throws and is reported.
        if (udp.contains("splitDatagrams") && udp.at("splitDatagrams").is_boolean())
          split_datagrams_ = udp.at("splitDatagrams").get<bool>();
        // get<std::string> throws on a non-string value, and the catch reports it.
        if (udp.contains("defaultHost")) default_host = udp.at("defaultHost").get<std::string>();
        if (udp.contains("defaultPort")) {
          auto v = json_to_int(udp.at("defaultPort"));
          if (!v) throw std::runtime_error("udp.defaultPort is not an integer");
          default_port = *v;
        }
      }
      max_messages_to_log_ = max_messages;
      default_host_ = default_host;
      default_port_ = default_port;
    } catch (const std::exception& e) {
      console::print(std::string("[Config load error] ") + e.what());
    }
  }

  // Explicit arguments win over the config defaults.
  host_ = host ? *host : default_host_;
  port_ = port ? *port : default_port_;
  if (lower_ascii(host_) == "localhost") host_ = "127.0.0.1";
  listen_on_specific_address_ = !host_.empty() && host_ != "255.255.255.255";
  message_count_ = 0;

  std::string check_name = "checkMessage.txt";
  if (path_manager) {
    try {
      // This is a second read of the file. at() throws when udp or logFilePath is absent, and the
      // empty catch keeps the default.
      const Json config = read_json_file(config_path);
      const Json& v = config.at("udp").at("logFilePath");
      if (v.is_string()) check_name = v.get<std::string>();
    } catch (const std::exception&) {
      // absent or unreadable: keep the default name
    }
  }
  fs::path dir;
  bool dir_ok = false;
  // The folder is created if needed. Home is used when no folder is given, creation fails or the
  // path is not a directory.
  if (folder) {
    std::error_code ec;
    fs::create_directories(*folder, ec);
    dir_ok = !ec && fs::is_directory(*folder, ec);
    dir = *folder;
  }
  if (!dir_ok) dir = home_folder();
  // If check_name is an absolute path, operator/ replaces dir with it.
  log_file_path_ = (dir / check_name).string();
}

UDPReceiverImpl::~UDPReceiverImpl() {
  disconnect();
  if (thread_.joinable()) {
    // A thread cannot join itself, so a receiver destroyed on its own listener detaches that
    // thread.
    if (on_listener_thread()) thread_.detach();
    else thread_.join();  // a stop already under way on the listener: wait for it to finish
  }
}

// listen_loop sets t_listener_of, so this is true only on the thread running this receiver's loop.
bool UDPReceiverImpl::on_listener_thread() const { return t_listener_of == this; }

// With port 0 this reports the port the system picked. It returns 0 when there is no socket or
// getsockname fails.
int UDPReceiverImpl::local_port() const {
  std::lock_guard lock(socket_mutex_);
  if (!socket_ || socket_->fd() < 0) return 0;
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(socket_->fd(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

std::string UDPReceiverImpl::bind_address_text() const {
  // The wildcard bind is shown with an empty host.
  return acquisition::format_endpoint(listen_on_specific_address_ ? host_ : std::string(), static_cast<int>(port_));
}

bool UDPReceiverImpl::resolve_bind_address(sockaddr_in& addr, std::string& error) const {
  addr = sockaddr_in{};
  addr.sin_family = AF_INET;
  // The narrowing cast relies on open_bound_socket having checked the range before calling this.
  addr.sin_port = htons(static_cast<std::uint16_t>(port_));
  if (!listen_on_specific_address_) {
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    return true;
  }
  // Dotted literals skip the resolver; only names reach getaddrinfo, which may block.
  if (::inet_pton(AF_INET, host_.c_str(), &addr.sin_addr) == 1) return true;
  // A host name: the first IPv4 address it resolves to.
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  const int rc = ::getaddrinfo(host_.c_str(), nullptr, &hints, &res);
  if (rc != 0 || !res) {
    error = "cannot resolve host \"" + host_ + "\": " + ::gai_strerror(rc);
    if (res) ::freeaddrinfo(res);
    return false;
  }
  addr.sin_addr = reinterpret_cast<const sockaddr_in*>(res->ai_addr)->sin_addr;
  ::freeaddrinfo(res);
  return true;
}

std::shared_ptr<UdpSocket> UDPReceiverImpl::open_bound_socket(std::string& bind_error, int& bind_errno) {
  // The range error is thrown rather than returned. connect's catch reports it, and in listen_loop
  // it ends the listener.
  if (port_ < 0 || port_ > 65535) {
    throw std::out_of_range("port must be 0-65535, got " + std::to_string(port_));
  }
  auto sock = std::make_shared<UdpSocket>();
  const int fd = sock->fd();
  // These options let another socket that sets them too bind the same port.
  set_flag(fd, SOL_SOCKET, SO_REUSEADDR);
#ifdef SO_REUSEPORT
  set_flag(fd, SOL_SOCKET, SO_REUSEPORT);
#endif
  // SO_BROADCAST is set only for the wildcard bind.
  if (!listen_on_specific_address_) set_flag(fd, SOL_SOCKET, SO_BROADCAST);
  // Each datagram read then carries the socket's count of datagrams dropped for a full queue.
  set_flag(fd, SOL_SOCKET, SO_RXQ_OVFL);
  // A value of 0 or less keeps the system default; Linux doubles the requested size and caps it.
  if (receive_buffer_bytes_ > 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer_bytes_, sizeof receive_buffer_bytes_);
  }
  timeval timeout{};
  timeout.tv_sec = 1;  // bounds how long a stop waits on a silent socket
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

  sockaddr_in addr{};
  std::string error;
  bool bound = resolve_bind_address(addr, error);
  int err = 0;
  // bind is attempted only after resolution succeeds. A resolution failure leaves err at 0, so no
  // permission hint follows.
  if (bound && ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    err = errno;
    error = acquisition::os_error_text(err);
    bound = false;
  }
  if (!bound) {
    bind_error = error;
    bind_errno = err;
    sock->close();
    return nullptr;
  }
  return sock;
}

// On the listener thread, the join below would be a thread joining itself.
bool UDPReceiverImpl::connect() {
  if (on_listener_thread()) {
    console::print("[UDP connection error] connect() called from the receiver's own listener thread");
    return false;
  }
  // Two listeners must never read one socket: a receiver still listening is stopped first.
  if (thread_.joinable()) {
    disconnect();
    // disconnect leaves the thread joinable if the listener missed the 2 s wait. This join then
    // waits without a bound.
    if (thread_.joinable()) thread_.join();
  }
  try {
    {
      std::lock_guard lock(socket_mutex_);
      // The previous socket is closed before the new bind, so it cannot hold the port against its
      // successor.
      if (socket_) {
        socket_->shutdown();
        socket_->close();
        socket_.reset();
      }
      std::string bind_error;
      int bind_errno = 0;
      socket_ = open_bound_socket(bind_error, bind_errno);
      if (!socket_) {
        console::print("[UDP bind error] " + bind_error + " (address " + bind_address_text() + ")");
        if (bind_errno == EACCES) {
          console::print("[Hint] Permission denied. Try port 1024 or above, or run the application with elevated "
                         "privileges.");
        }
        return false;
      }
    }
    if (listen_on_specific_address_) {
      console::print("[UDP] Listening on specific address: " + host_ + ":" + std::to_string(port_));
    } else {
      console::print("[UDP] Listening for broadcast on port: " + std::to_string(port_));
    }
    // The counters are reset before the thread starts, so the listener sees zeros.
    // socket_drops_seen_ at 0 matches a new socket's kernel counter.
    message_count_ = 0;
    dropped_ = 0;
    socket_drops_seen_ = 0;
    // The check file is truncated on every connect.
    write_check_header();

    // Both flags are set before the thread exists, so a disconnect straight after connect sees a
    // live listener and waits for it.
    running_ = true;
    {
      std::lock_guard lock(listener_mutex_);
      listener_alive_ = true;
    }
    try {
      thread_ = std::thread([this] { listen_loop(); });
    } catch (...) {
      std::lock_guard lock(listener_mutex_);
      listener_alive_ = false;
      running_ = false;
      throw;
    }
    return true;
  } catch (const std::exception& e) {
    console::print(std::string("[UDP connection error] ") + e.what());
    std::lock_guard lock(socket_mutex_);
    if (socket_) {
      socket_->close();
      socket_.reset();
    }
    return false;
  }
}

void UDPReceiverImpl::disconnect() {
  // The exchange makes a nested or concurrent call return at once. For example, listen_loop's own
  // disconnect during an outside one.
  if (disconnecting_.exchange(true)) return;
  running_ = false;
  // On the listener, waiting for its own end would only time out, so both waits are skipped there.
  const bool from_listener = on_listener_thread();
  bool alive = false;
  {
    std::lock_guard lock(listener_mutex_);
    alive = listener_alive_;
  }
  // A short grace period lets a listener between two reads leave on its own.
  if (alive && !from_listener) wait_listener_end(std::chrono::milliseconds(200));
  {
    std::lock_guard lock(socket_mutex_);
    if (socket_) {
      // Shutting down wakes a listener blocked in its read; the descriptor itself is closed by
      // the last holder, so a read in progress never sees its number reused.
      if (::shutdown(socket_->fd(), SHUT_RDWR) != 0 && errno != ENOTCONN) {
        console::print("[UDP socket close error] " + acquisition::os_error_text(errno));
      }
      // Only this reference is dropped; the listener's copy keeps the descriptor open until its
      // read returns.
      socket_.reset();
    }
  }
  // When the 2 s pass, the thread stays joinable and is joined later by connect or the destructor.
  if (alive && !from_listener && !wait_listener_end(std::chrono::milliseconds(2000))) {
    console::print("[UDP thread join error] the listener thread did not end within 2.0 s");
  }
  if (!from_listener) join_finished_listener();
  // The flag is cleared last, so calls made during the stop return at once until it completes.
  disconnecting_ = false;
}

bool UDPReceiverImpl::wait_listener_end(std::chrono::milliseconds timeout) {
  std::unique_lock lock(listener_mutex_);
  // The predicate covers spurious wakeups and returns true at once when the listener has already
  // ended.
  return listener_ended_.wait_for(lock, timeout, [this] { return !listener_alive_; });
}

void UDPReceiverImpl::join_finished_listener() {
  bool alive = false;
  {
    std::lock_guard lock(listener_mutex_);
    alive = listener_alive_;
  }
  // The join happens only after the listener reported its end, so it does not wait on a running
  // loop.
  if (!alive && thread_.joinable()) thread_.join();
}

void UDPReceiverImpl::write_check_header() {
  std::FILE* f = std::fopen(log_file_path_.c_str(), "w");
  if (!f) {
    const int err = errno;
    console::print("[UDP log error] cannot write " + log_file_path_ + ": " + acquisition::os_error_text(err));
    return;
  }
  const std::string line = "UDP Messages Log - Started at " + host_ + ":" + std::to_string(port_) + "\n";
  const bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  // errno is captured before fclose can overwrite it.
  const int err = ok ? 0 : errno;
  if (std::fclose(f) != 0 || !ok) {
    console::print("[UDP log error] cannot write " + log_file_path_ + ": " +
                   acquisition::os_error_text(err ? err : errno));
  }
}

bool UDPReceiverImpl::append_check_line(const std::string& line) {
  // The file is opened and closed for each line, so every line is on disk before the next datagram
  // is handled.
  std::FILE* f = std::fopen(log_file_path_.c_str(), "a");
  if (!f) {
    const int err = errno;
    console::print("[UDP log error] cannot write " + log_file_path_ + ": " + acquisition::os_error_text(err));
    return false;
  }
  const bool wrote = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  int err = wrote ? 0 : errno;
  const bool closed = std::fclose(f) == 0;
  // A close failure's errno is used only when the write itself succeeded.
  if (!closed && err == 0) err = errno;
  if (!wrote || !closed) {
    console::print("[UDP log error] cannot write " + log_file_path_ + ": " + acquisition::os_error_text(err));
    return false;
  }
  return true;
}

void UDPReceiverImpl::handle_datagram(std::string_view bytes, const sockaddr_in& sender) {
  std::string cleaned;
  std::string_view text = bytes;
  // Invalid bytes are dropped into a copy; text then views either bytes or cleaned, which lives to
  // the end of the method.
  if (!acquisition::is_valid_utf8(bytes)) {
    cleaned = acquisition::utf8_drop_invalid(bytes);
    text = cleaned;
  }
  text = acquisition::trim_whitespace(text);

  // A failed write is not counted, so later datagrams try again. For example, with a limit of 15,
  // the file holds at most 15 received lines.
  if (message_count_ < max_messages_to_log_) {
    std::string line = "[UDP] Received data from " + acquisition::format_endpoint(sender) + ": ";
    line += text;
    line += '\n';
    if (append_check_line(line)) ++message_count_;
  }

  if (!message_router_) {
    console::print("[Warning] No message router configured. Message ignored.");
    return;
  }
  // Exceptions are caught per message, so one bad sentence neither ends the listener nor skips the
  // rest of the datagram.
  auto route = [this](std::string_view message) {
    try {
      message_router_->route_message(message);
    } catch (const std::exception& e) {
      console::print(std::string("[UDP router error] ") + e.what());
    } catch (...) {
      console::print("[UDP router error] unknown error");
    }
  };
  // The whole trimmed text is routed as one message when splitting is off or the datagram holds no
  // line break.
  if (!split_datagrams_ || text.find_first_of("\r\n") == std::string_view::npos) {
    route(text);
    return;
  }
  // Gateways often pack several sentences into one datagram: each becomes a message of its own.
  while (!text.empty()) {
    // A CR LF pair leaves an empty piece that is skipped. For example, "$A\r\n$B" routes "$A" and
    // then "$B".
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view sentence = acquisition::trim_whitespace(text.substr(0, end));
    if (!sentence.empty()) route(sentence);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

void UDPReceiverImpl::note_drops(msghdr& msg) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SO_RXQ_OVFL) continue;
    std::uint32_t count = 0;
    // The control data is a 32-bit running count; memcpy avoids an unaligned read.
    std::memcpy(&count, CMSG_DATA(c), sizeof count);
    account_drops(count);
    return;
  }
}

void UDPReceiverImpl::poll_drops(int fd) {
  // The datagrams dropped at the end of a flood come with no later datagram to tell of them:
  // a quiet socket is asked directly.
  std::uint32_t info[SK_MEMINFO_VARS] = {};
  socklen_t len = sizeof info;
  // The length check makes sure the kernel filled the drops slot.
  if (::getsockopt(fd, SOL_SOCKET, SO_MEMINFO, info, &len) == 0 && len > SK_MEMINFO_DROPS * sizeof(std::uint32_t))
    account_drops(info[SK_MEMINFO_DROPS]);
}

void UDPReceiverImpl::account_drops(std::uint32_t count) {
  const std::uint32_t grown = count - socket_drops_seen_;  // the kernel's counter wraps at 2^32
  if (grown == 0) return;
  socket_drops_seen_ = count;
  // The handler gets the running total since connect, not the increment. For example, seen 10 and
  // count 14 add 4.
  const std::uint64_t total = dropped_.fetch_add(grown, std::memory_order_relaxed) + grown;
  if (drop_handler_) drop_handler_(total);
}

void UDPReceiverImpl::listen_loop() {
  // This marks the thread so that connect, disconnect and the destructor can tell they are running
  // on it.
  t_listener_of = this;
  // recvmsg discards the part of a datagram beyond kMaxDatagramBytes.
  char buffer[kMaxDatagramBytes];
  try {
    while (running_) {
      std::shared_ptr<UdpSocket> sock;
      {
        std::lock_guard lock(socket_mutex_);
        // The socket is copied under the lock, so a disconnect resetting socket_ cannot close the
        // descriptor during this read.
        sock = socket_;
      }
      if (!sock) break;

      sockaddr_in sender{};
      iovec iov{buffer, sizeof buffer};
      // The buffer has room for one aligned control message carrying a 32-bit value.
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(std::uint32_t))];
      msghdr msg{};
      msg.msg_name = &sender;
      msg.msg_namelen = sizeof sender;
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      const ssize_t n = ::recvmsg(sock->fd(), &msg, 0);
      // The drop count is read even for empty datagrams.
      if (n >= 0) note_drops(msg);
      if (n > 0) {
        handle_datagram(std::string_view(buffer, static_cast<std::size_t>(n)), sender);
        continue;
      }
      if (n == 0) continue;  // an empty datagram, or the socket was shut down by a stop
      const int err = errno;
      if (err == EAGAIN || err == EWOULDBLOCK) {  // a second without datagrams
        poll_drops(sock->fd());
        continue;
      }
      if (err == EINTR) continue;

      console::print("[UDP socket error] " + acquisition::os_error_text(err));
      // After a stop, a read error ends the loop instead of causing a rebind.
      if (!running_) break;
      // The copy is dropped so the old socket closes when socket_ is reset below.
      sock.reset();
      std::lock_guard lock(socket_mutex_);
      // running_ is checked again under the lock, since a disconnect between the two checks has
      // already cleared socket_.
      if (!running_) break;
      try {
        if (socket_) {
          socket_->shutdown();
          socket_.reset();
        }
        std::string bind_error;
        int bind_errno = 0;
        socket_ = open_bound_socket(bind_error, bind_errno);
        // A bind failure becomes an exception, so it shares the catch with the port range error.
        if (!socket_) throw std::runtime_error(bind_error);
        socket_drops_seen_ = 0;  // a new socket counts from zero
        console::print("[UDP] Socket recreated and bound to " + bind_address_text());
      } catch (const std::exception& e) {
        console::print(std::string("[UDP reconnection error] ") + e.what());
        socket_.reset();
        // A failed rebind ends the listener with socket_ null.
        break;
      }
    }
  } catch (const std::exception& e) {
    console::print(std::string("[UDP receive error] ") + e.what());
  } catch (...) {
    console::print("[UDP receive error] unknown error");
  }
  // A listener ending on its own clears running_ and the socket through disconnect, which skips
  // its waits on this thread.
  if (!disconnecting_) disconnect();
  t_listener_of = nullptr;
  std::lock_guard lock(listener_mutex_);
  // The flag is set under the lock and announced, which releases wait_listener_end and lets a
  // later join proceed.
  listener_alive_ = false;
  listener_ended_.notify_all();
}

}  // namespace skv
