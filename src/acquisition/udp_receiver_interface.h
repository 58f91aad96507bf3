#pragma once
// Receives the datagrams of one UDP port on a listener thread and hands each one, as text, to a
// message router.

namespace skv {

class UDPReceiverInterface {
 public:
  virtual ~UDPReceiverInterface() = default;

  // Binds and starts the listener thread; true on success. On failure the reason is printed,
  // nothing is left open and no thread runs.
  virtual bool connect() = 0;

  // Stops the listener and closes the socket. Safe to call more than once, while a stop is
  // already in progress, and from the listener thread itself (from a router's decoder).
  virtual void disconnect() = 0;

  // True from a successful connect() until a stop starts (asked for, or after an unrecoverable
  // socket error). Any thread.
  virtual bool is_running() const = 0;
};

}  // namespace skv
