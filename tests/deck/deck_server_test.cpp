// The deck server as phones and tablets (and anything else on the boat's network) reach it:
// what it serves, what it refuses, and how it holds up with many, slow or hostile clients.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "deck/deck_server.h"
#include "deck/deck_snapshot.h"
#include "raw_http.h"
#include "test_support.h"

namespace skv::deck {
namespace {

using namespace std::chrono_literals;
using test::http_exchange;
using test::get_request;
using test::RawConnection;
using test::status_of;

// A snapshot whose BSP text is `bsp`, so that successive snapshots are told apart.
std::string snapshot_with(const std::string& bsp) {
  return make_deck_snapshot({{"bsp", "tws"}}, {{"bsp", "BSP"}, {"tws", "TWS"}}, {{"bsp", bsp}, {"tws", "12.0 kn"}},
                            Timestamp{1'000'000}, Timestamp{1'400'000});
}

// Limits short enough that drops and time-outs happen within a test.
DeckServerLimits quick_limits() {
  DeckServerLimits l;
  l.live_interval = 50ms;
  l.write_timeout = 300ms;
  l.read_timeout = 1000ms;
  l.keep_alive = 300ms;
  return l;
}

class DeckServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<DeckServer>(quick_limits());
    server_->publish(snapshot_with("6.5 kn"));
    ASSERT_TRUE(server_->start({"127.0.0.1", 0})) << server_->last_error();
    port_ = server_->address().port;
  }

  // A /live stream that has received its response head.
  std::unique_ptr<RawConnection> open_live(int receive_buffer = 0) {
    auto c = std::make_unique<RawConnection>(port_, receive_buffer);
    c->send_all(get_request("/live"));
    c->read_until([](const std::string& r) { return r.find("\r\n\r\n") != std::string::npos; });
    return c;
  }

  // Waits until the stream has received an event carrying `text`.
  static bool receives(RawConnection& c, const std::string& text) {
    c.read_until([&](const std::string& r) {
      for (const auto& m : test::sse_messages(r))
        if (m.find(text) != std::string::npos) return true;
      return false;
    });
    for (const auto& m : test::sse_messages(c.received()))
      if (m.find(text) != std::string::npos) return true;
    return false;
  }

  bool answers_state() {
    const std::string r = http_exchange(port_, get_request("/state.json", "GET", "Connection: close\r\n"));
    return status_of(r) == 200 && test::body_of(r) == server_->snapshot();
  }

  std::unique_ptr<DeckServer> server_;
  int port_ = 0;
};

TEST_F(DeckServerTest, ServesThePageTheStateAndHeadWithoutBody) {
  const std::string page = http_exchange(port_, get_request("/", "GET", "Connection: close\r\n"));
  EXPECT_EQ(status_of(page), 200);
  EXPECT_NE(page.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
  EXPECT_NE(page.find("Content-Security-Policy: default-src 'none'"), std::string::npos);
  const std::string html = test::body_of(page);
  EXPECT_NE(html.find("<script>"), std::string::npos);
  EXPECT_NE(html.find("new EventSource(\"live\")"), std::string::npos);
  // Nothing from elsewhere: no script, style or font is fetched from another host.
  EXPECT_EQ(html.find("http://"), std::string::npos);
  EXPECT_EQ(html.find("https://"), std::string::npos);
  EXPECT_EQ(html.find(" src="), std::string::npos);

  const std::string state = http_exchange(port_, get_request("/state.json", "GET", "Connection: close\r\n"));
  EXPECT_EQ(status_of(state), 200);
  EXPECT_NE(state.find("Content-Type: application/json"), std::string::npos);
  EXPECT_NE(state.find("Cache-Control: no-store"), std::string::npos);
  EXPECT_EQ(test::body_of(state), snapshot_with("6.5 kn"));

  for (const char* path : {"/", "/state.json", "/live"}) {
    const std::string head = http_exchange(port_, get_request(path, "HEAD", "Connection: close\r\n"));
    EXPECT_EQ(status_of(head), 200) << path;
    EXPECT_EQ(test::body_of(head), "") << path;
  }
  // A HEAD of /live holds no stream (its place is given back once the answer is written).
  const auto until = test::Clock::now() + test::kHangGuard;
  while (server_->live_clients() > 0 && test::Clock::now() < until) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(server_->live_clients(), 0u);
}

TEST(DeckServerSnapshot, BeforeAnyPublishTheStateSaysNoRecordYet) {
  DeckServer server;
  ASSERT_TRUE(server.start({"127.0.0.1", 0})) << server.last_error();
  const auto state = nlohmann::json::parse(
      test::body_of(http_exchange(server.address().port, get_request("/state.json", "GET", "Connection: close\r\n"))));
  EXPECT_TRUE(state["time"].is_null());
  EXPECT_TRUE(state["age_s"].is_null());
  EXPECT_TRUE(state["layout"].empty());
}

TEST_F(DeckServerTest, LiveSendsEachNewSnapshotAndPingsWhileNothingChanges) {
  auto live = open_live();
  EXPECT_EQ(status_of(live->received()), 200);
  EXPECT_NE(live->received().find("Content-Type: text/event-stream"), std::string::npos);
  ASSERT_TRUE(receives(*live, "6.5 kn"));
  EXPECT_EQ(server_->live_clients(), 1u);

  // Nothing published: pings, never the same snapshot again (its age would restart on the page).
  live->read_until([](const std::string& r) { return test::count_of(r, "event: ping") >= 2; });
  EXPECT_GE(test::count_of(live->received(), "event: ping"), 2u);
  EXPECT_EQ(test::sse_messages(live->received()).size(), 1u);

  server_->publish(snapshot_with("6.7 kn"));
  ASSERT_TRUE(receives(*live, "6.7 kn"));
  server_->publish(snapshot_with("6.9 kn"));
  ASSERT_TRUE(receives(*live, "6.9 kn"));
  const auto messages = test::sse_messages(live->received());
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[2], server_->snapshot());

  // A publisher's text with line ends still arrives whole (one data field per line).
  server_->publish("{\n\"bsp\": \"7.1 kn\"\r\n}");
  ASSERT_TRUE(receives(*live, "7.1 kn"));
  EXPECT_EQ(test::sse_messages(live->received()).back(), "{\n\"bsp\": \"7.1 kn\"\n}");
}

