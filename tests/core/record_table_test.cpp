/*
 * Tests RecordTable and Column: how columns join in the order they first appear, how nulls fill
 * missing cells, how a column's kind changes when kinds mix, take, select, both forms of concat,
 * and the text form of Value. Tables are compared whole with ==, so the same columns, rows and
 * kinds must come out.
 */
#include "core/record_table.h"

#include <gtest/gtest.h>

namespace skv {
namespace {

TEST(RecordTable, AppendRowsUnionsColumnsInOrderOfFirstAppearance) {
  RecordTable t;
  t.append_row(Record{{"a", 1}, {"b", "x"}});
  t.append_row(Record{{"c", 2.5}, {"a", 3}});
  ASSERT_EQ(t.num_rows(), 2u);
  EXPECT_EQ(t.column_names(), (std::vector<std::string>{"a", "b", "c"}));
  // Row 0 never had c and row 1 never had b, so those cells read as null.
  EXPECT_EQ(t.at(0, "c"), Value());
  EXPECT_EQ(t.at(1, "b"), Value());
  EXPECT_EQ(t.at(1, "a"), Value(3));
  // row returns every column in table order, with null where the row has no value.
  EXPECT_EQ(t.row(1), (Record{{"a", 3}, {"b", nullptr}, {"c", 2.5}}));
}

TEST(RecordTable, ConcatFillsNullsAndPromotesKinds) {
  RecordTable a = RecordTable::from_records({Record{{"x", 1}, {"y", true}}});
  RecordTable b = RecordTable::from_records({Record{{"z", "t"}, {"x", 2.5}}, Record{{"y", 4}}});
  RecordTable c = RecordTable::concat({&a, &b});
  ASSERT_EQ(c.num_rows(), 3u);
  EXPECT_EQ(c.column_names(), (std::vector<std::string>{"x", "y", "z"}));
  // Mixing int and real makes the column Double, so row 0's 1 reads back as 1.0; bool mixed with
  // int gives Int.
  EXPECT_EQ(c.column("x")->kind(), ValueKind::Double);  // int + real
  EXPECT_EQ(c.column("y")->kind(), ValueKind::Int);     // bool + int
  EXPECT_EQ(c.at(0, "x"), Value(1.0));
  EXPECT_EQ(c.at(2, "y"), Value(4));
  EXPECT_EQ(c.at(0, "z"), Value());
}

TEST(RecordTable, NullColumnTakesFirstKindAndMismatchBecomesText) {
  Column c("v");
  c.append_null();
  // A column that holds only nulls takes its kind from the first value appended to it.
  c.append(Value(Timestamp{1'000'000}));
  EXPECT_EQ(c.kind(), ValueKind::Timestamp);
  c.append(Value("late"));
  EXPECT_EQ(c.kind(), ValueKind::Text);
  EXPECT_TRUE(c.is_null(0));
  // Text after a timestamp turns the column into Text. The earlier timestamp becomes its formatted
  // text: 1,000,000 µs is one second after 1970. The null in row 0 stays null.
  EXPECT_EQ(c.get(1), Value("1970-01-01 00:00:01"));
  EXPECT_EQ(c.get(2), Value("late"));
}

TEST(RecordTable, TakeSelectAndEmptyTables) {
  RecordTable t = RecordTable::from_records({Record{{"a", 1}, {"b", 2}}, Record{{"a", 3}, {"b", 4}}});
  RecordTable picked = t.take({1});
  EXPECT_EQ(picked.row(0), (Record{{"a", 3}, {"b", 4}}));
  // select skips names the table does not have instead of failing.
  RecordTable sel = t.select({"b", "missing"});
  EXPECT_EQ(sel.column_names(), std::vector<std::string>{"b"});
  EXPECT_EQ(sel.num_rows(), 2u);
  RecordTable none;
  // Appending an empty table to an empty one adds no columns; appending t afterwards gives a table
  // equal to t.
  none.append(RecordTable{});
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.num_columns(), 0u);
  none.append(t);
  EXPECT_EQ(none, t);
}

TEST(RecordTable, ConsumingConcatEqualsCopyingConcat) {
  std::vector<RecordTable> parts{RecordTable::from_records({Record{{"t", "a"}, {"x", 1}}}),
                                 RecordTable{},
                                 RecordTable::from_records({Record{{"x", 2.5}, {"s", "new"}}, Record{{"t", "b"}}})};
  const std::vector<RecordTable> copy = parts;
  const RecordTable want = RecordTable::concat({&copy[0], &copy[1], &copy[2]});
  // concat_owned, which takes the parts by move and includes an empty part in the middle, must
  // give the same table as concat over copies.
  const RecordTable got = RecordTable::concat_owned(std::move(parts));
  EXPECT_EQ(got, want);
  EXPECT_EQ(got.num_rows(), 3u);
  EXPECT_EQ(got.at(2, "t"), Value("b"));
  EXPECT_EQ(got.at(0, "s"), Value());
}

TEST(Value, TextForms) {
  // Whole doubles keep their .0, true prints as True and null prints as empty text.
  EXPECT_EQ(Value(90.0).to_string(), "90.0");
  EXPECT_EQ(Value(0.1).to_string(), "0.1");
  EXPECT_EQ(Value(-123.185333).to_string(), "-123.185333");
  EXPECT_EQ(Value(int64_t{7}).to_string(), "7");
  EXPECT_EQ(Value(true).to_string(), "True");
  EXPECT_EQ(Value().to_string(), "");
}

}  // namespace
}  // namespace skv
