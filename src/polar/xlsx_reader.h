#pragma once
// Reads the cells of XLSX workbooks (any producer): shared strings, inline strings, numbers,
// booleans, formula results, empty and sparse cells. Workbooks come from outside the program,
// so every part is size-capped before it is inflated and parsed (a small archive may claim or
// hold gigabytes) and every cell reference is checked against the sheet limits.
//
// Not thread-safe: one reader per thread.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace skv::polar {

class XlsxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct XlsxLimits {
  std::uint64_t max_part_bytes = 64ull << 20;   // one inflated archive member
  std::uint64_t max_total_bytes = 256ull << 20;  // all members inflated by one reader
  std::size_t max_cells = 2'000'000;             // cells of one sheet
};

struct XlsxCell {
  enum class Kind : std::uint8_t { Number, Text, Bool, Error };
  std::uint32_t row = 0;  // 1-based, as in "A1"
  std::uint32_t col = 0;  // 1-based
  Kind kind = Kind::Text;
  double number = 0;  // Number; Bool as 0 or 1
  std::string text;   // Text and Error
};

struct XlsxSheet {
  std::string name;
  std::vector<XlsxCell> cells;  // cells holding a value, in document order (rows, then columns)
};

class XlsxReader {
 public:
  // Opens the workbook and reads its sheet list. Throws XlsxError with the reason ("not a zip
  // archive", "no xl/workbook.xml", a malformed part, a part over the size cap).
  explicit XlsxReader(const std::string& path, XlsxLimits limits = {});
  ~XlsxReader();
  XlsxReader(const XlsxReader&) = delete;
  XlsxReader& operator=(const XlsxReader&) = delete;

  // Sheet names in workbook order.
  const std::vector<std::string>& sheet_names() const { return sheet_names_; }
  bool has_sheet(const std::string& name) const;
  // The cells of a sheet. Throws XlsxError.
  XlsxSheet read_sheet(const std::string& name);

 private:
  struct Archive;
  std::string read_part(const std::string& name, bool required);
  void load_shared_strings();

  std::unique_ptr<Archive> archive_;
  XlsxLimits limits_;
  std::uint64_t inflated_ = 0;
  std::vector<std::string> sheet_names_;
  std::vector<std::string> sheet_parts_;  // archive member of each sheet
  std::string shared_strings_part_;
  bool shared_strings_loaded_ = false;
  std::vector<std::string> shared_strings_;
};

}  // namespace skv::polar
