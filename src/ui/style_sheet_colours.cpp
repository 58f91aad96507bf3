/*
 * Finds the colours in a Qt style sheet with one pattern, after a character scan splits the sheet
 * into brace blocks and then into property: value pieces. parse_style_sheet reports every readable
 * colour of every declaration. map_style_sheet_colours passes only the colours of properties with
 * a role to the caller's map, records each replacement by its position in the sheet and applies
 * them afterwards from the end, so the text around each colour stays as written.
 */
#include "ui/style_sheet_colours.h"

#include <QRegularExpression>

#include <optional>

namespace skv::ui {
namespace {

// Colours as they occur in a value. Hex forms must end where the word ends ("#fff" but never the
// start of "#fffa_button").
const QRegularExpression& colour_pattern() {
  // Built once on first use. The hex forms are tried longest first; capture group 1 holds an rgb()
  // or rgba() argument list; a colour name followed by - or _ is not taken, so the red of
  // red-thing is left alone.
  static const QRegularExpression re(
      QStringLiteral("#(?:[0-9a-fA-F]{8}|[0-9a-fA-F]{6}|[0-9a-fA-F]{3})(?![0-9a-zA-Z_-])"
                     "|\\brgba?\\s*\\(([^)]*)\\)"
                     "|\\b(?:white|black|red|green|blue|orange|yellow|gray|grey|cyan|magenta|darkgray|darkgrey|"
                     "lightgray|lightgrey|transparent)\\b(?![-_])"),
      QRegularExpression::CaseInsensitiveOption);
  return re;
}

struct FoundColour {
  QColor colour;
  QString alpha_text;  // rgba(): the alpha as written, kept on output
  bool rgb_function = false;
};

// Turns one match into a colour, or nothing when the text does not make a valid one. An rgb()
// needs three integer parts, so rgb(50%, 0, 0) gives nothing; names are lower-cased before QColor
// reads them.
std::optional<FoundColour> read_colour(const QRegularExpressionMatch& m) {
  const QString text = m.captured(0);
  FoundColour out;
  if (text.startsWith(QLatin1Char('#'))) {
    out.colour = QColor(text);
  } else if (text.startsWith(QLatin1String("rgb"), Qt::CaseInsensitive)) {
    const QStringList parts = m.captured(1).split(QLatin1Char(','));
    if (parts.size() < 3) return std::nullopt;
    bool ok[3] = {};
    const int r = parts[0].trimmed().toInt(&ok[0]);
    const int g = parts[1].trimmed().toInt(&ok[1]);
    const int b = parts[2].trimmed().toInt(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2]) return std::nullopt;
    out.colour = QColor(r, g, b);
    out.rgb_function = true;
    if (parts.size() >= 4) {
      out.alpha_text = parts[3].trimmed();
      bool a_ok = false;
      const double a = out.alpha_text.endsWith(QLatin1Char('%')) ? out.alpha_text.chopped(1).toDouble(&a_ok) / 100.0
                                                                 : out.alpha_text.toDouble(&a_ok);
      // A percentage is divided by 100 and a value above 1 is read on the 0..255 scale: 50% gives
      // 0.5, 0.25 stays 0.25 and 128 gives about 0.5 (128/255).
      if (a_ok) out.colour.setAlphaF(static_cast<float>(a > 1.0 ? a / 255.0 : a));
    }
  } else {
    out.colour = QColor(text.toLower());
  }
  if (!out.colour.isValid()) return std::nullopt;
  return out;
}

QString write_colour(const FoundColour& found, const QColor& c) {
  // An rgba() written with an alpha keeps that alpha text as written, so a sheet's 50% stays 50%;
  // other colours come out as rgba() with a 0..255 alpha when translucent, else as #rrggbb.
  if (found.rgb_function && !found.alpha_text.isEmpty())
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(found.alpha_text);
  if (c.alpha() < 255)
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
  return c.name(QColor::HexRgb);
}

bool is_transparent(const QRegularExpressionMatch& m) {
  return m.captured(0).compare(QLatin1String("transparent"), Qt::CaseInsensitive) == 0;
}

// Calls on_block(selector, begin, end) for each declaration block: [begin, end) is the text
// between its braces, or the whole sheet when it has none.
template <class F>
void for_each_block(const QString& sheet, F on_block) {
  // A sheet with no brace is one bare list of declarations under an empty selector.
  if (!sheet.contains(QLatin1Char('{'))) {
    on_block(QString(), 0, sheet.size());
    return;
  }
  qsizetype selector_start = 0;
  qsizetype i = 0;
  while (i < sheet.size()) {
    // A comment outside a block is skipped whole, and one left open runs to the end of the sheet.
    if (sheet.at(i) == QLatin1Char('/') && i + 1 < sheet.size() && sheet.at(i + 1) == QLatin1Char('*')) {
      const qsizetype end = sheet.indexOf(QLatin1String("*/"), i + 2);
      i = end < 0 ? sheet.size() : end + 2;
      continue;
    }
    if (sheet.at(i) == QLatin1Char('{')) {
      // The block ends at the first } after its {, and the text since the previous block's }
      // becomes the next selector, trimmed.
      const qsizetype close = sheet.indexOf(QLatin1Char('}'), i + 1);
      const qsizetype end = close < 0 ? sheet.size() : close;
      on_block(sheet.mid(selector_start, i - selector_start).trimmed(), i + 1, end);
      i = end + 1;
      selector_start = i;
      continue;
    }
    ++i;
  }
}

// Calls on_declaration(property, value_begin, value_end) for each "property: value" in
// [begin, end).
template <class F>
void for_each_declaration(const QString& sheet, qsizetype begin, qsizetype end, F on_declaration) {
  qsizetype start = begin;
  while (start < end) {
    // A piece ends at the next ; or at the block's end; one with no colon before its end is passed
    // over. In "color: red; border: 1px solid #fff" the values are " red" and " 1px solid #fff",
    // untrimmed.
    qsizetype stop = sheet.indexOf(QLatin1Char(';'), start);
    if (stop < 0 || stop > end) stop = end;
    const qsizetype colon = sheet.indexOf(QLatin1Char(':'), start);
    if (colon >= 0 && colon < stop) {
      const QString property = sheet.mid(start, colon - start).trimmed().toLower();
      on_declaration(property, colon + 1, stop);
    }
    start = stop + 1;
  }
}

}  // namespace

