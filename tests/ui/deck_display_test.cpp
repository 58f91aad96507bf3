// The window's deck display serves the Navigation tab's cells as the tab shows them, follows the
// Parameters tab's switch, and is off by default.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <cstdlib>
#include <string>

#include "core/console.h"
#include "core/json_file.h"
#include "deck/deck_server.h"
#include "qt_test_env.h"
#include "test_support.h"
#include "ui/deck_display.h"
#include "ui/main_ui_impl.h"
#include "ui/tabs/navigation_ui_impl.h"
#include "ui/tabs/parameters_ui_impl.h"

namespace skv::ui {
namespace {

// The body of GET path on loopback (empty when nothing answers).
std::string http_get(int port, const std::string& path) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: localhost\r\n\r\n";
    (void)!::send(fd, request.data(), request.size(), 0);
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  const auto body = reply.find("\r\n\r\n");
  return body == std::string::npos ? std::string() : reply.substr(body + 4);
}

class DeckDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("SKV_PACK"); }
  test::TempDir root;
  console::Capture quiet;
};

TEST_F(DeckDisplayTest, ServesTheNavigationCellsAsShownAndFollowsTheParametersSwitch) {
  {
    MainUIImpl off(test::make_config(root), std::string("pack3"));
    EXPECT_FALSE(off.deck_display()->serving());  // off by default
  }
  MainUIImpl ui(test::make_config(root, R"({"display": {"web": "127.0.0.1:0"}})"), std::string("pack3"));
  ASSERT_TRUE(ui.deck_display()->serving());
  const int port = ui.deck_display()->server()->address().port;
  Record r{{"bsp", 6.44}, {"twa", -42.0}};
  ui.navigation_ui()->update_real_time_data(r);
  ui.deck_display()->publish_now();
  const Json state = Json::parse(http_get(port, "/state.json"));
  EXPECT_EQ(state["cells"]["bsp"]["text"], ui.navigation_ui()->value_label("bsp")->text().toStdString());
  EXPECT_EQ(state["cells"]["bsp"]["text"], "6.4 kn");
  EXPECT_EQ(state["cells"]["twa"]["text"], "-42.0°");
  EXPECT_EQ(state["layout"].size(), 4u);

  // Switched off on the Parameters tab: the page is gone and the file says so.
  ParametersUIImpl* params = ui.parameters_ui();
  params->deck_switch()->setChecked(false);
  ASSERT_TRUE(params->save_deck_display());
  EXPECT_FALSE(ui.deck_display()->serving());
  EXPECT_EQ(http_get(port, "/state.json"), "");
  EXPECT_FALSE(read_json_file(ui.services()->config_file_path())["display"].contains("web"));
  // And on again at a new address.
  params->deck_switch()->setChecked(true);
  params->deck_address_input()->setText("127.0.0.1:0");
  ASSERT_TRUE(params->save_deck_display());
  EXPECT_TRUE(ui.deck_display()->serving());
  test::RecordedBoxes boxes;
  params->deck_address_input()->setText("not an address");
  EXPECT_FALSE(params->save_deck_display());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].title, "Invalid Address");
}

}  // namespace
}  // namespace skv::ui
