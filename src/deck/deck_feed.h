#pragma once
// The deck display fed from the live channel, where no Navigation tab computes the cells (the
// headless recorder, a window without one): the latest value of each metric of the real-time
// grid with the Navigation tab's captions and number formats, published twice a second. The
// performance engine's damped state gives every value it holds (VMG, targets, true wind...);
// the record's own columns give the rest.
//
// Thread affinity: take() is called on the NMEA listener thread; start(), stop() and the
// destructor on the owner's thread. The publishing thread is started by start() and joined by
// stop().

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/record.h"
#include "deck/deck_server.h"
#include "deck/deck_snapshot.h"
#include "recording/live_channel.h"
#include "services/realtime_layout.h"

namespace skv::deck {

class DeckFeed {
 public:
  // The server must outlive the feed.
  DeckFeed(deck::DeckServer& server, const RealtimeLayout& layout);
  ~DeckFeed();
  DeckFeed(const DeckFeed&) = delete;
  DeckFeed& operator=(const DeckFeed&) = delete;

  // Publishes at once, then every half second until stop().
  void start();
  void stop();

  // Takes the values a live record carries (NMEA only; AIS records carry none of the grid's).
  void take(const LiveRecord& live);
  void take(const Record& record) { take(LiveRecord{LiveStream::Nmea, record, std::nullopt, {}}); }

  // The cell texts one live record gives (metric key → text): the engine's for the keys it
  // knows, else the record's numbers.
  static std::map<std::string, std::string> texts_of(const LiveRecord& live);
  static std::map<std::string, std::string> texts_of(const Record& record) {
    return texts_of(LiveRecord{LiveStream::Nmea, record, std::nullopt, {}});
  }

 private:
  void publish_now();
  void run();

  deck::DeckServer& server_;
  const deck::DeckLayout layout_;
  const std::map<std::string, std::string> labels_;

  std::mutex mutex_;
  std::map<std::string, std::string> texts_;  // guarded by mutex_
  std::optional<Timestamp> last_record_;       // guarded by mutex_
  bool stopping_ = false;                      // guarded by mutex_
  std::condition_variable wake_;
  std::thread thread_;
};

}  // namespace skv::deck
