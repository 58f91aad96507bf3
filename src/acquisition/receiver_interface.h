#pragma once
// A source of messages for one or two streams (UDP datagrams, a TCP multiplexer, a serial
// port): it reads on a listener thread and hands each message, as text, to a message router.
// The recording session holds its receivers through this interface, whatever their kind.

namespace skv {

class ReceiverInterface {
 public:
  virtual ~ReceiverInterface() = default;

  // Starts the listener thread; true on success. On failure the reason is printed, nothing is
  // left open and no thread runs. What a receiver needs before it can start (a bound socket, a
  // reachable peer) is each kind's own rule.
  virtual bool connect() = 0;

  // Stops the listener and closes what it reads. Safe to call more than once, while a stop is
  // already in progress, and from the listener thread itself (from a router's decoder).
  virtual void disconnect() = 0;

  // True from a successful connect() until a stop starts. Any thread.
  virtual bool is_running() const = 0;

  // True while messages can arrive: the socket is bound, the connection open, the port open.
  // A stream source may be running (retrying) without being up. Any thread.
  virtual bool is_source_up() const = 0;
};

}  // namespace skv
