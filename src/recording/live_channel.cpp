#include "recording/live_channel.h"

#include <algorithm>

namespace skv {

struct LiveChannel::Subscription::Slot {
  std::mutex call_mutex;  // held for each call, and to end the subscription
  bool alive = true;      // guarded by call_mutex
  Listener listener;
  LiveChannel* channel = nullptr;  // guarded by call_mutex: null once the channel is gone
  std::weak_ptr<int> channel_alive;
};

void LiveChannel::Subscription::reset() {
  if (!slot_) return;
  std::shared_ptr<Slot> slot = std::move(slot_);
  {
    std::lock_guard call(slot->call_mutex);
    slot->alive = false;
  }
  // The channel forgets the slot; publish() calls already under way skip it (alive is false).
  if (auto alive = slot->channel_alive.lock()) {
    LiveChannel& ch = *slot->channel;
    std::lock_guard lock(ch.mutex_);
    auto next = std::make_shared<std::vector<std::shared_ptr<Slot>>>(*ch.slots_);
    next->erase(std::remove(next->begin(), next->end(), slot), next->end());
    ch.slots_ = std::move(next);
  }
}

LiveChannel::Subscription LiveChannel::subscribe(Listener listener) {
  auto slot = std::make_shared<Subscription::Slot>();
  slot->listener = std::move(listener);
  slot->channel = this;
  slot->channel_alive = alive_;
  std::lock_guard lock(mutex_);
  auto next = std::make_shared<std::vector<std::shared_ptr<Subscription::Slot>>>(*slots_);
  next->push_back(slot);
  slots_ = std::move(next);
  return Subscription(std::move(slot));
}

void LiveChannel::publish(const LiveRecord& record) const {
  std::shared_ptr<const std::vector<std::shared_ptr<Subscription::Slot>>> slots;
  {
    std::lock_guard lock(mutex_);
    slots = slots_;
  }
  for (const auto& slot : *slots) {
    std::lock_guard call(slot->call_mutex);
    if (!slot->alive) continue;
    try {
      slot->listener(record);
    } catch (...) {
    }
  }
}

std::size_t LiveChannel::listener_count() const {
  std::lock_guard lock(mutex_);
  return slots_->size();
}

}  // namespace skv