// Only three paths exist; nothing maps a path to a file, so no spelling of one reaches the disk.
TEST_F(DeckServerTest, EveryOtherPathIsNotFoundAndNoFileIsRead) {
  skv::test::TempDir dir;
  skv::test::write_file(dir.path() / "data" / "config.json", "{\"secret\": \"SKV-SECRET-MARKER\"}");
  skv::test::write_file(dir.path() / "index.html", "SKV-SECRET-MARKER");
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  for (const char* target : {"/index.html", "/data/config.json", "/../data/config.json", "/%2e%2e/data/config.json",
                             "/%2E%2E%2Fdata%2Fconfig.json", "/..%2fdata%2fconfig.json", "/%252e%252e/data/config.json",
                             "/./data/config.json", "//data/config.json", "/state.json/", "/state.json/../index.html",
                             "/live/x", "/state%2ejson%00", "/stateXjson", "/favicon.ico", "http://deck/../data/config.json"}) {
    const std::string r = http_exchange(port_, get_request(target, "GET", "Connection: close\r\n"));
    EXPECT_EQ(status_of(r), 404) << target;
    EXPECT_EQ(r.find("SKV-SECRET-MARKER"), std::string::npos) << target;
  }
  std::filesystem::current_path(before);
}

TEST_F(DeckServerTest, OnlyGetAndHeadAreAllowedAndBodiesAreRefused) {
  struct Case {
    const char* method;
    const char* target;
    const char* headers;
    int status;
  };
  const Case cases[] = {
      {"POST", "/", "Content-Length: 0\r\n", 405},
      {"POST", "/state.json", "Content-Length: 2\r\nContent-Type: application/json\r\n", 405},
      {"PUT", "/state.json", "Content-Length: 0\r\n", 405},
      {"DELETE", "/live", "", 405},
      {"PATCH", "/", "Content-Length: 0\r\n", 405},
      {"OPTIONS", "/", "", 405},
      {"POST", "/nowhere", "Content-Length: 0\r\n", 405},
      {"GET", "/state.json", "Content-Length: 5\r\n", 413},
      {"GET", "/", "Transfer-Encoding: chunked\r\n", 413},
  };
  const std::string before = server_->snapshot();
  for (const Case& c : cases) {
    const std::string r = http_exchange(port_, get_request(c.target, c.method, c.headers) + "{}");
    EXPECT_EQ(status_of(r), c.status) << c.method << " " << c.target;
    EXPECT_NE(r.find("Connection: close"), std::string::npos) << c.method << " " << c.target;
    if (c.status == 405) {
      EXPECT_NE(r.find("Allow: GET, HEAD"), std::string::npos) << c.method;
    }
  }
  EXPECT_EQ(server_->snapshot(), before);
}

