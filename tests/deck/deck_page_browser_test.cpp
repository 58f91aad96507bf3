// The deck page in a real browser: headless Chromium loads it from the server, and the DOM must
// show what /state.json says, follow new snapshots, lay out the cells a device asked for, keep
// the night mode, warn when the data stops and find the server again after a restart.
//
// With SKV_DECK_SCREENSHOTS set to a folder, the tests also save what the browser shows there.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <nlohmann/json.hpp>

#include "deck/deck_server.h"
#include "deck/deck_snapshot.h"
#include "headless_chromium.h"
#include "raw_http.h"

namespace skv::deck {
namespace {

using test::HeadlessChromium;

// Four rows of three keys, where empty marks a blank cell, give the 12 cells the tablet test
// counts.
const DeckLayout kLayout = {{"heading", "tws", "bsp"},
                            {"cog", "twd", "target_speed"},
                            {"sog", "twa", "percent_target_speed"},
                            {"empty", "awa", "empty"}};
// target_twa has no label here, so the phone test expects the page to show the key itself as its
// label.
const std::map<std::string, std::string> kLabels = {
    {"heading", "Heading"}, {"tws", "TWS"}, {"bsp", "BSP"},          {"cog", "COG"},
    {"twd", "TWD"},         {"sog", "SOG"}, {"twa", "TWA"},          {"awa", "AWA"},
    {"target_speed", "Target Speed"},       {"percent_target_speed", "% Target Speed"}};

// Only bsp changes between snapshots, so a test can wait for that one cell to learn that the page
// took a new snapshot.
std::map<std::string, std::string> texts(const std::string& bsp) {
  return {{"heading", "359.0°"}, {"tws", "12.5 kn"},  {"bsp", bsp},          {"cog", "355.1°"},
          {"twd", "317.0°"},     {"sog", "6.3 kn"},   {"twa", "-42.0°"},     {"awa", "-28.3°"},
          {"target_speed", "6.9 kn"}, {"percent_target_speed", "94.2%"}};
}

// The record time is age_s seconds before a fixed now: the default 0.4 puts it 400,000 µs earlier,
// and 5.0 is old enough to bring up the no-data banner.
std::string snapshot(const std::string& bsp, double age_s = 0.4) {
  const Timestamp now = from_civil(CivilTime{2026, 12, 17, 10, 0, 0, 0});
  return make_deck_snapshot(kLayout, kLabels, texts(bsp), Timestamp{now.us - static_cast<std::int64_t>(age_s * 1e6)},
                            now);
}

// Cells as the page shows them: [{key, label, value}], in document order.
constexpr const char* kCellsScript = R"(
  Array.from(document.querySelectorAll('#grid .cell')).map(c => ({
    key: c.dataset.key,
    label: c.querySelector('.label').textContent,
    value: c.querySelector('.value').textContent,
    blank: c.classList.contains('blank')
  })))";

class DeckPageBrowser : public ::testing::Test {
 protected:
  // Without Chromium the whole test is skipped. A snapshot is published before start so the first
  // page load already has data, and port 0 lets the system pick a port, which address() then
  // reports.
  void SetUp() override {
    const auto program = HeadlessChromium::find();
    if (!program) GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
    program_ = *program;
    server_.publish(snapshot("6.5 kn"));
    ASSERT_TRUE(server_.start({"127.0.0.1", 0})) << server_.last_error();
    base_ = "http://127.0.0.1:" + std::to_string(server_.address().port) + "/";
  }

  // Each open starts a new browser at the requested size. The wait on data-updates makes sure the
  // page has shown at least one snapshot before the test reads the DOM.
  void open(const std::string& query, int width, int height) {
    browser_ = std::make_unique<HeadlessChromium>(program_, width, height);
    browser_->open(base_ + query, width, height);
    ASSERT_TRUE(browser_->wait_for("Number(document.body.dataset.updates || 0) >= 1")) << "no snapshot shown";
  }

  std::string value_of(const std::string& key) {
    // The || {} turns a missing cell into undefined, which value_of returns as empty text.
    const auto v = browser_->eval("(document.querySelector('[data-key=\"" + key + "\"] .value') || {}).textContent");
    return v.is_string() ? v.get<std::string>() : "";
  }

