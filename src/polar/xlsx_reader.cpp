/*
 * Reads sheet cells out of an XLSX zip archive with libzip and pugixml. The constructor reads
 * xl/workbook.xml and its relationships to map each sheet name to an archive member. read_sheet
 * then parses that member's sheetData into cells. Shared strings are loaded lazily, on the first
 * cell that needs them. Every member goes through read_part, which caps each inflated member and
 * the running total inflated_ over the reader's whole life.
 */
#include "polar/xlsx_reader.h"

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <pugixml.hpp>

namespace skv::polar {
namespace {

// These are the sheet limits that references are checked against. Rejecting anything past them
// keeps the row and column counters well inside uint32 range.
constexpr std::uint32_t kMaxRows = 1'048'576;
constexpr std::uint32_t kMaxCols = 16'384;

// Deleter for the unique_ptr in read_part, so the member is closed even when the read loop throws.
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Element and attribute names without their namespace prefix ("x:row" -> "row").
const char* local_name(const char* name) {
  // Uses the last colon, so "x:row" gives "row" and a name without a prefix is returned whole.
  // Elements are matched by local name alone, whatever prefix a producer uses.
  const char* colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

bool is(const pugi::xml_node& n, const char* local) {
  return n.type() == pugi::node_element && std::strcmp(local_name(n.name()), local) == 0;
}

pugi::xml_node child(const pugi::xml_node& n, const char* local) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    if (is(c, local)) return c;
  return {};
}

pugi::xml_attribute attribute(const pugi::xml_node& n, const char* local) {
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
    if (std::strcmp(local_name(a.name()), local) == 0) return a;
  return {};
}

void parse_xml(pugi::xml_document& doc, std::string& text, const std::string& part) {
  // Parsed in place, so the document points into text and text must outlive doc.
  // parse_ws_pcdata_single keeps whitespace-only text when it is an element's sole child, so a <t>
  // holding " " keeps its space.
  const auto res = doc.load_buffer_inplace(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (!res) throw XlsxError("malformed XML in '" + part + "': " + res.description());
}

// Text of a string item: the <t> directly inside, or the <t> of every run; phonetic hints skipped.
std::string string_item_text(const pugi::xml_node& item) {
  std::string out;
  // Only t and r children are read, so any other child adds nothing.
  for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
    if (is(c, "t")) {
      out += c.child_value();
    } else if (is(c, "r")) {
      if (pugi::xml_node t = child(c, "t")) out += t.child_value();
    }
  }
  return out;
}

// "B12" -> column 2, row 12. False for anything else or beyond the sheet limits.
bool parse_reference(const char* ref, std::uint32_t& row, std::uint32_t& col) {
  std::uint32_t c = 0, r = 0;
  const char* p = ref;
  // Letters count in base 26 with no zero digit: "B" gives 2 and "AA" gives 1*26+1 = 27. The |
  // 0x20 lowercases, so "b12" reads as "B12".
  for (; (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'); ++p) {
    c = c * 26 + static_cast<std::uint32_t>((*p | 0x20) - 'a' + 1);
    // Checked after each letter, before the next multiply could wrap.
    if (c > kMaxCols) return false;
  }
  // A reference needs at least one letter and then a first digit from 1 to 9, so "A0", "A01" and
  // "12" are refused.
  if (p == ref || *p < '1' || *p > '9') return false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    r = r * 10 + static_cast<std::uint32_t>(*p - '0');
    if (r > kMaxRows) return false;
  }
  // Anything after the digits, as in "B12:C3", refuses the reference.
  if (*p) return false;
  row = r;
  col = c;
  return true;
}

bool parse_number(const char* s, double& out) {
  const char* e = s + std::strlen(s);
  while (s < e && (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r')) ++s;
  while (e > s && (e[-1] == ' ' || e[-1] == '\t' || e[-1] == '\n' || e[-1] == '\r')) --e;
  // from_chars accepts no '+'. The whole trimmed text must be used, so "12 kn" fails.
  if (s < e && *s == '+') ++s;
  if (s == e) return false;
  const auto [p, ec] = std::from_chars(s, e, out);
  return ec == std::errc() && p == e;
}

// Resolves a relationship target against the folder of the part that holds it ("xl").
std::string resolve_target(const std::string& base_dir, const std::string& target) {
  // A leading '/' makes the target relative to the archive root; otherwise it is relative to
  // base_dir. "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", and "../docProps/app.xml"
  // gives "docProps/app.xml".
  std::string path = target.size() && target[0] == '/' ? target.substr(1) : base_dir + "/" + target;
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The <= makes sure the piece after the last slash is handled too. Empty pieces from "//" and
  // "." are dropped, and a ".." above the root is ignored.
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string piece = path.substr(start, slash - start);
    if (piece == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != ".") {
      parts.push_back(piece);
    }
    start = slash + 1;
  }
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

}  // namespace

struct XlsxReader::Archive {
  zip_t* zip = nullptr;
  ~Archive() {
    // zip_discard closes the read-only archive without writing anything back.
    if (zip) zip_discard(zip);
  }
};

XlsxReader::XlsxReader(const std::string& path, XlsxLimits limits) : archive_(std::make_unique<Archive>()), limits_(limits) {
  int err = 0;
  archive_->zip = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!archive_->zip) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    // ZIP_ER_NOZIP gets a message of its own, pointing at a file that is not a workbook. Every
    // other code uses libzip's own text.
    std::string reason = err == ZIP_ER_NOZIP ? "not a zip archive (is it an .xlsx workbook?)" : zip_error_strerror(&ze);
    zip_error_fini(&ze);
    throw XlsxError("cannot open '" + path + "': " + reason);
  }

