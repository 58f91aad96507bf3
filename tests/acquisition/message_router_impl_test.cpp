#include "acquisition/message_router_impl.h"

#include <gtest/gtest.h>

#include "acquisition/nmea1083_parser_impl.h"

namespace skv {
namespace {

// Records which texts reached it and answers with a one-column table naming itself.
class TaggingParser : public MessageParserInterface {
 public:
  explicit TaggingParser(std::string tag) : tag_(std::move(tag)) {}
  std::optional<Record> parse_line(std::string_view line) override {
    seen.emplace_back(line);
    return Record{{"tag", Value(tag_)}};
  }
  RecordTable process_data(std::string_view data) override { return RecordTable::from_record(*parse_line(data)); }
  std::vector<std::string> seen;

 private:
  std::string tag_;
};

TEST(MessageRouter, RoutesByPrefixInRouteOrder) {
  MessageRouterImpl router;
  auto nmea = std::make_shared<TaggingParser>("nmea");
  auto ais = std::make_shared<TaggingParser>("ais");
  auto dollar_ii = std::make_shared<TaggingParser>("ii");
  router.add_route("$", nmea);
  router.add_route("!", ais);
  router.add_route("$II", dollar_ii);  // never reached: "$" comes first

  EXPECT_EQ(router.route_message("$IIVHW,1")->at(0, "tag"), Value("nmea"));
  EXPECT_EQ(router.route_message("!AIVDM,1")->at(0, "tag"), Value("ais"));
  EXPECT_FALSE(router.route_message(" $IIVHW").has_value());  // the whole text must start with it
  EXPECT_FALSE(router.route_message("").has_value());
  EXPECT_FALSE(router.route_message("#x").has_value());
  EXPECT_TRUE(dollar_ii->seen.empty());
  EXPECT_EQ(nmea->seen, std::vector<std::string>{"$IIVHW,1"});

  // Replacing a decoder keeps the route's place.
  auto nmea2 = std::make_shared<TaggingParser>("nmea2");
  router.add_route("$", nmea2);
  const auto parsers = router.get_parsers();
  ASSERT_EQ(parsers.size(), 3u);
  EXPECT_EQ(parsers[0], nmea2);
  EXPECT_EQ(parsers[1], ais);
  EXPECT_EQ(router.route_message("$IIVHW,1")->at(0, "tag"), Value("nmea2"));
}

TEST(MessageRouter, ReturnsTheDecodersTableEvenWhenEmpty) {
  MessageRouterImpl router;
  router.add_route("$", std::make_shared<NMEA1083ParserImpl>());
  const auto decoded = router.route_message("$IIHDG,12.5,,,,");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->num_rows(), 1u);
  const auto undecodable = router.route_message("$IIXYZ,1");
  ASSERT_TRUE(undecodable);  // a route matched: an empty table, not nothing
  EXPECT_EQ(undecodable->num_columns(), 0u);
}

}  // namespace
}  // namespace skv