// The library bounds one header line but not the number of lines; the server bounds the whole.
TEST_F(DeckServerTest, HugeHeadersAreRefusedAndTheServerStaysUp) {
  std::string many_lines;
  while (many_lines.size() < 10'000'000) many_lines += "X-Filler-" + std::to_string(many_lines.size()) + ": " + std::string(4000, 'b') + "\r\n";
  const std::string shapes[] = {
      "X-Big: " + std::string(10'000'000, 'a') + "\r\n",
      many_lines,
  };
  for (const std::string& headers : shapes) {
    RawConnection c(port_);
    auto sending = std::async(std::launch::async, [&] { return c.send_all(get_request("/state.json", "GET", headers)); });
    const std::string r = c.read_to_end();
    const std::size_t sent = sending.get();
    // Refused: a 400, or the connection cut before the request was even read whole; never served.
    EXPECT_TRUE(status_of(r) == 400 || (r.empty() && sent < headers.size())) << r.substr(0, 200);
    EXPECT_TRUE(answers_state());
  }
  // Headers of an ordinary size are fine.
  EXPECT_EQ(status_of(http_exchange(port_, get_request("/state.json", "GET", "Cookie: " + std::string(4000, 'c') +
                                                                       "\r\nConnection: close\r\n"))),
            200);
}

