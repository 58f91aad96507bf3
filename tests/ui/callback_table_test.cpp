/*
 * Tests CallbackTable. Callbacks for one event run in the order they were added. An optional
 * handler decides, per exception, whether to go on (true) or stop (false), and with no handler the
 * exception propagates. Neither stopping nor throwing removes any registration.
 */
#include "ui/callback_table.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace skv {
namespace {

TEST(CallbackTable, RunsInRegistrationOrderAndContainsFailuresAsAsked) {
  CallbackTable t;
  std::vector<std::string> seen;
  t.notify("nobody", {});  // no list: nothing happens
  // EventArgs is indexed like a vector of variants; the first argument is read as a string.
  t.add("e", [&](const EventArgs& a) { seen.push_back("1:" + std::get<std::string>(a.at(0))); });
  t.add("e", [&](const EventArgs&) { throw std::runtime_error("bad"); });
  t.add("e", [&](const EventArgs&) { seen.push_back("3"); });

  t.notify("e", {std::string("x")}, [](const std::string&, const std::exception&) { return true; });
  EXPECT_EQ(seen, (std::vector<std::string>{"1:x", "3"}));

  seen.clear();
  t.notify("e", {std::string("y")}, [](const std::string&, const std::exception&) { return false; });
  EXPECT_EQ(seen, std::vector<std::string>{"1:y"});

  EXPECT_THROW(t.notify("e", {std::string("z")}), std::runtime_error);
  EXPECT_EQ(t.count("e"), 3u);
}

}  // namespace
}  // namespace skv
