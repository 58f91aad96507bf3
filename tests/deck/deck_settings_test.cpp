// Where the deck display listens: the address text of config.json and of the command line.

#include <gtest/gtest.h>

#include "core/text.h"
#include "deck/deck_address.h"
#include "deck/deck_settings.h"

namespace skv::deck {
namespace {

// Surrounding spaces are dropped, port 0 is accepted like any other, and brackets around an IPv6
// host are stripped from `host`; the last two checks show that text() puts them back for such a
// host.
TEST(DeckAddress, ParsesHostAndPort) {
  struct Case {
    const char* text;
    const char* host;
    int port;
  };
  const Case cases[] = {
      {"0.0.0.0:8080", "0.0.0.0", 8080},
      {"  192.168.1.20:80 ", "192.168.1.20", 80},
      {"laptop.local:65535", "laptop.local", 65535},
      {"127.0.0.1:0", "127.0.0.1", 0},
      {"[::]:8080", "::", 8080},
      {"[fe80::1]:9000", "fe80::1", 9000},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto a = parse_deck_address(c.text, &error);
    ASSERT_TRUE(a) << c.text << ": " << error;
    EXPECT_EQ(a->host, c.host) << c.text;
    EXPECT_EQ(a->port, c.port) << c.text;
  }
  EXPECT_EQ(parse_deck_address("[::1]:80")->text(), "[::1]:80");
  EXPECT_EQ(parse_deck_address("0.0.0.0:8080")->text(), "0.0.0.0:8080");
}

// A host containing colons must be bracketed, so "::1:8080" is not split at its last colon. A port
// must be plain decimal digits in 0..65535: a sign, trailing letters, an empty port or a digit run
// that overflows are all refused. A host with a space, slash or at-sign is refused.
TEST(DeckAddress, RefusesWhatIsNotHostAndPort) {
  struct Case {
    const char* text;
    const char* says;
  };
  const Case cases[] = {
      {"", "is not HOST:PORT"},
      {"8080", "is not HOST:PORT"},
      {"0.0.0.0", "is not HOST:PORT"},
      {"::1:8080", "is not HOST:PORT"},
      {":8080", "has no host"},
      {"[]:8080", "has no host"},
      {"[::1]8080", "is not [IPv6]:PORT"},
      {"[::1", "is not [IPv6]:PORT"},
      {"host:", "invalid port"},
      {"host:65536", "invalid port"},
      {"host:-1", "invalid port"},
      {"host:80a", "invalid port"},
      {"host:+80", "invalid port"},
      {"host:99999999999999999999", "invalid port"},
      {"two words:80", "invalid host"},
      {"evil/path:80", "invalid host"},
      {"a@b:80", "invalid host"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_deck_address(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.text << ": " << error;
    // Every error begins with the trimmed input in double quotes, e.g. "  host:80a" gives an error
    // starting with "\"host:80a\"".
    std::string quoted = "\"";
    quoted.append(trim_ascii(c.text)).append("\"");
    EXPECT_EQ(error.rfind(quoted, 0), 0u) << error;
  }
}

TEST(DeckAddress, UrlsToTypeOnAPhone) {
  EXPECT_EQ(deck_urls("192.168.1.20", 8080), std::vector<std::string>{"http://192.168.1.20:8080/"});
  EXPECT_EQ(deck_urls("::1", 81), std::vector<std::string>{"http://[::1]:81/"});
  // Every interface: each IPv4 address of the machine, the loopback one last.
  const auto urls = deck_urls("0.0.0.0", 8080);
  // The loopback URL is always expected, so the list cannot be empty even on a machine with no
  // other interface.
  ASSERT_FALSE(urls.empty());
  EXPECT_EQ(urls.back(), "http://127.0.0.1:8080/");
  for (const auto& u : urls) EXPECT_EQ(u.rfind("http://", 0), 0u) << u;
}

// A missing or null section, a missing or null `web`, or a blank `web` all mean the display is
// off, with no problem reported. A wrong type or a bad address keeps it off, and the problem names
// the field path. Unknown keys are ignored, and so is a top-level value that is not an object.
TEST(DeckSettings, ReadsTheOptionalDisplaySection) {
  struct Case {
    const char* config;
    const char* web;      // expected address text, or "" for off
    const char* problem;  // expected part of the problem, or "" for none
  };
  const Case cases[] = {
      {R"({})", "", ""},
      {R"({"display": null})", "", ""},
      {R"({"display": {}})", "", ""},
      {R"({"display": {"web": null}})", "", ""},
      {R"({"display": {"web": "  "}})", "", ""},
      {R"({"display": {"web": "0.0.0.0:8080"}})", "0.0.0.0:8080", ""},
      {R"({"display": {"web": "127.0.0.1:80", "other": 1}})", "127.0.0.1:80", ""},
      {R"({"display": "0.0.0.0:8080"})", "", "display: expected an object"},
      {R"({"display": {"web": 8080}})", "", "display.web: expected"},
      {R"({"display": {"web": "0.0.0.0"}})", "", "display.web: \"0.0.0.0\" is not HOST:PORT"},
      {R"([1, 2])", "", ""},
  };
  for (const Case& c : cases) {
    const DeckSettings s = read_deck_settings(Json::parse(c.config));
    EXPECT_EQ(s.web ? s.web->text() : "", c.web) << c.config;
    // The expected problem is matched as a substring; an empty expectation requires no problem at
    // all.
    if (*c.problem) EXPECT_NE(s.problem.find(c.problem), std::string::npos) << c.config << ": " << s.problem;
    else EXPECT_EQ(s.problem, "") << c.config;
  }
}

}  // namespace
}  // namespace skv::deck
