/*
 * Runs the deck web server and keeps it supplied with snapshots. serve() first tears down whatever
 * was running, then starts a server on the given address; with a Navigation tab, a timer calls
 * publish_now() every kPublishMs, and it builds each snapshot from the tab's layout, cell texts
 * and labels. Without that tab, a DeckFeed subscribed to the live channel publishes on its own
 * instead. stop() undoes all of this and also runs from the destructor.
 */
#include "ui/deck_display.h"

#include "deck/deck_feed.h"
#include "deck/deck_server.h"
#include "deck/deck_snapshot.h"
#include "services/realtime_layout.h"
#include "ui/tabs/navigation_ui_impl.h"

namespace skv::ui {
namespace {

// The Navigation tab's captions without their colons, as the page labels its cells.
std::map<std::string, std::string> grid_labels() {
  std::map<std::string, std::string> labels;
  // Empty captions get no entry, and at most one trailing colon is dropped, so "SOG:" becomes
  // "SOG".
  for (const auto& m : kRealtimeMetrics) {
    std::string caption = m.caption;
    if (caption.empty()) continue;
    if (caption.back() == ':') caption.pop_back();
    labels[m.key] = caption;
  }
  return labels;
}

}  // namespace

DeckDisplay::DeckDisplay(NavigationUIImpl* navigation, std::shared_ptr<LiveChannel> live)
    : navigation_(navigation), live_(std::move(live)) {
  timer_.setInterval(kPublishMs);
  // The connection is made here, but the timer only runs once serve() starts it, and only when a
  // Navigation tab exists.
  connect(&timer_, &QTimer::timeout, this, [this] { publish_now(); });
}

DeckDisplay::~DeckDisplay() { stop(); }

void DeckDisplay::stop() {
  // The timer stops first so publish_now() cannot reach a server that is being reset.
  timer_.stop();
  // The subscription goes before the feed because its callback holds a raw pointer to the feed;
  // the feed, built on *server_, goes before the server.
  feed_subscription_.reset();
  if (feed_) feed_->stop();
  feed_.reset();
  if (server_) server_->stop();
  server_.reset();
}

bool DeckDisplay::serve(const std::optional<deck::DeckAddress>& address) {
  stop();
  last_error_.clear();
  // With no address this still returns true, but serving() is false and urls() is empty.
  if (!address) return true;
  auto server = std::make_unique<deck::DeckServer>();
  if (!server->start(*address)) {
    // The failed server is discarded here, after the previous one has already been stopped.
    last_error_ = server->last_error();
    return false;
  }
  server_ = std::move(server);
  if (navigation_) {
    // Publishing once before starting the timer gives the page content at once, not half a second
    // later.
    publish_now();
    timer_.start();
  } else {
    // No tab computes the cells: the feed publishes from the live channel on its own thread.
    feed_ = std::make_unique<deck::DeckFeed>(*server_, default_realtime_layout());
    if (live_) feed_subscription_ = live_->subscribe([feed = feed_.get()](const LiveRecord& r) { feed->take(r); });
    feed_->start();
  }
  return true;
}

bool DeckDisplay::serving() const { return server_ && server_->is_running(); }

std::vector<std::string> DeckDisplay::urls() const {
  if (!serving()) return {};
  const deck::DeckAddress at = server_->address();
  return deck::deck_urls(at.host, at.port);
}

void DeckDisplay::publish_now() {
  if (!server_ || !navigation_) return;
  // The labels are built once per process and shared by every instance.
  static const std::map<std::string, std::string> labels = grid_labels();
  server_->publish(deck::make_deck_snapshot(deck::to_deck_layout(navigation_->layout()), labels,
                                            navigation_->cell_texts(), navigation_->last_record_time(), now_local()));
}

}  // namespace skv::ui