TEST_F(DeckServerTest, TheSeventeenthDisplayIsRefusedWhileSixteenKeepUpdating) {
  std::vector<std::unique_ptr<RawConnection>> displays;
  for (int i = 0; i < 16; ++i) {
    displays.push_back(open_live());
    ASSERT_EQ(status_of(displays.back()->received()), 200) << i;
  }
  EXPECT_EQ(server_->live_clients(), 16u);

  const std::string refused = http_exchange(port_, get_request("/live"));
  EXPECT_EQ(status_of(refused), 503);
  EXPECT_NE(refused.find("Retry-After: 5"), std::string::npos);
  // The page and the state are still served beside the full set of streams.
  EXPECT_TRUE(answers_state());

  server_->publish(snapshot_with("7.3 kn"));
  for (auto& d : displays) EXPECT_TRUE(receives(*d, "7.3 kn"));

  // A display that leaves frees its place.
  displays.pop_back();
  std::unique_ptr<RawConnection> next;
  for (int attempt = 0; attempt < 200 && !next; ++attempt) {
    auto c = open_live();
    if (status_of(c->received()) == 200) next = std::move(c);
    else std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(next);
  EXPECT_TRUE(receives(*next, "7.3 kn"));
}

TEST_F(DeckServerTest, ADisplayThatStopsReadingIsDroppedAndSlowsNobody) {
  auto reader = open_live();
  auto stalled = open_live(4096);  // sends its request, then never reads again
  ASSERT_TRUE(receives(*reader, "6.5 kn"));
  EXPECT_EQ(server_->live_clients(), 2u);

  // The other display keeps reading, on its own thread, until the last snapshot arrives.
  auto reading = std::async(std::launch::async, [&] {
    reader->read_until([](const std::string& r) {
      return r.find("8.0 kn", r.size() > 8192 ? r.size() - 8192 : 0) != std::string::npos;
    });
  });
  // Big snapshots fill the stalled display's socket quickly; publish() never waits for it.
  const std::string padding(256 * 1024, 'p');
  auto publisher = std::async(std::launch::async, [&] {
    const auto until = test::Clock::now() + test::kHangGuard;
    for (int i = 0; server_->live_clients() > 1 && test::Clock::now() < until; ++i) {
      server_->publish(make_deck_snapshot({{"bsp"}}, {{"pad", padding}}, {{"bsp", std::to_string(i) + " kn"}},
                                          std::nullopt, Timestamp{}));
      std::this_thread::sleep_for(2ms);
    }
  });
  ASSERT_EQ(publisher.wait_for(test::kHangGuard + 10s), std::future_status::ready) << "publish() waited for a client";
  // Dropped once a write to it had waited the write time-out; the reader is still there.
  EXPECT_EQ(server_->live_clients(), 1u);
  server_->publish(snapshot_with("8.0 kn"));
  ASSERT_EQ(reading.wait_for(test::kHangGuard + 10s), std::future_status::ready);
  EXPECT_NE(reader->received().find("8.0 kn"), std::string::npos);
  EXPECT_FALSE(reader->closed());
}

TEST_F(DeckServerTest, AThousandParallelConnectionsLeaveItAnswering) {
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < 4096 && files.rlim_max >= 4096) {
    files.rlim_cur = 4096;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  auto live = open_live();
  ASSERT_TRUE(receives(*live, "6.5 kn"));

  constexpr int kConnections = 1000;
  std::vector<std::unique_ptr<RawConnection>> clients;
  clients.reserve(kConnections);
  for (int i = 0; i < kConnections; ++i) {
    clients.push_back(std::make_unique<RawConnection>(port_));
    // Every tenth only connects and sends nothing, like a phone whose Wi-Fi fades.
    if (i % 10 != 0) clients.back()->send_all(get_request(i % 2 ? "/state.json" : "/", "GET", "Connection: close\r\n"));
  }
  int served = 0, busy = 0;
  for (int i = 0; i < kConnections; ++i) {
    if (i % 10 == 0) continue;
    const int status = status_of(clients[static_cast<std::size_t>(i)]->read_to_end());
    if (status == 200) ++served;
    else if (status == 503) ++busy;
  }
  // Each is answered (served, or told to come back); a few may be cut while being turned away.
  EXPECT_GT(served, 0);
  EXPECT_GE(served + busy, kConnections * 9 / 10 * 9 / 10) << served << " served, " << busy << " busy";
  clients.clear();

  EXPECT_TRUE(answers_state());
  server_->publish(snapshot_with("9.9 kn"));
  EXPECT_TRUE(receives(*live, "9.9 kn"));
}

TEST(DeckServerStart, RefusesAddressesItCannotListenOn) {
  DeckServer holder;
  ASSERT_TRUE(holder.start({"127.0.0.1", 0})) << holder.last_error();
  const int taken = holder.address().port;

  struct Case {
    DeckAddress address;
    DeckStartError error;
    const char* says;
  };
  const Case cases[] = {
      // Another display on the same port must fail, not share the port.
      {{"127.0.0.1", taken}, DeckStartError::PortUnavailable, "in use"},
      {{"no-such-host.invalid", 8080}, DeckStartError::BadAddress, "unknown host"},
      {{"192.0.2.1", 0}, DeckStartError::BadAddress, "no interface of this computer"},
  };
  for (const Case& c : cases) {
    DeckServer server;
    EXPECT_FALSE(server.start(c.address)) << c.address.text();
    EXPECT_EQ(server.start_error(), c.error) << c.address.text();
    EXPECT_NE(server.last_error().find("cannot listen on " + c.address.text()), std::string::npos) << server.last_error();
    EXPECT_NE(server.last_error().find(c.says), std::string::npos) << server.last_error();
    EXPECT_FALSE(server.is_running());
  }
  EXPECT_FALSE(holder.start({"127.0.0.1", 0}));
  EXPECT_EQ(holder.start_error(), DeckStartError::AlreadyRunning);
  EXPECT_TRUE(holder.is_running());
}

TEST_F(DeckServerTest, StopReturnsPromptlyWithDisplaysConnectedAndCanStartAgain) {
  std::vector<std::unique_ptr<RawConnection>> displays;
  for (int i = 0; i < 3; ++i) displays.push_back(open_live());
  auto stalled = open_live(4096);
  RawConnection idle(port_);  // connected, sent nothing
  RawConnection half(port_);  // half a request line
  half.send_all("GET /sta");
  for (auto& d : displays) ASSERT_TRUE(receives(*d, "6.5 kn"));

  auto stopping = std::async(std::launch::async, [&] { server_->stop(); });
  ASSERT_EQ(stopping.wait_for(test::kHangGuard), std::future_status::ready) << "stop() hung";
  EXPECT_FALSE(server_->is_running());
  for (auto& d : displays) {
    d->read_to_end();
    EXPECT_TRUE(d->closed());
  }
  EXPECT_EQ(server_->live_clients(), 0u);

  // Same port again (a restart of the program), with the snapshot kept.
  ASSERT_TRUE(server_->start({"127.0.0.1", port_})) << server_->last_error();
  EXPECT_TRUE(answers_state());
  EXPECT_NE(server_->snapshot().find("6.5 kn"), std::string::npos);
}

// The HTTP library ignores SIGPIPE for the whole process; the program's own choice must stand.
TEST(DeckServerStart, LeavesTheProgramsSignalHandlingAlone) {
  struct sigaction before {};
  ::sigaction(SIGPIPE, nullptr, &before);
  DeckServer server;
  ASSERT_TRUE(server.start({"127.0.0.1", 0})) << server.last_error();
  struct sigaction after {};
  ::sigaction(SIGPIPE, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST(DeckServerPublish, ConcurrentPublishersNeverTearASnapshot) {
  DeckServer server;
  ASSERT_TRUE(server.start({"127.0.0.1", 0})) << server.last_error();
  std::vector<std::thread> publishers;
  for (int t = 0; t < 4; ++t) {
    publishers.emplace_back([&server, t] {
      for (int i = 0; i < 500; ++i) server.publish(snapshot_with(std::to_string(t) + "." + std::to_string(i) + " kn"));
    });
  }
  for (int i = 0; i < 50; ++i) {
    const std::string body =
        test::body_of(http_exchange(server.address().port, get_request("/state.json", "GET", "Connection: close\r\n")));
    EXPECT_TRUE(nlohmann::json::accept(body)) << body;
  }
  for (auto& p : publishers) p.join();
  EXPECT_EQ(server.published(), 2000u);
}

}  // namespace
}  // namespace skv::deck