  // workbook.xml is required. The relationships are optional and only map sheets and shared
  // strings to members.
  std::string workbook = read_part("xl/workbook.xml", true);
  pugi::xml_document wb;
  parse_xml(wb, workbook, "xl/workbook.xml");
  pugi::xml_node root = wb.document_element();
  if (!is(root, "workbook")) throw XlsxError("'xl/workbook.xml' is not a workbook");

  std::vector<std::pair<std::string, std::string>> targets;  // relationship id -> member
  std::string rels = read_part("xl/_rels/workbook.xml.rels", false);
  if (!rels.empty()) {
    pugi::xml_document rd;
    parse_xml(rd, rels, "xl/_rels/workbook.xml.rels");
    for (pugi::xml_node r = rd.document_element().first_child(); r; r = r.next_sibling()) {
      if (!is(r, "Relationship")) continue;
      const std::string id = attribute(r, "Id").value();
      const std::string target = resolve_target("xl", attribute(r, "Target").value());
      const std::string type = attribute(r, "Type").value();
      // A Type ending in "/sharedStrings" (14 characters) names the shared-strings member, and the
      // last such relationship wins.
      if (type.size() >= 14 && type.compare(type.size() - 14, 14, "/sharedStrings") == 0) shared_strings_part_ = target;
      targets.emplace_back(id, target);
    }
  }
  // Without such a relationship the usual member name is used, and load_shared_strings accepts it
  // being absent.
  if (shared_strings_part_.empty()) shared_strings_part_ = "xl/sharedStrings.xml";

