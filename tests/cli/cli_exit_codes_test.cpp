// Commands that could not do all they were asked must not pass for a success: exit 1 and one
// line on standard error saying what was not read or written; values that cannot be honoured are
// refused as usage errors (exit 2).

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cli_process.h"
#include "config/path_manager_impl.h"
#include "core/json_file.h"
#include "storage/parquet_io.h"
#include "test_support.h"
#include "test_data_dir.h"

namespace skv {
namespace {

namespace fs = std::filesystem;
using test::lines_of;
using test::run_cli;

const std::string kFixture = std::string(SKV_TEST_DATA_DIR) + "/cli/race_fixture.txt";

class CliExitCodes : public test::CliTest {
 protected:
  fs::path boat_dir() const { return root_.path() / "data" / "parquet" / "data_boat"; }
  fs::path polar_file() const { return root_.path() / "data" / "parquet" / "polar" / "polar_data.parquet"; }

  // Records the fixture log, replayed at once, into the race. Standard output and error come
  // through one pipe (a file would fall under the size limit); err holds the command's own
  // failure line. file_size_limit: the largest file the recorder may write, as on a full disk.
  test::CliResult record_fixture(const std::string& race, rlim_t file_size_limit = 0) {
    std::vector<std::string> args{SKV_CLI_BINARY, "--config", config_, "record", "--nmea", "127.0.0.1:0",
                                  "--ais", "127.0.0.1:0", "--race", race, "--save-data"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) {
      ADD_FAILURE() << "pipe";
      return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(fds[1], 1);
      ::dup2(fds[1], 2);
      ::close(fds[0]);
      ::close(fds[1]);
      if (file_size_limit > 0) {
        ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG, as ENOSPC would
        const rlimit limit{file_size_limit, file_size_limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {  // kill(-1, ...) below would signal every process
      ::close(fds[0]);
      ADD_FAILURE() << "fork";
      return {};
    }
    std::string out;
    bool open = true;
    const auto read_until = [&](const std::function<bool()>& ready) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (open && !ready() && std::chrono::steady_clock::now() < until) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) open = false;
        else out.append(buf, static_cast<std::size_t>(n));
      }
      return ready();
    };
    std::string port;
    const std::regex ports("NMEA on 127\\.0\\.0\\.1:(\\d+), AIS");
    if (read_until([&] {
          std::smatch m;
          if (std::regex_search(out, m, ports)) port = m[1];
          return !port.empty();
        })) {
      EXPECT_EQ(run_cli(root_, {"replay", kFixture, "--to", "127.0.0.1:" + port, "--speed", "0"}).code, 0);
      EXPECT_TRUE(read_until([&] {
        int n = 0;
        for (auto at = out.find("📡 "); at != std::string::npos; at = out.find("📡 ", at + 1)) ++n;
        return n >= 55;
      })) << out;
    } else {
      ADD_FAILURE() << out;
    }
    ::kill(pid, SIGINT);
    read_until([] { return false; });  // to the end of the output
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(fds[0]);
    test::CliResult r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = out;
    for (const std::string& line : lines_of(out))
      if (line.rfind("skelvane-cli record: ", 0) == 0) r.err += line + "\n";
    return r;
  }
};

// A race file the store cannot read leaves that race out of the polar: the build says which and
// fails, while the polar of the other races is still written.
TEST_F(CliExitCodes, PolarBuildFailsWhenARaceFileCannotBeRead) {
  ASSERT_EQ(cli({"import-log", kFixture}).code, 0);
  const fs::path good = boat_dir() / "race_fixture" / "nmea_data_parsed.parquet";
  ASSERT_TRUE(fs::exists(good));
  const std::string bytes = test::read_file(good);
  struct Case {
    const char* name;
    std::string content;
  };
  for (const Case& c : {Case{"zero_bytes", ""}, Case{"truncated", bytes.substr(0, bytes.size() / 2)}}) {
    SCOPED_TRACE(c.name);
    const fs::path bad = boat_dir() / c.name / "nmea_data_parsed.parquet";
    test::write_file(bad, c.content);
    fs::remove(polar_file());
    const auto r = cli({"polar", "build"});
    expect_failure(r, "1 race file could not be read and is not in the polar: " + bad.string());
    EXPECT_TRUE(fs::exists(polar_file()));  // built from the readable race
    fs::remove_all(bad.parent_path());
  }
  EXPECT_EQ(cli({"polar", "build"}).code, 0);
}

// A polar file that cannot be replaced (a folder in its place) is a failure, not "Polar built".
TEST_F(CliExitCodes, PolarBuildFailsWhenThePolarCannotBeWritten) {
  ASSERT_EQ(cli({"import-log", kFixture}).code, 0);
  fs::create_directories(polar_file() / "in_the_way");
  const auto r = cli({"polar", "build"});
  expect_failure(r, "was not written");
  EXPECT_EQ(r.out.find("Polar built"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::is_directory(polar_file()));
}

// A polar that cannot be read is the reason, on standard error, not a target of 0.0.
TEST_F(CliExitCodes, PolarTargetFailsWithTheReadError) {
  const std::vector<std::string> query = {"polar", "target", "--twa", "45", "--tws", "11"};
  auto r = cli(query);
  expect_failure(r, "Polar data file not found");
  EXPECT_EQ(r.out, "");
  test::write_file(polar_file(), "not parquet");
  r = cli(query);
  expect_failure(r, "Error reading parquet file");
  EXPECT_EQ(r.out, "");
}

// Records the stores refused (an unreadable table) or could not write (a full disk) are not
// "stored", and the recorder fails.
TEST_F(CliExitCodes, RecordFailsWhenRecordsWereRefusedOrNotWritten) {
  {
    SCOPED_TRACE("unreadable table");
    test::write_file(boat_dir() / "race_r" / "nmea_data_parsed.parquet", "not parquet");
    const auto r = record_fixture("race_r");
    expect_failure(r, "53 records were refused by the stores");
    // Only the position reached a file (data_pos).
    EXPECT_NE(r.out.find("NMEA: 55 received, 54 decoded, 1 stored"), std::string::npos) << r.out;
  }
  {
    SCOPED_TRACE("full disk");
    // The position table (under 1 KiB) fits, the 53 other rows (over 2 KiB) do not.
    const auto r = record_fixture("race_full", 2048);
    expect_failure(r, "53 recorded rows could not be written");
    EXPECT_NE(r.out.find("NMEA: 55 received, 54 decoded, 1 stored"), std::string::npos) << r.out;
  }
}

// A log arriving through a pipe or a FIFO is read once and imported as from a file; a device that
// never ends is refused instead of waited on.
TEST_F(CliExitCodes, ImportLogReadsPipesAndFifosOnce) {
  const std::string log = test::read_file(kFixture);
  const auto stored_rows = [&](const std::string& race) {
    const auto t = read_parquet((boat_dir() / race / "nmea_data_parsed.parquet").string());
    return t ? t->num_rows() : 0u;
  };

  // import-log /dev/stdin with standard input a pipe.
  const std::string out = root_.file("pipe.out"), err = root_.file("pipe.err");
  const std::string command = std::string("'") + SKV_CLI_BINARY + "' --config '" + config_ +
                              "' import-log /dev/stdin --race piped >'" + out + "' 2>'" + err + "'";
  FILE* pipe = ::popen(command.c_str(), "w");
  ASSERT_NE(pipe, nullptr);
  std::fwrite(log.data(), 1, log.size(), pipe);
  const int status = ::pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << test::read_file(out) << test::read_file(err);
  EXPECT_NE(test::read_file(out).find("Imported /dev/stdin into race piped"), std::string::npos) << test::read_file(out);

  // An empty pipe is an empty log, not a full temporary folder.
  FILE* empty = ::popen(command.c_str(), "w");
  ASSERT_NE(empty, nullptr);
  const int empty_status = ::pclose(empty);
  ASSERT_TRUE(WIFEXITED(empty_status));
  EXPECT_EQ(WEXITSTATUS(empty_status), 1);
  EXPECT_NE(test::read_file(err).find("/dev/stdin is empty: the input holds no log entries"), std::string::npos)
      << test::read_file(err);
  EXPECT_EQ(test::read_file(err).find("temporary folder"), std::string::npos) << test::read_file(err);

  // A FIFO named like a log: the race is named after it.
  const std::string fifo = root_.file("race_fifo.txt");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  test::CliProcess importer(root_, {"--config", config_, "import-log", fifo});
  // Written once the importer has opened its end (a non-blocking open fails until then).
  int fd = -1;
  for (int i = 0; i < 3000 && fd < 0; ++i) {
    fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(fd, 0) << "the importer never opened the FIFO";
  ::fcntl(fd, F_SETFL, 0);
  ASSERT_EQ(::write(fd, log.data(), log.size()), static_cast<ssize_t>(log.size()));
  ::close(fd);
  ASSERT_EQ(importer.wait(std::chrono::seconds(60)), std::optional<int>(0)) << importer.out() << importer.err();
  EXPECT_GT(stored_rows("piped"), 0u);
  EXPECT_EQ(stored_rows("race_fifo"), stored_rows("piped"));

  expect_failure(cli({"import-log", "/dev/null"}), "/dev/null is not a file or a pipe");
}

// A model file whose tree points outside itself (it crashed prediction inside XGBoost) is refused,
// and the metrics command says why instead of "train one first".
TEST_F(CliExitCodes, ModelMetricsSaysWhyAModelFileWasRefused) {
  const std::string tree =
      R"({"base_weights":[0,1,2],"categories":[],"categories_nodes":[],"categories_segments":[],"categories_sizes":[],)"
      R"("default_left":[0,0,0],"id":0,"left_children":[1000000,-1,-1],"loss_changes":[0,0,0],)"
      R"("parents":[2147483647,0,0],"right_children":[2,-1,-1],"split_conditions":[0.5,10,20],"split_indices":[0,0,0],)"
      R"("split_type":[0,0,0],"sum_hessian":[1,1,1],)"
      R"("tree_param":{"num_deleted":"0","num_feature":"1","num_nodes":"3","size_leaf_vector":"0"}})";
  const std::string model =
      R"({"learner":{"attributes":{},"feature_names":[],"feature_types":[],"gradient_booster":{"model":{)"
      R"("gbtree_model_param":{"num_parallel_tree":"1","num_trees":"1","size_leaf_vector":"0"},"tree_info":[0],)"
      R"("trees":[)" + tree + R"(]},"name":"gbtree"},)"
      R"("learner_model_param":{"base_score":"5E-1","boost_from_average":"1","num_class":"0","num_feature":"1","num_target":"1"},)"
      R"("objective":{"name":"reg:squarederror","reg_loss_param":{"scale_pos_weight":"1"}}},"version":[1,7,4]})";
  Json doc{{"format", "skelvane.maneuver_time_model"},
           {"format_version", 1},
           {"feature_names", {"voiles_total"}},
           {"metrics", {{"mae", 1.0}, {"r2", 0.5}}},
           {"regressor", {{"library", "xgboost"}, {"encoding", "xgboost-json"}, {"model", model}}}};
  test::write_file(root_.path() / "data" / "models" / "maneuver_prediction_model.pkl", doc.dump());
  const auto r = cli({"model", "metrics"});
  expect_failure(r, "was refused");
  EXPECT_NE(r.err.find("tree 0 node 0 has a child outside the tree"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

// Cells an import cannot read are left out as before, and now counted with the reason.
TEST_F(CliExitCodes, ImportTextSaysWhichCellsItSkipped) {
  test::write_file(root_.file("j1.txt"), "twa/tws;10;12\n40;6.0;ten\n50;NaN;inf\n");
  const auto r = cli({"polar", "import-text", root_.file("j1.txt"), "--sails", "J1"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Successfully imported polar data from"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Warning: 3 cells skipped: 3 speeds that are not numbers ('NaN', 'ten', 'inf')."), std::string::npos)
      << r.out;
  EXPECT_EQ(cli({"polar", "show"}).out, "sail_configuration,TWS_bin,TWA_bin,boat_speed,sample_count\nJ1,10.0,40.0,6.0,\n");
}

}  // namespace
}  // namespace skv
