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
// A file that exists but could not be loaded (bad JSON, wrong types, a bad object part-way) is
// copied aside once, before the first save overwrites it with what is in memory, so nothing the
// user had is destroyed by a failed load.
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
  // the load stops there, keeping the records read before.
  std::function<std::unique_ptr<T>(const Json& object)> from_json;
  // The object written for one record.
  std::function<Json(const T& record)> to_json;
  // The key of a record.
  std::function<std::string(const T& record)> id_of;
  // Finds the list of record objects in the parsed document. Returns nullptr to reject the
  // document after reporting it itself; throws to report through on_load_error. Default: the
  // document must be an array.
  std::function<const Json*(const Json& document)> entries_of;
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
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(it->second));
    reindex();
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
  // inventory: true. Any failure: false after the on_load_error report (or the entries_of
  // hook's own report); records read before the failure stay.
  bool load() {
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) return true;
    try {
      const Json document = read_json_file(path_);
      const Json* list = hooks_.entries_of ? hooks_.entries_of(document) : default_entries(document);
      if (list == nullptr) {
        keep_copy_before_save_ = true;
        return false;
      }
      if (!list->is_array()) throw std::runtime_error("the list of records is not an array");
      for (const Json& object : *list) {
        if (!object.is_object()) throw std::runtime_error("a record is not a JSON object: " + dump_json(object, true, -1));
        put(hooks_.from_json(object));
      }
      return true;
    } catch (const std::exception& e) {
      keep_copy_before_save_ = true;
      if (hooks_.on_load_error) hooks_.on_load_error(e.what());
      return false;
    }
  }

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
  static const Json* default_entries(const Json& document) {
    if (!document.is_array())
      throw std::runtime_error(std::string("the file does not hold a JSON array but ") + document.type_name());
    return &document;
  }

  void reindex() {
    index_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
  }

  std::string path_;
  JsonInventoryHooks<T> hooks_;
  std::vector<std::pair<std::string, std::unique_ptr<T>>> entries_;
  std::unordered_map<std::string, std::size_t> index_;
  bool keep_copy_before_save_ = false;
};

}  // namespace skv