  std::size_t position = 0;
  // child() returns an empty node when <sheets> is absent, so such a workbook has no sheets rather
  // than raising an error.
  for (pugi::xml_node s = child(child(root, "sheets"), "sheet"); s; s = s.next_sibling()) {
    if (!is(s, "sheet")) continue;
    ++position;
    std::string rid;
    for (pugi::xml_attribute a = s.first_attribute(); a; a = a.next_attribute())
      if (std::strchr(a.name(), ':') && std::strcmp(local_name(a.name()), "id") == 0) rid = a.value();
    std::string part;
    // The last relationship with a matching id wins. An unmatched or absent id leaves part empty.
    for (const auto& [id, target] : targets)
      if (id == rid) part = target;
    // Without relationships, producers name the parts by position.
    if (part.empty()) part = "xl/worksheets/sheet" + std::to_string(position) + ".xml";
    sheet_names_.emplace_back(attribute(s, "name").value());
    sheet_parts_.push_back(part);
  }
}

XlsxReader::~XlsxReader() = default;

bool XlsxReader::has_sheet(const std::string& name) const {
  return std::find(sheet_names_.begin(), sheet_names_.end(), name) != sheet_names_.end();
}

std::string XlsxReader::read_part(const std::string& name, bool required) {
  // Tries the exact name first, then a case-insensitive match for producers that write member
  // names in another case.
  zip_int64_t index = zip_name_locate(archive_->zip, name.c_str(), 0);
  if (index < 0) index = zip_name_locate(archive_->zip, name.c_str(), ZIP_FL_NOCASE);
  if (index < 0) {
    if (required) throw XlsxError("the workbook has no '" + name + "' part (is it an .xlsx workbook?)");
    return {};
  }
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_->zip, static_cast<zip_uint64_t>(index), 0, &st) != 0)
    throw XlsxError("cannot read '" + name + "': " + zip_strerror(archive_->zip));
  // The cap is the smaller of the per-part limit and what remains of the reader's total. With a
  // 256 MB total and 250 MB already inflated, 6 MB remains. The inner min keeps the unsigned
  // subtraction from wrapping.
  const std::uint64_t cap = std::min(limits_.max_part_bytes, limits_.max_total_bytes - std::min(inflated_, limits_.max_total_bytes));
  auto too_large = [&] {
    return XlsxError("'" + name + "' inflates to more than " + std::to_string(cap >> 20) +
                     " MB; refusing to read it");
  };
  // Refused on the stored size, before anything is inflated.
  if ((st.valid & ZIP_STAT_SIZE) && st.size > cap) throw too_large();

  std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive_->zip, static_cast<zip_uint64_t>(index), 0));
  if (!file) throw XlsxError("cannot open '" + name + "': " + zip_strerror(archive_->zip));
  std::string data;
  if (st.valid & ZIP_STAT_SIZE) data.reserve(static_cast<std::size_t>(st.size));
  char buf[65536];
  for (;;) {
    const zip_int64_t n = zip_fread(file.get(), buf, sizeof buf);
    if (n < 0) throw XlsxError("cannot inflate '" + name + "': " + zip_file_strerror(file.get()));
    if (n == 0) break;
    // The stored size may lie: count what really comes out.
    if (data.size() + static_cast<std::uint64_t>(n) > cap) throw too_large();
    data.append(buf, static_cast<std::size_t>(n));
  }
  // Added only after a complete read, so a part refused midway adds nothing to the total.
  inflated_ += data.size();
  return data;
}

void XlsxReader::load_shared_strings() {
  if (shared_strings_loaded_) return;
  // Set before reading, so the part is read at most once. If that read throws, later calls see an
  // empty table, and a shared-string cell then fails the index check.
  shared_strings_loaded_ = true;
  std::string text = read_part(shared_strings_part_, false);
  if (text.empty()) return;
  pugi::xml_document doc;
  parse_xml(doc, text, shared_strings_part_);
  for (pugi::xml_node si = doc.document_element().first_child(); si; si = si.next_sibling())
    if (is(si, "si")) shared_strings_.push_back(string_item_text(si));
}

