/*
 * Checks the UTF-8 helpers on raw byte strings. utf8_drop_invalid removes ill-formed bytes and
 * keeps well-formed sequences; is_valid_utf8 is true exactly when nothing would be removed. The
 * trim functions strip either ASCII or Unicode whitespace from both ends.
 */
#include "acquisition/utf8_text.h"

#include <gtest/gtest.h>

namespace skv::acquisition {
namespace {

TEST(Utf8Text, DropsEveryIllFormedByteAndKeepsWellFormedSequences) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases{
      {"$IIVHW,1", "$IIVHW,1"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"a\xff" "b\xfe", "ab"},
      {"\xc0\xaf/", "/"},                  // overlong
      {"x\xed\xa0\x80y", "xy"},            // UTF-16 surrogate
      {"\xf4\x90\x80\x80z", "z"},          // above U+10FFFF
      {"\xe2\x82$", "$"},                  // truncated sequence
      {"\xe2\x82\xe2\x82\xac", "\xe2\x82\xac"},  // resynchronises on the next lead byte
      {"\x80\x80\x80", ""},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_drop_invalid(c.in), c.out) << c.in;
    // Validity is checked as the cleaner leaving the input unchanged.
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << c.in;
  }
}

TEST(Utf8Text, TrimsAsciiAndUnicodeWhiteSpace) {
  // ASCII control characters such as 0x1f are trimmed along with blanks and line ends.
  EXPECT_EQ(trim_whitespace(" \t\r\n$A,1 \x1f\r\n"), "$A,1");
  EXPECT_EQ(trim_whitespace("\xc2\xa0\xe3\x80\x80$A \xe2\x80\x83"), "$A");  // no-break, ideographic, em spaces
  // Non-space multibyte characters at the edges stay.
  EXPECT_EQ(trim_whitespace("\xc3\xa9$A\xc3\xa9"), "\xc3\xa9$A\xc3\xa9");
  EXPECT_EQ(trim_whitespace(" \xc2\xa0 "), "");
  // trim_ascii strips only ASCII whitespace, so the multibyte space at the start is kept.
  EXPECT_EQ(trim_ascii(" \xc2\xa0x "), "\xc2\xa0x");
}

}  // namespace
}  // namespace skv::acquisition
