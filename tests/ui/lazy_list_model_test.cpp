#include "ui/widgets/lazy_list_model.h"

#include <gtest/gtest.h>

#include <QListView>

namespace skv::ui {
namespace {

std::shared_ptr<const std::vector<std::string>> ids(std::initializer_list<const char*> list) {
  return std::make_shared<const std::vector<std::string>>(list.begin(), list.end());
}

// The crew's flips (through the view, or setData as the view does it) are announced; the
// program's own checks are not. Texts are made once, and a record gone shows an empty text.
TEST(LazyListModel, TheCrewsFlipsAreAnnouncedTheProgramsAreNot) {
  LazyListModel model;
  int made = 0;
  model.reset(ids({"a", "b", "gone"}), [&](const std::string& id) {
    ++made;
    return id == "gone" ? QString() : QString::fromStdString("row " + id);
  }, LazyListModel::Checks::Flippable, {false, true});
  std::vector<int> toggled;
  QObject::connect(&model, &LazyListModel::user_toggled, [&](int row) { toggled.push_back(row); });

  EXPECT_EQ(model.index(0).data().toString(), "row a");
  EXPECT_EQ(model.index(0).data().toString(), "row a");
  EXPECT_EQ(model.index(2).data().toString(), "");
  EXPECT_EQ(made, 2);
  EXPECT_EQ(model.index(1).data(Qt::UserRole).toString(), "b");
  EXPECT_EQ(model.index(1).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_TRUE(model.flags(model.index(0)) & Qt::ItemIsUserCheckable);

  EXPECT_TRUE(model.setData(model.index(0), Qt::Checked, Qt::CheckStateRole));
  model.set_checked(1, false);
  model.set_checked(2, true);
  EXPECT_EQ(toggled, std::vector<int>{0});
  EXPECT_EQ(model.checked_ids(), (std::vector<std::string>{"a", "gone"}));
  EXPECT_EQ(model.row_of("gone"), 2);
  EXPECT_EQ(model.row_of("nope"), -1);

  // Check boxes that only show a state, and none at all: the crew flips nothing.
  model.reset(ids({"a"}), nullptr, LazyListModel::Checks::Shown, {true});
  EXPECT_FALSE(model.setData(model.index(0), Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_EQ(model.index(0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_FALSE(model.flags(model.index(0)) & Qt::ItemIsUserCheckable);
  model.reset(ids({"a"}), nullptr);
  EXPECT_FALSE(model.setData(model.index(0), Qt::Checked, Qt::CheckStateRole));
  EXPECT_FALSE(model.index(0).data(Qt::CheckStateRole).isValid());
  EXPECT_FALSE(model.flags(model.index(0)) & Qt::ItemIsUserCheckable);
}

}  // namespace
}  // namespace skv::ui