XlsxSheet XlsxReader::read_sheet(const std::string& name) {
  auto it = std::find(sheet_names_.begin(), sheet_names_.end(), name);
  if (it == sheet_names_.end()) throw XlsxError("no sheet named '" + name + "'");
  const std::string& part = sheet_parts_[static_cast<std::size_t>(it - sheet_names_.begin())];
  std::string text = read_part(part, true);
  pugi::xml_document doc;
  parse_xml(doc, text, part);
  pugi::xml_node data = child(doc.document_element(), "sheetData");

  XlsxSheet sheet;
  sheet.name = name;
  std::uint32_t row = 0;
  // The row number comes from the r attribute when there is one; otherwise it follows the previous
  // row. Text that is "0" or not a number parses as 0 and is refused.
  for (pugi::xml_node r = data.first_child(); r; r = r.next_sibling()) {
    if (!is(r, "row")) continue;
    if (pugi::xml_attribute ra = attribute(r, "r")) {
      const unsigned long v = std::strtoul(ra.value(), nullptr, 10);
      if (v < 1 || v > kMaxRows) throw XlsxError("bad row number '" + std::string(ra.value()) + "' in sheet '" + name + "'");
      row = static_cast<std::uint32_t>(v);
    } else {
      ++row;
    }
    if (row > kMaxRows) throw XlsxError("too many rows in sheet '" + name + "'");
    // col restarts at 0 for each row, so a first cell without a reference becomes column 1.
    std::uint32_t col = 0;
    for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
      if (!is(c, "c")) continue;
      if (pugi::xml_attribute ca = attribute(c, "r")) {
        std::uint32_t rr = 0, cc = 0;
        if (!parse_reference(ca.value(), rr, cc))
          throw XlsxError("bad cell reference '" + std::string(ca.value()) + "' in sheet '" + name + "'");
        col = cc;
        // A cell reference overrides the row counter, and later rows without r count on from it.
        if (rr != row) row = rr;
      } else {
        ++col;
      }
      if (col > kMaxCols) throw XlsxError("too many columns in sheet '" + name + "'");

      XlsxCell cell;
      cell.row = row;
      cell.col = col;
      const std::string type = attribute(c, "t").value();
      pugi::xml_node v = child(c, "v");
      if (type == "inlineStr") {
        pugi::xml_node is_node = child(c, "is");
        // An inline string without <is> gives no cell.
        if (!is_node) continue;
        cell.kind = XlsxCell::Kind::Text;
        cell.text = string_item_text(is_node);
      } else if (!v) {
        continue;  // a styled cell without a value
      } else if (type == "s") {
        load_shared_strings();
        // Text that is not a number parses as index 0.
        const unsigned long idx = std::strtoul(v.child_value(), nullptr, 10);
        if (idx >= shared_strings_.size())
          throw XlsxError("cell " + std::string(attribute(c, "r").value()) + " of sheet '" + name +
                          "' names a missing shared string");
        cell.kind = XlsxCell::Kind::Text;
        cell.text = shared_strings_[idx];
      } else if (type == "str" || type == "d") {
        cell.kind = XlsxCell::Kind::Text;
        cell.text = v.child_value();
      } else if (type == "b") {
        cell.kind = XlsxCell::Kind::Bool;
        // Only "1" is true; any other value is false.
        cell.number = std::strcmp(v.child_value(), "1") == 0 ? 1.0 : 0.0;
      } else if (type == "e") {
        cell.kind = XlsxCell::Kind::Error;
        cell.text = v.child_value();
      } else {
        cell.kind = XlsxCell::Kind::Number;
        if (!parse_number(v.child_value(), cell.number))
          throw XlsxError("cell " + std::string(attribute(c, "r").value()) + " of sheet '" + name +
                          "' holds '" + v.child_value() + "', not a number");
      }
      // Checked only for kept cells, so cells skipped for having no value do not count toward
      // max_cells.
      if (sheet.cells.size() >= limits_.max_cells)
        throw XlsxError("sheet '" + name + "' holds more than " + std::to_string(limits_.max_cells) + " cells");
      sheet.cells.push_back(std::move(cell));
    }
  }
  return sheet;
}

}  // namespace skv::polar
