#pragma once
// The deck display of the window: the embedded web server and what it shows. Twice a second it
// publishes the Navigation tab's cells as the tab shows them (one source of truth: the same
// damped values, the same texts); a window without a Navigation tab publishes from the live
// channel instead (the engine's damped state and the records' values).
//
// GUI thread only (the feed's own thread and the server's threads never touch Qt).

#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>

#include "deck/deck_address.h"
#include "recording/live_channel.h"

namespace skv::deck {
class DeckServer;
class DeckFeed;
}  // namespace skv::deck

namespace skv::ui {

class NavigationUIImpl;

class DeckDisplay : public QObject {
  Q_OBJECT
 public:
  static constexpr int kPublishMs = 500;

  // navigation may be null (the live channel feeds the page then); live must outlive this.
  DeckDisplay(NavigationUIImpl* navigation, std::shared_ptr<LiveChannel> live);
  ~DeckDisplay() override;

  // Serves on the address (stopping what was served before); nothing stops serving. False with
  // the reason in last_error() when the address cannot be used.
  bool serve(const std::optional<deck::DeckAddress>& address);
  bool serving() const;
  const std::string& last_error() const { return last_error_; }
  // Where phones reach it ("http://192.168.1.20:8080/", ...); empty when not serving.
  std::vector<std::string> urls() const;
  // Builds and publishes the page's state now (the timer does it twice a second).
  void publish_now();
  deck::DeckServer* server() const { return server_.get(); }

 private:
  void stop();

  NavigationUIImpl* navigation_;
  std::shared_ptr<LiveChannel> live_;
  std::unique_ptr<deck::DeckServer> server_;
  std::unique_ptr<deck::DeckFeed> feed_;
  LiveChannel::Subscription feed_subscription_;
  QTimer timer_;
  std::string last_error_;
};

}  // namespace skv::ui
