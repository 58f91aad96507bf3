#pragma once
// What the headless recorder shows on the deck display: the latest value of each metric of the
// real-time grid, with the Navigation tab's captions and number formats, published twice a
// second. The recorder has no polar and keeps no smoothing windows, so it shows the instruments'
// values as they arrive and "--" for the target speed and its percentage.
//
// Thread affinity: take() is called on the NMEA listener thread; start(), stop() and the
// destructor on the main thread. The publishing thread is started by start() and joined by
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
#include "services/realtime_layout.h"

namespace skv::cli {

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

  // Takes the values a decoded record carries.
  void take(const Record& record);

  // The cell texts one record gives (metric key → text), for the keys it carries as numbers.
  static std::map<std::string, std::string> texts_of(const Record& record);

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

}  // namespace skv::cli
