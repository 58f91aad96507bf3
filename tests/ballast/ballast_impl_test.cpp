/*
 * Tests the ballast value type: how construction and each volume operation clamp capacity and
 * volume and derive the empty, partial or full state. It also checks how from_dict converts,
 * defaults or rejects each field and how to_dict writes them back. Construction lowers the
 * position to lower case and creates a UUID-shaped id when none is given; the volume operations
 * ignore amounts they cannot use.
 */
#include "ballast/ballast_impl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

namespace skv {
namespace {

// Capacity is at least zero, and a NaN capacity becomes zero. The volume is held within zero and
// the capacity. For example -5 and 10 give capacity 0, so the volume is cut to 0 and the state is
// empty, while 200 and 250 give a full 200.
TEST(BallastImpl, ConstructionClampsAndComputesState) {
  struct Case {
    double capacity, volume;
    double want_capacity, want_volume;
    const char* state;
  } cases[] = {
      {-5, 10, 0.0, 0.0, "empty"},
      {200, 250, 200.0, 200.0, "full"},
      {100, -3, 100.0, 0.0, "empty"},
      {100, 30, 100.0, 30.0, "partial"},
      {0, 0, 0.0, 0.0, "empty"},
      {std::nan(""), 5, 0.0, 0.0, "empty"},
  };
  for (const auto& c : cases) {
    BallastImpl b("t", c.capacity, c.volume, "Midship Port");
    EXPECT_EQ(b.capacity(), c.want_capacity) << c.capacity << " " << c.volume;
    EXPECT_EQ(b.current_volume(), c.want_volume) << c.capacity << " " << c.volume;
    EXPECT_EQ(b.state(), c.state) << c.capacity << " " << c.volume;
    EXPECT_EQ(b.position(), "midship port");
  }
  // A generated id has the version-4 UUID layout; an empty id string also gets a generated one,
  // and any other id is kept as given.
  EXPECT_TRUE(std::regex_match(BallastImpl("t").id(),
                               std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_NE(BallastImpl("t", 0, 0, "", std::string()).id(), "");
  EXPECT_EQ(BallastImpl("t", 0, 0, "", std::string("keep")).id(), "keep");
}

TEST(BallastImpl, VolumeOperations) {
  // Starts at 80 of 100, so adding 50 would reach 130 and is cut to 100.
  BallastImpl b("t", 100, 80);
  EXPECT_EQ(b.full(50), 100.0);
  EXPECT_EQ(b.state(), "full");
  // Negative amounts are ignored, so -10 leaves the volume at 100.
  EXPECT_EQ(b.empty(-10), 100.0);
  EXPECT_EQ(b.state(), "full");
  // Taking away 130 from 100 stops at 0, never below.
  EXPECT_EQ(b.empty(130), 0.0);
  EXPECT_EQ(b.state(), "empty");
  EXPECT_EQ(b.full(-1), 0.0);
  EXPECT_EQ(b.set_volume(30), 30.0);
  EXPECT_EQ(b.state(), "partial");
  EXPECT_DOUBLE_EQ(b.get_full_percentage(), 30.0);
  // set_volume clamps too: 1e9 becomes the capacity, and -2 becomes 0.
  EXPECT_EQ(b.set_volume(1e9), 100.0);
  EXPECT_EQ(b.set_volume(-2), 0.0);
  // An unusable amount changes nothing rather than poisoning the volume.
  b.set_volume(40);
  EXPECT_EQ(b.full(std::numeric_limits<double>::quiet_NaN()), 40.0);
  // A ballast built from a name alone reports 0% full.
  EXPECT_EQ(BallastImpl("z").get_full_percentage(), 0.0);
}

// A state string from a file is kept as read, even one the class never computes, until the next
// volume operation recomputes it from the numbers.
TEST(BallastImpl, ForeignStateIsKeptUntilTheNextVolumeOperation) {
  auto b = BallastImpl::from_dict(
      Json::parse(R"({"id": "x", "name": "n", "capacity": 100, "current_volume": 50, "state": "pumping"})"));
  EXPECT_EQ(b->state(), "pumping");
  b->set_volume(50);
  EXPECT_EQ(b->state(), "partial");
}

TEST(BallastImpl, FromDictDefaultsConversionsAndErrors) {
  // An empty id is replaced, a numeric string capacity is converted, a missing volume becomes 0,
  // and the position is lowered to lower case.
  auto b = BallastImpl::from_dict(Json::parse(R"({"id": "", "name": "n", "capacity": "120.5", "position": "AFT"})"));
  EXPECT_EQ(b->id().size(), 36u);
  EXPECT_EQ(b->capacity(), 120.5);
  EXPECT_EQ(b->current_volume(), 0.0);
  EXPECT_EQ(b->position(), "aft");
  EXPECT_EQ(b->state(), "empty");
  EXPECT_EQ(b->metadata(), Json::object());
  // to_dict writes the keys in a fixed order, and the volume is written as 0.0 rather than 0.
  EXPECT_EQ(b->to_dict().dump(),
            R"({"id":")" + b->id() +
                R"(","name":"n","capacity":120.5,"current_volume":0.0,"position":"aft","state":"empty","metadata":{}})");

  // A missing id or name, a null name or volume, a capacity that is not a number, or metadata that
  // is not an object makes from_dict throw runtime_error.
  for (const char* bad : {R"({"name": "n"})", R"({"id": "x"})", R"({"id": "x", "name": null})",
                          R"({"id": "x", "name": "n", "capacity": "abc"})",
                          R"({"id": "x", "name": "n", "current_volume": null})",
                          R"({"id": "x", "name": "n", "capacity": [1]})", R"({"id": "x", "name": "n", "metadata": 3})"}) {
    EXPECT_THROW(BallastImpl::from_dict(Json::parse(bad)), std::runtime_error) << bad;
  }
}

}  // namespace
}  // namespace skv