std::optional<ColourRole> colour_role_of(const QString& property) {
  if (property == QLatin1String("color") || property == QLatin1String("selection-color")) return ColourRole::Text;
  if (property == QLatin1String("background") || property == QLatin1String("background-color") ||
      property == QLatin1String("alternate-background-color") ||
      property == QLatin1String("selection-background-color"))
    return ColourRole::Background;
  // Prefixes catch the side and part forms: border-top-color and outline-color are lines, while
  // background-image has no role.
  if (property.startsWith(QLatin1String("border")) || property == QLatin1String("gridline-color") ||
      property.startsWith(QLatin1String("outline")))
    return ColourRole::Line;
  return std::nullopt;
}

std::vector<SheetRule> parse_style_sheet(const QString& sheet) {
  std::vector<SheetRule> rules;
  for_each_block(sheet, [&](const QString& selector, qsizetype begin, qsizetype end) {
    SheetRule rule{selector, {}};
    for_each_declaration(sheet, begin, end, [&](const QString& property, qsizetype vb, qsizetype ve) {
      // Every readable colour is kept here, transparent included; only mapping skips it.
      SheetDeclaration d{property, sheet.mid(vb, ve - vb).trimmed(), {}};
      auto it = colour_pattern().globalMatch(d.value);
      while (it.hasNext()) {
        const auto m = it.next();
        if (auto c = read_colour(m)) d.colours.push_back(c->colour);
      }
      rule.declarations.push_back(std::move(d));
    });
    rules.push_back(std::move(rule));
  });
  return rules;
}

QString map_style_sheet_colours(
    const QString& sheet, const std::function<QColor(const QColor&, ColourRole, const QString& selector)>& map) {
  // Replacements in sheet positions, applied back to front so earlier positions stay valid.
  struct Replacement {
    qsizetype at;
    qsizetype length;
    QString text;
  };
  std::vector<Replacement> replacements;
  for_each_block(sheet, [&](const QString& selector, qsizetype begin, qsizetype end) {
    for_each_declaration(sheet, begin, end, [&](const QString& property, qsizetype vb, qsizetype ve) {
      const auto role = colour_role_of(property);
      if (!role) return;
      // Not trimmed, unlike in parsing, so that vb plus a match's start is the colour's position
      // in the whole sheet.
      const QString value = sheet.mid(vb, ve - vb);
      auto it = colour_pattern().globalMatch(value);
      while (it.hasNext()) {
        const auto m = it.next();
        if (is_transparent(m)) continue;
        const auto found = read_colour(m);
        if (!found) continue;
        const QColor mapped = map(found->colour, *role, selector);
        replacements.push_back({vb + m.capturedStart(0), m.capturedLength(0), write_colour(*found, mapped)});
      }
    });
  });
  QString out = sheet;
  // Replacements were recorded in ascending position, since blocks and declarations are scanned
  // left to right, so walking them in reverse replaces later text first.
  for (auto r = replacements.rbegin(); r != replacements.rend(); ++r) out.replace(r->at, r->length, r->text);
  return out;
}

}  // namespace skv::ui
