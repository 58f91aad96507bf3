#pragma once
// An ordered map of records keyed by id, kept in one JSON file. Shared by the sail, ballast and
// AIS inventories, which differ only in how a record is (de)serialised, how the list of records
// sits in the document, and which console lines report a failure: those come in as hooks.
//
// Order is insertion order (file order at load, then additions); putting a record under an id
// that is already present replaces it in place. Records are owned here and handed out by
// pointer; a pointer stays valid until its record is removed or replaced, so holders may change
// fields in place and then call save().
//
// A record object that cannot be read is skipped, alone: the records around it are loaded, and
// each skipped one is reported (console, and load_problems() for the screens) by its position
// and name. A file that exists but could not be loaded whole (bad JSON, wrong layout, a skipped
// record) is left untouched until something is saved; the first save then copies it aside
// before overwriting it with what is in memory, so nothing the user had is destroyed.
//
// No locking: an inventory is used from one thread (the GUI thread).

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/json_file.h"
#include "core/local_time.h"

namespace skv {

// Copies a file that could not be read to "<name>.unreadable-<YYYYMMDD_HHMMSS>[-n]" beside it,
// before something new is written at its path, and says so on the console. Returns the copy's
// path ("" when there was no file to keep). Throws std::runtime_error when the copy cannot be
// made, so that the caller fails rather than destroy the only copy.
inline std::string keep_copy_of_unreadable_file(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::exists(path, ec)) return {};
  const std::string stamp = format_race_id(now_local()).substr(5);  // "YYYYMMDD_HHMMSS"
  std::string copy = path + ".unreadable-" + stamp;
  for (int n = 2; fs::exists(copy, ec); ++n) copy = path + ".unreadable-" + stamp + "-" + std::to_string(n);
  fs::copy_file(path, copy, ec);
  if (ec) throw std::runtime_error("cannot keep a copy of the unreadable file " + path + ": " + ec.message());
  console::print("Kept a copy of the unreadable file: " + copy);
  return copy;
}

template <class T>
struct JsonInventoryHooks {
  // Builds a record from one object of the file. Throws (with a readable what()) on a bad object;
  // that object is skipped and reported, the others are loaded. The object is the load's own: the
  // hook may move its values into the record instead of copying them (a 300,000-record file then
  // loads in half the time), but only once it has checked everything, since a refused object is
  // reported by the name it holds.
  std::function<std::unique_ptr<T>(Json& object)> from_json;
  // The object written for one record.
  std::function<Json(const T& record)> to_json;
  // The key of a record.
  std::function<std::string(const T& record)> id_of;
  // Finds the list of record objects in the parsed document. Returns nullptr to reject the
  // document after reporting it itself; throws to report through on_load_error. Default: the
  // document must be an array.
  std::function<Json*(Json& document)> entries_of;
  // Builds the document written from the array of record objects. Default: the array itself.
  std::function<Json(Json entries)> document_of;
  // Reports a failed load / save (the per-type console line); given the error text.
  std::function<void(const std::string& error)> on_load_error;
  std::function<void(const std::string& error)> on_save_error;
  // Create the file's folder when missing before saving (otherwise a missing folder fails).
  bool create_directory_on_save = false;
};

template <class T>
class JsonInventory {
 public:
  JsonInventory(std::string path, JsonInventoryHooks<T> hooks) : path_(std::move(path)), hooks_(std::move(hooks)) {}
  JsonInventory(const JsonInventory&) = delete;
  JsonInventory& operator=(const JsonInventory&) = delete;

  const std::string& path() const { return path_; }

  // Stores the record under its id, replacing one of the same id in place. Returns the stored
  // record.
  T* put(std::unique_ptr<T> record) {
    std::string id = hooks_.id_of(*record);
    T* raw = record.get();
    if (auto it = index_.find(id); it != index_.end()) {
      entries_[it->second].second = std::move(record);
    } else {
      index_.emplace(id, entries_.size());
      entries_.emplace_back(std::move(id), std::move(record));
    }
    return raw;
  }

  bool remove(const std::string& id) {
    auto it = index_.find(id);
    if (it == index_.end()) return false;
    const std::size_t at = it->second;
    index_.erase(it);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    // Only the records after it moved up.
    for (std::size_t i = at; i < entries_.size(); ++i) index_[entries_[i].first] = i;
    return true;
  }

  T* get(const std::string& id) const {
    auto it = index_.find(id);
    return it == index_.end() ? nullptr : entries_[it->second].second.get();
  }

