#pragma once
// Text that comes from outside (vessel names from the radio, inventory files) as one line of
// display text: bytes that are not UTF-8 become U+FFFD (as QString::fromStdString does), and
// control characters, which would break a list item or a table cell over several lines or
// show nothing, become U+FFFD too. Show the result as plain text. GUI thread only.

#include <QString>

#include <string>

namespace skv::ui {

inline QString display_text(const std::string& text) {
  QString s = QString::fromStdString(text);
  for (QChar& c : s)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f || (c.unicode() >= 0x80 && c.unicode() < 0xa0)) c = QChar(0xfffd);
  return s;
}

}  // namespace skv::ui
