/*
 * Writes and reads ZIP archives with libzip so the XLSX reader tests can build workbooks by hand.
 * workbook_members produces the member list of a minimal workbook: worksheets, optional shared
 * strings, workbook.xml and its relationships. write_zip packs such a list into a file, and
 * zip_member reads one member's text back for inspection.
 */
#pragma once
// Hand-made XLSX archives for the reader tests, and a look into any archive member.

#include <zip.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace skv::test {

// ZIP_TRUNCATE replaces any file already at the path. Member data is only referenced, so `members`
// must stay alive until zip_close, which is where libzip reads the buffers and writes the archive.
inline void write_zip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) throw std::runtime_error("cannot create zip");
  for (const auto& [name, data] : members) {
    // A freep of 0 keeps ownership of the buffer with the caller, so libzip never frees the
    // strings.
    zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);  // members outlive zip_close
    // ZIP_FL_OVERWRITE lets a later member with the same name replace an earlier one instead of
    // failing.
    if (!src || zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE) < 0) {
      // After a failed zip_file_add the source still belongs to the caller, so it is freed here.
      // zip_discard then drops the archive without writing anything.
      if (src) zip_source_free(src);
      zip_discard(z);
      throw std::runtime_error("cannot add zip member");
    }
  }
  if (zip_close(z) != 0) throw std::runtime_error("cannot write zip");
}

// The text of one member of an archive ("" when absent).
inline std::string zip_member(const std::string& path, const std::string& name) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  // An archive that cannot be opened also yields "", the same result as an absent member.
  if (!z) return {};
  std::string out;
  if (zip_file_t* f = zip_fopen(z, name.c_str(), 0)) {
    char buf[4096];
    zip_int64_t n;
    while ((n = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    zip_fclose(f);
  }
  zip_discard(z);
  return out;
}

// A workbook whose sheets hold the given sheetData inner XML, with optional shared strings.
inline std::vector<std::pair<std::string, std::string>> workbook_members(
    const std::vector<std::pair<std::string, std::string>>& sheets, const std::string& shared_strings = "") {
  const std::string ns = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
  const std::string rns = R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
  std::string wb = "<?xml version=\"1.0\"?><workbook " + ns + " " + rns + "><sheets>";
  std::string rels = R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  std::vector<std::pair<std::string, std::string>> members;
  // Sheet i gets sheetId i+1, relationship rId(i+1) and target worksheets/data(i+1).xml. For
  // example, the second sheet becomes sheetId 2, rId2 and the member xl/worksheets/data2.xml.
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    wb += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/data" +
            n + ".xml\"/>";
    members.emplace_back("xl/worksheets/data" + n + ".xml",
                         "<?xml version=\"1.0\"?><worksheet " + ns + "><sheetData>" + sheets[i].second + "</sheetData></worksheet>");
  }
  // The shared-strings member and its relationship are added only for a non-empty argument. Its id
  // rIdS cannot clash with the numbered sheet ids.
  if (!shared_strings.empty()) {
    rels += R"(<Relationship Id="rIdS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)";
    members.emplace_back("xl/sharedStrings.xml", "<?xml version=\"1.0\"?><sst " + ns + ">" + shared_strings + "</sst>");
  }
  wb += "</sheets></workbook>";
  rels += "</Relationships>";
  // workbook.xml and its relationships are completed and appended after every sheet member.
  members.emplace_back("xl/workbook.xml", wb);
  members.emplace_back("xl/_rels/workbook.xml.rels", rels);
  return members;
}

}  // namespace skv::test