  std::vector<T*> all() const {
    std::vector<T*> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.second.get());
    return out;
  }

  std::vector<T*> filter(const std::function<bool(const T&)>& keep) const {
    std::vector<T*> out;
    for (const auto& e : entries_)
      if (keep(*e.second)) out.push_back(e.second.get());
    return out;
  }

  std::size_t size() const { return entries_.size(); }

  // Adds the records of the file (the map is not cleared). A missing file is an empty
  // inventory: true. A record that cannot be read is skipped and reported through on_load_error
  // ("record 3 of 10 (\"Aft\"): {error}; skipped"), the others are loaded, and the result is
  // false. A file that cannot be read at all: false after the on_load_error report (or the
  // entries_of hook's own report).
  bool load() {
    load_problems_.clear();
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) return true;
    const auto problem = [this](const std::string& text) {
      keep_copy_before_save_ = true;
      load_problems_.push_back(text);
      if (hooks_.on_load_error) hooks_.on_load_error(text);
    };
    Json* list = nullptr;
    Json document;
    try {
      document = read_json_file(path_);
      list = hooks_.entries_of ? hooks_.entries_of(document) : default_entries(document);
      if (list == nullptr) {
        keep_copy_before_save_ = true;
        load_problems_.push_back("the file is not laid out as an inventory");
        return false;
      }
      if (!list->is_array()) throw std::runtime_error("the list of records is not an array");
    } catch (const std::exception& e) {
      problem(e.what());
      return false;
    }
    const std::size_t count = list->size();
    // Room for every record at once: a list of 300,000 grown one by one moves and rehashes them
    // over and over.
    entries_.reserve(entries_.size() + count);
    index_.reserve(index_.size() + count);
    bool whole = true;
    for (std::size_t i = 0; i < count; ++i) {
      Json& object = (*list)[i];
      try {
        if (!object.is_object()) throw std::runtime_error("it is not a JSON object but " + dump_json(object, true, -1).substr(0, 40));
        put(hooks_.from_json(object));
      } catch (const std::exception& e) {
        whole = false;
        problem(record_label(object, i, count) + ": " + e.what() + "; skipped");
      }
    }
    return whole;
  }

  // What the last load() could not read, one line each (a skipped record, by position and name,
  // or the whole file); empty when everything was read.
  const std::vector<std::string>& load_problems() const { return load_problems_; }

  // Writes every record in order, replacing the file through a temporary file so a failed
  // save leaves the previous file whole. False after the on_save_error report.
  bool save() {
    try {
      Json list = Json::array();
      for (const auto& e : entries_) list.push_back(hooks_.to_json(*e.second));
      Json document = hooks_.document_of ? hooks_.document_of(std::move(list)) : std::move(list);
      const std::string text = dump_json(document, true, 2);
      const std::filesystem::path target(path_);
      if (hooks_.create_directory_on_save && target.has_parent_path())
        std::filesystem::create_directories(target.parent_path());
      else if (target.has_parent_path() && !std::filesystem::is_directory(target.parent_path()))
        throw std::runtime_error("No such directory: '" + target.parent_path().string() + "'");
      if (keep_copy_before_save_) {
        keep_copy_of_unreadable_file(path_);
        keep_copy_before_save_ = false;
      }
      write_file_atomic(path_, text);
      return true;
    } catch (const std::exception& e) {
      if (hooks_.on_save_error) hooks_.on_save_error(e.what());
      return false;
    }
  }

  // True when a failed load left a file that the next save will first copy aside.
  bool has_unreadable_file() const { return keep_copy_before_save_; }

 private:
  // "record 3 of 10 (\"Aft tank\")": where the record sits and the name it has, if any can be
  // read, so that the crew can find it in the file.
  static std::string record_label(const Json& object, std::size_t index, std::size_t count) {
    std::string label = "record " + std::to_string(index + 1) + " of " + std::to_string(count);
    if (!object.is_object()) return label;
    for (const char* key : {"name", "vessel_name", "id"}) {
      const auto it = object.find(key);
      if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) continue;
      std::string name = it->get<std::string>();
      constexpr std::size_t kShown = 60;
      if (name.size() > kShown) {
        name.resize(kShown);
        while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) name.pop_back();
        if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0) name.pop_back();
        name += "...";
      }
      // Quoted and escaped as JSON text: a line break in a name cannot split the report.
      label += std::string(" (") + (std::string(key) == "id" ? "id " : "") + dump_json(Json(name), false, -1) + ")";
      break;
    }
    return label;
  }

  static Json* default_entries(Json& document) {
    if (!document.is_array())
      throw std::runtime_error(std::string("the file does not hold a JSON array but ") + document.type_name());
    return &document;
  }

  std::string path_;
  JsonInventoryHooks<T> hooks_;
  std::vector<std::pair<std::string, std::unique_ptr<T>>> entries_;
  std::unordered_map<std::string, std::size_t> index_;
  bool keep_copy_before_save_ = false;
  std::vector<std::string> load_problems_;
};

}  // namespace skv
