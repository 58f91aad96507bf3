#pragma once
// Text that comes from outside (vessel names from the radio, sail, tank and race names from the
// inventories, folder names, file contents) as one line of display text:
// - bytes that are not UTF-8 become U+FFFD (as QString::fromStdString does);
// - tabs and line breaks become blanks: a list row or a table cell stays one line;
// - other control characters become U+FFFD, so that they show as something;
// - bidirectional controls (embeddings, overrides, isolates and the direction marks) are
//   removed: a U+202E in a vessel name would otherwise show the rest of the row, and the text
//   around the name, reversed. Letters of right-to-left scripts keep their natural direction.
// Show the result as plain text. GUI thread only.

#include <QString>

#include <string>

namespace skv::ui {

// U+200E, U+200F, U+061C, U+202A to U+202E and U+2066 to U+2069.
inline bool is_bidi_control(char16_t c) {
  return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Text of several lines (a console) kept as it is but for the direction controls, which would
// reverse the rest of their line: a race name or a received sentence can hold them.
inline QString without_direction_controls(const QString& text) {
  QString s;
  s.reserve(text.size());
  for (const QChar c : text)
    if (!is_bidi_control(c.unicode())) s += c;
  return s;
}

inline QString display_text(const QString& text) {
  QString s;
  s.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (is_bidi_control(u)) continue;
    if (u == '\t' || u == '\n' || u == '\r' || u == 0x0B || u == 0x0C || u == 0x85 || u == 0x2028 || u == 0x2029)
      s += QChar(' ');
    else if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0))
      s += QChar(0xfffd);
    else
      s += c;
  }
  return s;
}

inline QString display_text(const std::string& text) { return display_text(QString::fromStdString(text)); }

}  // namespace skv::ui
