#include "core/cell_vector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/record_table.h"

namespace skv {
namespace {

std::string long_text(std::size_t k) { return "a text too long to fit inside std::string #" + std::to_string(k); }

// Each length is checked on both sides of the cells kept inside the object (1 for these types):
// growing, copying, moving, swapping and shrinking must keep every cell and leave the source
// usable.
template <class T, class Make>
void check_lengths(Make make) {
  for (const std::size_t n : {0u, 1u, 2u, 3u, 17u, 1000u}) {
    SCOPED_TRACE(n);
    std::vector<T> want;
    CellVector<T> v;
    for (std::size_t k = 0; k < n; ++k) {
      want.push_back(make(k));
      v.push_back(make(k));
    }
    ASSERT_EQ(v.size(), n);
    EXPECT_TRUE(v == want);

    CellVector<T> copy(v);
    EXPECT_TRUE(copy == want);
    CellVector<T> moved(std::move(copy));
    EXPECT_TRUE(moved == want);
    EXPECT_TRUE(copy.empty());
    copy.push_back(make(7));  // a moved-from vector takes cells again
    EXPECT_EQ(copy.size(), 1u);

    CellVector<T> other{make(99)};
    other.swap(moved);
    EXPECT_TRUE(other == want);
    EXPECT_TRUE(moved == std::vector<T>{make(99)});
    moved = other;
    EXPECT_TRUE(moved == want);
    other = std::move(moved);
    EXPECT_TRUE(other == want);

    other.resize(n / 2);
    other.shrink_to_fit();
    EXPECT_TRUE(other == std::vector<T>(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(n / 2)));
    other.append(want.begin(), want.end());
    EXPECT_EQ(other.size(), n / 2 + n);
    if (n > 0) {
      EXPECT_EQ(other.back(), want.back());
    }
  }
}

TEST(CellVector, KeepsEveryCellAcrossTheInlineBoundary) {
  check_lengths<std::string>(long_text);
  check_lengths<std::int64_t>([](std::size_t k) { return static_cast<std::int64_t>(k * 3 + 1); });
  check_lengths<std::uint8_t>([](std::size_t k) { return static_cast<std::uint8_t>(k % 7); });
}

TEST(CellVector, AppendingOneOfItsOwnCellsWhileGrowing) {
  CellVector<std::string> v{long_text(1)};
  v.push_back(v[0]);  // grows out of the object: the argument lives in the old storage
  v.emplace_back(v.back());
  v.resize(9, v[1]);
  ASSERT_EQ(v.size(), 9u);
  for (const auto& s : v) EXPECT_EQ(s, long_text(1));
  v.assign(4, v[2]);
  EXPECT_EQ(v.size(), 4u);
  EXPECT_EQ(v[3], long_text(1));
}

TEST(Column, AccessorOfAnotherKindIsEmptyToReadAndRefusedToWrite) {
  Column c = Column::from_doubles("speed", {1.5, 2.5});
  const Column& read = c;
  EXPECT_TRUE(read.ints().empty());
  EXPECT_TRUE(read.texts().empty());
  EXPECT_EQ(read.doubles().size(), 2u);
  EXPECT_THROW(c.texts(), std::logic_error);
  EXPECT_THROW(c.ints(), std::logic_error);
  EXPECT_THROW(Column("nothing yet").bools(), std::logic_error);
  Column stamp = Column::from_timestamps("t", {5});
  EXPECT_EQ(stamp.ints()[0], 5);  // timestamps are kept as integers

  c.release_cells();
  EXPECT_EQ(c.kind(), ValueKind::Double);
  EXPECT_EQ(c.size(), 0u);
  EXPECT_TRUE(c.doubles().empty());
}

}  // namespace
}  // namespace skv
