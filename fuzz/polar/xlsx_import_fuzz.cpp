// Structure-aware fuzzing of the XLSX reader through the polar import. Random bytes almost never
// make a zip archive whose members are where a workbook keeps them, so the input is split at NUL
// bytes (which no XML part holds) into parts, and a sound archive is built around them:
//   part 0: the cells of sheet "Polar X" (the inside of <sheetData>), or a whole worksheet when
//           it starts with "<?xml";
//   part 1: the shared strings (the inside of <sst>);
//   part 2: a second sheet "Sheet2", as part 0;
//   part 3, part 4: when present, xl/workbook.xml and its relations, verbatim.
// The archive is written uncompressed to a scratch file and imported; every
// sheet the workbook lists is also read directly. Beyond "no crash, no undefined behaviour", every
// imported row must be a whole polar cell with finite numbers.

#include <unistd.h>
#include <zip.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/console.h"
#include "polar/polar_excel_exchange.h"
#include "polar/polar_grid.h"
#include "polar/model/polar_table.h"
#include "polar/xlsx_reader.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

const std::string kNs = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
const std::string kRelNs = R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";

std::string worksheet(const std::string& part) {
  if (part.rfind("<?xml", 0) == 0) return part;
  return "<?xml version=\"1.0\"?><worksheet " + kNs + "><sheetData>" + part + "</sheetData></worksheet>";
}

const std::string& scratch_path() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/skv_xlsx_fuzz_" + std::to_string(::getpid()) + ".xlsx";
  }();
  return path;
}

bool write_archive(const std::vector<std::pair<std::string, std::string>>& members) {
  int err = 0;
  zip_t* z = zip_open(scratch_path().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) return false;
  for (const auto& [name, data] : members) {
    zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
    const zip_int64_t index = src ? zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE) : -1;
    if (index < 0) {
      if (src) zip_source_free(src);
      zip_discard(z);
      return false;
    }
    zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  return zip_close(z) == 0;
}

void check_polar_rows(const skv::RecordTable& t) {
  for (std::size_t r = 0; r < t.num_rows(); ++r) {
    for (const char* name : {skv::polar::kTwsBin, skv::polar::kTwaBin, skv::polar::kBoatSpeed}) {
      double v = 0;
      check(t.column(name) != nullptr && t.column(name)->get_double(r, v) && std::isfinite(v));
    }
    check(t.at(r, skv::polar::kSailConfiguration).is_text());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) parts.emplace_back();
    else parts.back().push_back(static_cast<char>(data[i]));
  }
  parts.resize(std::max<std::size_t>(parts.size(), 3));

  std::vector<std::pair<std::string, std::string>> members;
  members.emplace_back("xl/worksheets/sheet1.xml", worksheet(parts[0]));
  members.emplace_back("xl/worksheets/sheet2.xml", worksheet(parts[2]));
  if (!parts[1].empty())
    members.emplace_back("xl/sharedStrings.xml", "<?xml version=\"1.0\"?><sst " + kNs + ">" + parts[1] + "</sst>");
  if (parts.size() > 3) {
    members.emplace_back("xl/workbook.xml", parts[3]);
    members.emplace_back("xl/_rels/workbook.xml.rels", parts.size() > 4 ? parts[4] : std::string());
  } else {
    members.emplace_back("xl/workbook.xml", "<?xml version=\"1.0\"?><workbook " + kNs + " " + kRelNs +
                                                "><sheets><sheet name=\"Polar X\" sheetId=\"1\" r:id=\"rId1\"/>"
                                                "<sheet name=\"Sheet2\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>");
    const std::string type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    members.emplace_back(
        "xl/_rels/workbook.xml.rels",
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" + type + "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"" + type + "worksheet\" Target=\"worksheets/sheet2.xml\"/>"
        "<Relationship Id=\"rIdS\" Type=\"" + type + "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>");
  }
  if (!write_archive(members)) return 0;

  skv::console::Capture quiet;  // the import reports on the console
  const auto current = [] { return skv::polar::empty_polar_table(); };
  skv::polar::SkippedCells skipped;
  const auto imported =
      skv::polar::import_polar_workbook(scratch_path(), {{"Polar X", "X"}, {"Sheet2", "Y"}}, true, current, &skipped);
  if (imported) {
    check(imported->num_rows() > 0);
    check_polar_rows(*imported);
  }
  try {
    skv::polar::XlsxReader reader(scratch_path());
    for (const std::string& name : reader.sheet_names()) {
      try {
        const skv::polar::XlsxSheet sheet = reader.read_sheet(name);
        for (const auto& c : sheet.cells) check(c.row >= 1 && c.row <= 1'048'576 && c.col >= 1 && c.col <= 16'384);
      } catch (const skv::polar::XlsxError&) {
      }
    }
  } catch (const skv::polar::XlsxError&) {
  }
  return 0;
}
