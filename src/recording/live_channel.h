#pragma once
// The typed live route of a recording: every decoded record, once, to whoever shows or derives
// live values (the Navigation tab, the performance engine's consumers, traffic, the deck
// display). It carries what was decoded whether or not anything is saved: live display never
// depends on the data-saving switch or on a check folder.
//
// Thread affinity: publish() runs on the listener threads (NMEA and AIS at once); subscribe()
// and the end of a subscription on any thread. A listener must return quickly (hand the record
// to its own thread) and must not subscribe or unsubscribe from inside the call. When a
// Subscription ends, its listener is not running and will never run again.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/record.h"
#include "performance/performance_state.h"

namespace skv {

enum class LiveStream { Nmea, Ais };

struct LiveRecord {
  LiveStream stream = LiveStream::Nmea;
  // The decoded record as it is stored: NMEA records carry maneuver_status (and the computed
  // true wind when the engine computes it).
  Record record;
  // NMEA, when the session runs the performance engine: its state after this record, damped
  // for display (the values every live screen shows).
  std::optional<performance::PerformanceState> performance;
};

class LiveChannel {
 public:
  using Listener = std::function<void(const LiveRecord&)>;

  class Subscription {
   public:
    Subscription() = default;
    ~Subscription() { reset(); }
    Subscription(Subscription&& o) noexcept : slot_(std::move(o.slot_)) {}
    Subscription& operator=(Subscription&& o) noexcept {
      if (this != &o) {
        reset();
        slot_ = std::move(o.slot_);
      }
      return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    // Ends the subscription: waits for a call in progress, then the listener is never called.
    void reset();
    bool active() const { return slot_ != nullptr; }

   private:
    friend class LiveChannel;
    struct Slot;
    explicit Subscription(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
    std::shared_ptr<Slot> slot_;
  };

  [[nodiscard]] Subscription subscribe(Listener listener);
  // A listener that throws is skipped for this record: the recording goes on.
  void publish(const LiveRecord& record) const;
  std::size_t listener_count() const;

 private:
  // Subscriptions that outlive the channel must not reach back into it.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  mutable std::mutex mutex_;
  // Copied on change, so publish() walks a stable list without holding mutex_.
  std::shared_ptr<const std::vector<std::shared_ptr<Subscription::Slot>>> slots_ =
      std::make_shared<const std::vector<std::shared_ptr<Subscription::Slot>>>();
};

}  // namespace skv
