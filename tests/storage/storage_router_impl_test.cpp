/*
 * Tests StorageRouterImpl, which passes records and tables to the store registered for a parser
 * type, governed by a process-wide data-saving switch. RecordingStore logs the table, mode and row
 * count of each save and returns a settable result. With the switch off, the tests expect only
 * rows with a latitude, and AIS data, to reach a store; with it on, everything is stored and the
 * store's result comes back. A missing route warns and fails only when data would be stored.
 */
#include "storage/storage_router_impl.h"

#include <gtest/gtest.h>

#include "core/console.h"

namespace skv {
namespace {

// Records what reaches it.
class RecordingStore : public BoatDataStorageInterface {
 public:
  // Logs the rows that arrive and returns the settable result, so tests can check both routing and
  // whether failures come back.
  bool save_data(const StorageData& data, const std::string& table_name, const std::string& mode) override {
    saved.push_back({table_name, mode, data.table().num_rows()});
    return result;
  }
  // Loading and deleting are never used by the router tests, so both do nothing.
  std::optional<RecordTable> load_data(const std::string&, const std::optional<RecordFilters>&) override { return {}; }
  bool delete_data(const std::string&) override { return false; }

  struct Call {
    std::string table, mode;
    std::size_t rows;
  };
  std::vector<Call> saved;
  bool result = true;
};

// The switch is process-wide: each test starts from the start-up state and leaves it so.
class StorageRouterTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  // Capture keeps the switch's console message out of the test output.
  static void reset() {
    console::Capture quiet;
    StorageRouterImpl::set_data_saving_enabled(false);
  }
  // Each test gets fresh stores on the NMEA and AIS routes.
  StorageRouterTest() {
    router.add_storage_route("NMEA", boat);
    router.add_storage_route("AIS", ais);
  }
  std::shared_ptr<RecordingStore> boat = std::make_shared<RecordingStore>();
  std::shared_ptr<RecordingStore> ais = std::make_shared<RecordingStore>();
  StorageRouterImpl router;
};

const Record kVhw{{"code", "$IIVHW"}, {"boat_speed", 6.0}};
const Record kGll{{"code", "$GPGLL"}, {"latitude", 47.0}, {"longitude", -4.0}};
const Record kAis{{"mmsi", 227000000}, {"message_type", 1}};

TEST_F(StorageRouterTest, SwitchDisabledKeepsOnlyPositionsAndAis) {
  EXPECT_FALSE(StorageRouterImpl::is_data_saving_enabled());
  // A record left unsaved still counts as success.
  EXPECT_TRUE(router.route_data(kVhw, "NMEA", "R/nmea_data_parsed"));
  EXPECT_TRUE(boat->saved.empty());
  EXPECT_TRUE(router.route_data(kGll, "NMEA", "R/nmea_data_parsed"));
  EXPECT_TRUE(router.route_data(kAis, "AIS", "R/ais_data_parsed"));
  ASSERT_EQ(boat->saved.size(), 1u);
  EXPECT_EQ(boat->saved[0].table, "R/nmea_data_parsed");
  // Without an explicit mode the router saves in "append" mode.
  EXPECT_EQ(boat->saved[0].mode, "append");
  EXPECT_EQ(ais->saved.size(), 1u);

  // Position test on tables: a latitude column of nulls is no position; an empty table neither.
  RecordTable nulls = RecordTable::from_records({Record{{"latitude", nullptr}, {"longitude", -4.0}}});
  EXPECT_TRUE(router.route_data(nulls, "NMEA", "t"));
  EXPECT_TRUE(router.route_data(RecordTable::from_record(kGll).take({}), "NMEA", "t"));
  // One row with a latitude is enough: the whole two-row table is saved in the given mode.
  RecordTable some = RecordTable::from_records({Record{{"latitude", nullptr}, {"longitude", -4.0}}, kGll});
  EXPECT_TRUE(router.route_data(some, "NMEA", "t", "overwrite"));
  ASSERT_EQ(boat->saved.size(), 2u);
  EXPECT_EQ(boat->saved[1].rows, 2u);
  EXPECT_EQ(boat->saved[1].mode, "overwrite");
}

TEST_F(StorageRouterTest, SwitchEnabledStoresEverythingAndStoreResultComesBack) {
  console::Capture cap;
  StorageRouterImpl::set_data_saving_enabled(true);
  EXPECT_EQ(cap.lines(), std::vector<std::string>{"Data saving enabled"});
  EXPECT_TRUE(router.route_data(kVhw, "NMEA", "R/nmea_data_parsed"));
  EXPECT_EQ(boat->saved.size(), 1u);
  boat->result = false;
  EXPECT_FALSE(router.route_data(kVhw, "NMEA", "R/nmea_data_parsed"));
}

TEST_F(StorageRouterTest, MissingRouteWarnsOnlyWhenTheDataWouldBeStored) {
  console::Capture cap;
  EXPECT_TRUE(router.route_data(kVhw, "OTHER", "t"));
  EXPECT_TRUE(cap.lines().empty());
  StorageRouterImpl::set_data_saving_enabled(true);
  cap.clear();
  // Only now that the data would be stored does the missing route warn and fail.
  EXPECT_FALSE(router.route_data(kVhw, "OTHER", "t"));
  EXPECT_EQ(cap.lines(),
            std::vector<std::string>{"[Warning] No storage configured for parser type: OTHER"});
  EXPECT_EQ(router.get_storage("OTHER"), nullptr);
  EXPECT_EQ(router.get_storage("AIS"), ais);
  auto other = std::make_shared<RecordingStore>();
  router.add_storage_route("AIS", other);  // replaces
  EXPECT_EQ(router.get_storage("AIS"), other);
}

TEST_F(StorageRouterTest, ToggleFlipsFromTheStartState) {
  console::Capture cap;
  // Toggling returns the new state, starting from disabled.
  EXPECT_TRUE(StorageRouterImpl::toggle_data_saving());
  EXPECT_FALSE(StorageRouterImpl::toggle_data_saving());
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{"Data saving enabled", "Data saving disabled"}));
}

}  // namespace
}  // namespace skv