  void save_screenshot(const std::string& name) {
    // Screenshots are saved only when the variable is set to a non-empty folder.
    const char* dir = std::getenv("SKV_DECK_SCREENSHOTS");
    if (!dir || !*dir) return;
    std::filesystem::create_directories(dir);
    std::ofstream(std::filesystem::path(dir) / (name + ".png"), std::ios::binary) << browser_->screenshot();
  }

  DeckServer server_;
  std::string program_;
  std::string base_;
  std::unique_ptr<HeadlessChromium> browser_;
};

TEST_F(DeckPageBrowser, ShowsTheStateAndFollowsNewSnapshotsOnATablet) {
  open("", 1024, 768);
  // The state is fetched over plain HTTP with Connection: close, and the page's flat cell list is
  // then walked row by row against that state's layout, using i as the running index.
  const auto state = nlohmann::json::parse(
      test::body_of(test::http_exchange(server_.address().port, test::get_request("/state.json", "GET", "Connection: close\r\n"))));
  const auto cells = browser_->eval(kCellsScript);
  ASSERT_EQ(cells.size(), 12u) << cells.dump();
  std::size_t i = 0;
  for (const auto& row : state["layout"]) {
    for (const auto& key : row) {
      const auto& cell = cells[i++];
      EXPECT_EQ(cell["key"], key);
      if (key == "empty") {
        EXPECT_TRUE(cell["blank"].get<bool>());
        continue;
      }
      EXPECT_EQ(cell["label"], state["cells"][key.get<std::string>()]["label"]) << key;
      EXPECT_EQ(cell["value"], state["cells"][key.get<std::string>()]["text"]) << key;
    }
  }
  // The landscape grid keeps the layout's three columns; the digits fit their cells.
  EXPECT_EQ(browser_->eval("getComputedStyle(document.getElementById('grid')).gridTemplateColumns.split(' ').length"), 3);
  EXPECT_EQ(browser_->eval("Array.from(document.querySelectorAll('.value')).every(v => v.scrollWidth <= v.clientWidth)"),
            true);
  EXPECT_EQ(browser_->eval("document.body.dataset.stale"), "0");
  save_screenshot("tablet_day");

  // Publishing on a server that is already running must reach the open page without a reload.
  server_.publish(snapshot("7.2 kn"));
  EXPECT_TRUE(browser_->wait_for("document.querySelector('[data-key=\"bsp\"] .value').textContent === '7.2 kn'"));
  EXPECT_EQ(value_of("tws"), "12.5 kn");

  // A value the publisher does not know reads "--".
  server_.publish(make_deck_snapshot(kLayout, kLabels, {{"bsp", "7.4 kn"}}, Timestamp{0}, Timestamp{400'000}));
  EXPECT_TRUE(browser_->wait_for("document.querySelector('[data-key=\"bsp\"] .value').textContent === '7.4 kn'"));
  EXPECT_EQ(value_of("twa"), "--");
}

TEST_F(DeckPageBrowser, APhoneShowsTheCellsItAskedForInItsOrder) {
  // The data is published before the page opens; the query string picks four cells and their order
  // for a 390×844 screen.
  server_.publish(make_deck_snapshot(kLayout, kLabels, texts("6.6 kn"), Timestamp{0}, Timestamp{400'000}));
  open("?cells=bsp,target_speed,percent_target_speed,target_twa", 390, 844);
  ASSERT_TRUE(browser_->wait_for("document.querySelector('[data-key=\"bsp\"] .value').textContent === '6.6 kn'"));
  const auto cells = browser_->eval(kCellsScript);
  ASSERT_EQ(cells.size(), 4u) << cells.dump();
  const char* expected[][3] = {{"bsp", "BSP", "6.6 kn"},
                               {"target_speed", "Target Speed", "6.9 kn"},
                               {"percent_target_speed", "% Target Speed", "94.2%"},
                               {"target_twa", "target_twa", "--"}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(cells[i]["key"], expected[i][0]);
    EXPECT_EQ(cells[i]["label"], expected[i][1]);
    EXPECT_EQ(cells[i]["value"], expected[i][2]);
  }
  // The cells fill the screen, one below the other, nothing clipped or off screen.
  const auto layout = browser_->eval(R"(
    (() => {
      const cells = Array.from(document.querySelectorAll('#grid .cell')).map(c => c.getBoundingClientRect());
      const grid = document.getElementById('grid').getBoundingClientRect();
      const bar = document.getElementById('bar').getBoundingClientRect();
      return {
        columns: new Set(cells.map(r => Math.round(r.left))).size,
        inside: cells.every(r => r.left >= 0 && r.right <= innerWidth + 0.5 && r.bottom <= innerHeight + 0.5),
        filled: Math.abs(grid.height + bar.height - innerHeight) < 2 && Math.abs(grid.width - innerWidth) < 2,
        fits: Array.from(document.querySelectorAll('.value')).every(v => v.scrollWidth <= v.clientWidth),
        digits: parseFloat(getComputedStyle(document.querySelector('.value')).fontSize),
        scrolls: document.documentElement.scrollWidth > innerWidth
      };
    })())");
  EXPECT_EQ(layout["columns"], 1) << layout.dump();
  EXPECT_EQ(layout["inside"], true) << layout.dump();
  EXPECT_EQ(layout["filled"], true) << layout.dump();
  EXPECT_EQ(layout["fits"], true) << layout.dump();
  EXPECT_EQ(layout["scrolls"], false) << layout.dump();
  // The value text must be at least 60 pixels high.
  EXPECT_GE(layout["digits"].get<double>(), 60.0) << "digits readable at arm's length";
  save_screenshot("phone_cells_day");
}

TEST_F(DeckPageBrowser, NightModeIsOneTapAwayAndRemembered) {
  open("", 390, 844);
  save_screenshot("phone_day");
  EXPECT_EQ(browser_->eval("document.documentElement.classList.contains('night')"), false);
  EXPECT_EQ(browser_->eval("getComputedStyle(document.body).backgroundColor"), "rgb(255, 255, 255)");
  // One click on the mode button switches to a black background with red digits. The reload shows
  // the choice is kept across loads.
  browser_->eval("document.getElementById('mode').click()");
  EXPECT_EQ(browser_->eval("getComputedStyle(document.body).backgroundColor"), "rgb(0, 0, 0)");
  EXPECT_EQ(browser_->eval("getComputedStyle(document.querySelector('.value')).color"), "rgb(255, 42, 26)");
  browser_->reload();
  ASSERT_TRUE(browser_->wait_for("Number(document.body.dataset.updates || 0) >= 1"));
  EXPECT_EQ(browser_->eval("document.documentElement.classList.contains('night')"), true);
  save_screenshot("phone_night");
  // ?night=1 and ?night=0 choose for the one page without changing what is remembered.
  browser_->eval("location.search = '?night=0'");
  ASSERT_TRUE(browser_->wait_for("location.search === '?night=0' && Number(document.body.dataset.updates || 0) >= 1"));
  EXPECT_EQ(browser_->eval("document.documentElement.classList.contains('night')"), false);
  EXPECT_EQ(browser_->eval("localStorage.getItem('skelvane.deck.night')"), "1");
}

TEST_F(DeckPageBrowser, WarnsWhenDataStopsAndFindsARestartedServer) {
  open("", 1024, 768);
  // A snapshot whose record is already old: the banner at once, counting up.
  server_.publish(snapshot("6.8 kn", 5.0));
  EXPECT_TRUE(browser_->wait_for("document.getElementById('status').textContent.startsWith('no data for ')"));
  EXPECT_TRUE(browser_->wait_for("/^no data for ([6-9]|\\d\\d) s$/.test(document.getElementById('status').textContent)"));
  save_screenshot("tablet_stale");

  // The laptop's program restarts: the page reconnects on its own and shows fresh data again.
  const int port = server_.address().port;
  // The server restarts on the same port, and the page must reconnect without help, show the new
  // bsp and clear the stale mark.
  server_.stop();
  ASSERT_TRUE(server_.start({"127.0.0.1", port})) << server_.last_error();
  server_.publish(snapshot("7.7 kn"));
  EXPECT_TRUE(browser_->wait_for("document.querySelector('[data-key=\"bsp\"] .value').textContent === '7.7 kn'"));
  EXPECT_TRUE(browser_->wait_for("document.body.dataset.stale === '0'"));

  // The night screenshot is taken after the reconnect, so it shows fresh data.
  browser_->eval("document.getElementById('mode').click()");
  save_screenshot("tablet_night");
}

}  // namespace
}  // namespace skv::deck
