/*
 * Keeps the active sail set and each active sail's start time, allows changes to them only inside
 * a maneuver, and records the results in three files. The state JSON is rewritten after every
 * change. The history Parquet table gains one row per configuration, written at construction and
 * at the end of each maneuver. The maneuver Parquet table gains one row per ended maneuver while
 * saving is on. A sail's usage seconds grow in the inventory when it is taken down.
 * active_sail_ids_ and start_times_ are touched only under state_mutex_, the maneuver flag is an
 * atomic, and sails change only between start_maneuver and end_maneuver.
 */
#include "sails/sail_configuration_manager_impl.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

#include "core/console.h"
#include "core/json_file.h"
#include "core/json_inventory.h"
#include "sails/sail_impl.h"
#include "storage/parquet_io.h"

namespace skv {

namespace fs = std::filesystem;

namespace {

// During a maneuver kManeuver replaces both names and ids, and kNone marks a set with no known
// sail. The history file writes kNoSails in place of kNone.
constexpr const char* kManeuver = "maneuver";
constexpr const char* kNone = "none";
constexpr const char* kNoSails = "no_sails";

// An angle limit of the sail's metadata; a missing, null or non-numeric value is no limit.
std::optional<double> angle_of(const SailInterface& sail, const char* key) {
  const Json& md = sail.metadata();
  if (!md.is_object()) return std::nullopt;
  auto it = md.find(key);
  if (it == md.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

double seconds_between(Timestamp from, Timestamp to) {
  // The microsecond difference divided by kMicrosPerSecond; the result is negative when to is
  // earlier than from.
  return static_cast<double>(to.us - from.us) / static_cast<double>(kMicrosPerSecond);
}

bool file_has_content(const std::string& path) {
  // The error_code overloads keep this from throwing. It returns false for a missing path, a
  // directory, an empty file or any filesystem error.
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  const auto size = fs::file_size(path, ec);
  return !ec && size > 0;
}

void create_parent_directory(const std::string& path) {
  const fs::path p(path);
  // A bare file name has no parent, so nothing is created. create_directories throws on failure,
  // and every caller runs it inside a try block.
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
}

// Bounds are reals in the files we write, even when every row of a column is null or an older
// file stored them as integers.
void make_bound_columns_real(RecordTable& table) {
  for (const char* name : {"max_angle_min_deg", "min_angle_max_deg"}) {
    // Only Null, Int and Bool columns are promoted. A missing column, or a Double or text column,
    // is left as it is.
    if (Column* c = table.column(name); c && (c->kind() == ValueKind::Null || c->kind() == ValueKind::Int ||
                                               c->kind() == ValueKind::Bool))
      c->promote_to(ValueKind::Double);
  }
}

// Builds a record whose columns may be named twice, as Record::set does (the first place, the
// last value), without searching the columns at each one: a row per sail of a large wardrobe
// would otherwise cost the square of its size.
class RowBuilder {
 public:
  explicit RowBuilder(Record& row) : row_(row) {
    // The names already in the row are indexed so that each later set() finds a repeated name in
    // constant time.
    for (std::size_t i = 0; i < row_.size(); ++i) at_.emplace(row_.fields()[i].first, i);
  }
  void set(std::string name, Value v) {
    // emplace inserts only a new name, mapped to the index its field will take at the end. For a
    // name seen before it returns the stored index, and that field's value is overwritten in
    // place. Setting "has_jib" twice leaves one field at its first position holding the second
    // value.
    const auto [it, fresh] = at_.emplace(name, row_.size());
    if (fresh)
      row_.push_back(std::move(name), std::move(v));
    else
      (row_.begin() + static_cast<std::ptrdiff_t>(it->second))->second = std::move(v);
  }

 private:
  Record& row_;
  std::unordered_map<std::string, std::size_t> at_;
};

// Returned whenever the history cannot be used, so callers still get the four documented columns.
RecordTable empty_history_table() {
  RecordTable t;
  t.add_column(Column("start_time", ValueKind::Timestamp));
  t.add_column(Column("sails", ValueKind::Text));
  t.add_column(Column("max_angle_min_deg", ValueKind::Double));
  t.add_column(Column("min_angle_max_deg", ValueKind::Double));
  return t;
}

}  // namespace

SailConfigurationManagerImpl::SailConfigurationManagerImpl(std::shared_ptr<SailInventoryInterface> inventory,
                                                           const PathManagerInterface& paths, Clock clock)
    : inventory_(std::move(inventory)),
      clock_(clock ? std::move(clock) : Clock(now_local)),
      state_file_(paths.get_sail_state_json_file_path()),
      history_file_(paths.get_sail_state_file_path()),
      maneuver_file_(paths.get_maneuver_data_file_path()) {
  // The history row written below reads sail names through inventory_, so a null inventory must be
  // refused before that.
  if (!inventory_) throw std::invalid_argument("SailConfigurationManagerImpl needs a sail inventory");
  load_state();
  save_maneuver_times_ = false;
  // Appends a history row for the loaded configuration, stamped with the clock's current time. If
  // the loaded state was mid-maneuver, the row is labelled maneuver.
  save_active_sails_to_parquet(clock_());
}

// ---------------------------------------------------------------------------------------------
// Configuration

SailConfigurationTuple SailConfigurationManagerImpl::configuration_of(const std::set<std::string>& active_ids) const {
  struct Entry {
    std::string name, id;
    std::optional<double> min, max;
  };
  std::vector<Entry> sails;
  for (const std::string& id : active_ids) {
    // Ids the inventory no longer knows are dropped, so a set holding only unknown ids yields
    // none.
    const SailInterface* sail = inventory_->get_sail(id);
    if (sail == nullptr) continue;
    sails.push_back({sail->name(), sail->id(), angle_of(*sail, "angle_min_deg"), angle_of(*sail, "angle_max_deg")});
  }
  if (sails.empty()) return {kNone, kNone, std::nullopt, std::nullopt};
  // Byte order of UTF-8 is code-point order: capitals first, no locale.
  std::stable_sort(sails.begin(), sails.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  SailConfigurationTuple t;
  for (std::size_t i = 0; i < sails.size(); ++i) {
    if (i > 0) {
      t.names += '+';
      t.ids += '+';
    }
    t.names += sails[i].name;
    t.ids += sails[i].id;
    // The bounds are the tightest among the sails that have them. Minimums 30 and 40 with maximums
    // 150 and none give max_angle_min_deg 40 and min_angle_max_deg 150. Sails with no limits leave
    // both bounds null.
    if (sails[i].min) t.max_angle_min_deg = t.max_angle_min_deg ? std::max(*t.max_angle_min_deg, *sails[i].min) : *sails[i].min;
    if (sails[i].max) t.min_angle_max_deg = t.min_angle_max_deg ? std::min(*t.min_angle_max_deg, *sails[i].max) : *sails[i].max;
  }
  return t;
}

SailConfigurationTuple SailConfigurationManagerImpl::get_configuration_tuple() const {
  // The set may be in flux during a maneuver, so the tuple is the fixed label with no bounds.
  if (in_maneuver_mode()) return {kManeuver, kManeuver, std::nullopt, std::nullopt};
  return configuration_of(active_sail_ids());
}

std::string SailConfigurationManagerImpl::get_active_configuration() const { return get_configuration_tuple().names; }

std::set<std::string> SailConfigurationManagerImpl::active_sail_ids() const {
  // A copy is returned so that callers on other threads iterate without holding the lock.
  std::lock_guard lock(state_mutex_);
  return active_sail_ids_;
}

std::map<std::string, Timestamp> SailConfigurationManagerImpl::start_times() const {
  std::lock_guard lock(state_mutex_);
  return start_times_;
}

std::vector<SailInterface*> SailConfigurationManagerImpl::get_active_sails() const {
  std::vector<SailInterface*> out;
  for (const std::string& id : active_sail_ids())
    if (SailInterface* s = inventory_->get_sail(id)) out.push_back(s);
  return out;
}

Record SailConfigurationManagerImpl::get_current_sail_data() const {
  const std::set<std::string> active = active_sail_ids();
  Record r;
  // The count includes ids unknown to the inventory, while the area and the per-type counts
  // include only known sails.
  r.set("active_sail_count", static_cast<std::int64_t>(active.size()));
  r.set("has_active_sails", !active.empty());
  r.set("in_maneuver_mode", in_maneuver_mode());
  double area = 0.0;
  for (const std::string& id : active)
    if (const SailInterface* s = inventory_->get_sail(id)) area += s->area();
  r.set("total_sail_area", area);

  const std::vector<SailInterface*> all = inventory_->get_all_sails();
  std::map<std::string, std::int64_t> per_type;
  for (const SailInterface* s : all)
    if (active.count(s->id())) ++per_type[s->sail_type()];
  std::set<std::string> types_seen;
  RowBuilder row(r);
  // Keys follow inventory order. A type's count and has_ keys are written once, at its first sail,
  // and a type with no active sail gets 0 and false.
  for (const SailInterface* s : all) {
    // Two names with the same safe form share one key: it stays at the first sail's position and
    // holds the later sail's flag.
    row.set("sail_" + sail_safe_name(s->name()) + "_active", active.count(s->id()) > 0);
    if (types_seen.insert(s->sail_type()).second) {
      const std::int64_t n = per_type.count(s->sail_type()) ? per_type[s->sail_type()] : 0;
      row.set("active_" + s->sail_type() + "_count", n);
      row.set("has_" + s->sail_type(), n > 0);
    }
  }
  row.set("sail_configuration", get_active_configuration());
  return r;
}

// ---------------------------------------------------------------------------------------------
// Maneuvers and sail changes

bool SailConfigurationManagerImpl::account_usage(const std::string& id, Timestamp now) {
  // For an unknown sail the inventory is checked first and its start entry is kept.
  SailInterface* sail = inventory_->get_sail(id);
  if (sail == nullptr) return false;
  std::optional<Timestamp> started;
  {
    std::lock_guard lock(state_mutex_);
    auto it = start_times_.find(id);
    if (it == start_times_.end()) return false;
    started = it->second;
    // The entry is erased under the lock before usage is added, so a second call for the same sail
    // adds nothing.
    start_times_.erase(it);
  }
  // A sail raised at 10:00:00 and taken down at 10:15:30 adds 930 seconds.
  sail->set_usage_seconds(sail->usage_seconds() + seconds_between(*started, now));
  return true;
}

bool SailConfigurationManagerImpl::start_maneuver() {
  if (in_maneuver_mode()) return false;
  // The start time and initial set are recorded before the flag is published, so the maneuver row
  // compares against the set as it was at the start.
  maneuver_start_time_ = clock_();
  initial_sail_config_ = active_sail_ids();
  in_maneuver_mode_.store(true, std::memory_order_release);
  save_state();
  return true;
}

bool SailConfigurationManagerImpl::end_maneuver() {
  if (!in_maneuver_mode()) return false;
  const Timestamp end = clock_();
  const std::set<std::string> final_set = active_sail_ids();
  if (save_maneuver_times_) {
    // maneuver_start_time_ is not kept in the state file. After a restart mid-maneuver it is
    // empty, so that maneuver is not recorded.
    if (!maneuver_start_time_)
      console::print("Skipping maneuver data save: maneuver_start_time is NaT");
    else
      save_maneuver_data(*maneuver_start_time_, end, initial_sail_config_, final_set);
  }
  // The flag is cleared before the state save and the history row, so both show the new sails
  // rather than maneuver.
  in_maneuver_mode_.store(false, std::memory_order_release);
  save_state();
  maneuver_start_time_.reset();
  initial_sail_config_.clear();
  // The new configuration's history row is stamped with the maneuver's end time.
  save_active_sails_to_parquet(end);
  return true;
}

bool SailConfigurationManagerImpl::toggle_sail(const std::string& id) {
  if (!in_maneuver_mode()) {
    console::print("Cannot change sails outside of maneuver mode");
    return false;
  }
  if (inventory_->get_sail(id) == nullptr) {
    console::print("Unknown sail: " + id);
    return false;
  }
  const Timestamp now = clock_();
  bool was_active = false;
  {
    std::lock_guard lock(state_mutex_);
    // A sail in the set is taken down. Otherwise it is raised with now as its start time.
    was_active = active_sail_ids_.erase(id) > 0;
    if (!was_active) {
      active_sail_ids_.insert(id);
      start_times_[id] = now;
    }
  }
  // The inventory is rewritten only when usage was actually added.
  if (was_active && account_usage(id, now)) inventory_->save_inventory();
  save_state();
  return true;
}

bool SailConfigurationManagerImpl::set_active_sails(const std::vector<std::string>& ids) {
  if (!in_maneuver_mode()) {
    console::print("Cannot change sails outside of maneuver mode");
    return false;
  }
  const Timestamp now = clock_();
  const std::set<std::string> wanted(ids.begin(), ids.end());
  const std::set<std::string> current = active_sail_ids();
  // One save for all the sails taken down: each writes the whole inventory.
  bool counted = false;
  for (const std::string& id : current)
    if (!wanted.count(id)) counted = account_usage(id, now) || counted;  // unknown ids keep their entry
  if (counted) inventory_->save_inventory();
  {
    std::lock_guard lock(state_mutex_);
    for (const std::string& id : wanted)
      if (!current.count(id) && inventory_->get_sail(id) != nullptr) start_times_[id] = now;
    active_sail_ids_ = wanted;
  }
  save_state();
  return true;
}

// ---------------------------------------------------------------------------------------------
// sail_state.json

bool SailConfigurationManagerImpl::save_state() {
  // The snapshot is built under the lock and written after it is released, so readers on other
  // threads never wait on the disk.
  Json state = Json::object();
  {
    std::lock_guard lock(state_mutex_);
    state["active_sail_ids"] = Json::array();
    for (const auto& id : active_sail_ids_) state["active_sail_ids"].push_back(id);
    state["start_times"] = Json::object();
    for (const auto& [id, t] : start_times_) state["start_times"][id] = format_iso(t);
  }
  state["in_maneuver_mode"] = in_maneuver_mode();
  try {
    create_parent_directory(state_file_);
    // The unreadable file is copied aside once, before its first overwrite. If the copy throws,
    // the flag stays set and the write is skipped.
    if (state_file_unreadable_) {
      keep_copy_of_unreadable_file(state_file_);
      state_file_unreadable_ = false;
    }
    write_json_file(state_file_, state);
    return true;
  } catch (const std::exception& e) {
    console::print(std::string("Error saving sail state: ") + e.what());
    return false;
  }
}

bool SailConfigurationManagerImpl::load_state() {
  std::error_code ec;
  // A missing file, or one whose existence cannot be checked, is not an error: the state stays as
  // constructed.
  if (!fs::exists(state_file_, ec)) return true;
  // Each key is optional and a missing one leaves its part unchanged. A malformed part throws:
  // parts already applied stay, later ones are not read, and the file is flagged so the next save
  // keeps a copy.
  try {
    const Json state = read_json_file(state_file_);
    if (!state.is_object()) throw std::runtime_error(std::string("the sail state is not a JSON object but ") + state.type_name());
    if (auto it = state.find("active_sail_ids"); it != state.end()) {
      if (!it->is_array()) throw std::runtime_error("'active_sail_ids' must be an array");
      std::set<std::string> ids;
      for (const Json& id : *it) {
        if (!id.is_string()) throw std::runtime_error("'active_sail_ids' must hold strings, not " + dump_json(id, true, -1));
        ids.insert(id.get<std::string>());
      }
      std::lock_guard lock(state_mutex_);
      active_sail_ids_ = std::move(ids);
    }
    if (auto it = state.find("start_times"); it != state.end()) {
      if (!it->is_object()) throw std::runtime_error("'start_times' must be an object");
      std::map<std::string, Timestamp> times;
      for (const auto& [id, text] : it->items()) {
        // A value that is not a string, or that does not parse as ISO 8601, fails the whole load.
        const std::optional<Timestamp> t = text.is_string() ? parse_iso8601(text.get<std::string>()) : std::nullopt;
        if (!t) throw std::runtime_error("Invalid isoformat string: " + dump_json(text, true, -1));
        times[id] = *t;
      }
      std::lock_guard lock(state_mutex_);
      start_times_ = std::move(times);
    }
    if (auto it = state.find("in_maneuver_mode"); it != state.end()) {
      if (!it->is_boolean()) throw std::runtime_error("'in_maneuver_mode' must be true or false");
      in_maneuver_mode_.store(it->get<bool>(), std::memory_order_release);
    }
    return true;
  } catch (const std::exception& e) {
    state_file_unreadable_ = true;
    console::print(std::string("Error loading sail state: ") + e.what());
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Sail-state history

bool SailConfigurationManagerImpl::save_active_sails_to_parquet(Timestamp start_time) {
  try {
    SailConfigurationTuple t = get_configuration_tuple();
    // The history stores no_sails where the tuple says none.
    if (t.names == kNone) t.names = kNoSails;
    if (t.ids == kNone) t.ids = kNoSails;
    Record row;
    row.push_back("start_time", start_time);
    row.push_back("sails", t.names);
    row.push_back("sails_ids", t.ids);
    // A missing bound becomes a null value.
    row.push_back("max_angle_min_deg", t.max_angle_min_deg ? Value(*t.max_angle_min_deg) : Value());
    row.push_back("min_angle_max_deg", t.min_angle_max_deg ? Value(*t.min_angle_max_deg) : Value());
    RecordTable table = RecordTable::from_record(row);

    std::optional<RecordTable> existing;
    if (file_has_content(history_file_)) {
      std::string error;
      existing = read_parquet(history_file_, &error);
      if (!existing) {
        console::print("Error reading existing sail state data: " + error);
      } else if (!existing->has_column("start_time") || !existing->has_column("sails")) {
        existing.reset();
      }
    }
    if (existing) {
      existing->append(table);
      table = std::move(*existing);
    } else {
      console::print("Creating a new parquet file.");
      // A file that is there but could not be used is kept aside, never silently replaced.
      if (file_has_content(history_file_)) keep_copy_of_unreadable_file(history_file_);
    }
    // Done after the append so that old and new rows end up as Double together.
    make_bound_columns_real(table);
    create_parent_directory(history_file_);
    std::string error;
    if (!write_parquet(table, history_file_, &error)) throw std::runtime_error(error);
    // existing is empty here only when a new file was started.
    if (!existing) console::print("Created new parquet file: " + history_file_);
    return true;
  } catch (const std::exception& e) {
    console::print(std::string("Error saving active sails to parquet: ") + e.what());
    return false;
  }
}

RecordTable SailConfigurationManagerImpl::load_sail_state_from_parquet() const {
  if (!file_has_content(history_file_)) {
    console::print("Parquet file does not exist or is empty: " + history_file_);
    return empty_history_table();
  }
  std::string error;
  std::optional<RecordTable> table = read_parquet(history_file_, &error);
  if (!table) {
    console::print("Error reading sail state data from parquet: " + error);
    return empty_history_table();
  }
  if (!table->has_column("start_time") || !table->has_column("sails")) {
    console::print("Parquet file does not have the expected columns.");
    return empty_history_table();
  }
  // The returned table always carries both bound columns, even from a file that lacks them.
  table->ensure_column("max_angle_min_deg");
  table->ensure_column("min_angle_max_deg");
  make_bound_columns_real(*table);
  return std::move(*table);
}

// ---------------------------------------------------------------------------------------------
// Maneuver data

bool SailConfigurationManagerImpl::save_maneuver_data(Timestamp start, Timestamp end,
                                                      const std::set<std::string>& initial,
                                                      const std::set<std::string>& final_set) {
  try {
    Record row;
    row.push_back("maneuver_start_time", start);
    row.push_back("maneuver_end_time", end);
    row.push_back("maneuver_duration_seconds", seconds_between(start, end));
    // Two sails of one safe name share the pair: the first one's position, the later one's values.
    RowBuilder pairs(row);
    // Every inventory sail gets a pair, both false when it did not change. Jib taken down and
    // Genoa raised give remove_ true for Jib and install_ true for Genoa.
    for (const SailInterface* s : inventory_->get_all_sails()) {
      const std::string safe = sail_safe_name(s->name());
      const bool was = initial.count(s->id()) > 0, is = final_set.count(s->id()) > 0;
      pairs.set("remove_" + safe, was && !is);
      pairs.set("install_" + safe, is && !was);
    }
    RecordTable table = RecordTable::from_record(row);

    std::error_code ec;
    // A file that exists but cannot be read is reported and, if not empty, copied aside. It is
    // then replaced by a file holding only this row.
    if (fs::exists(maneuver_file_, ec)) {
      std::string error;
      std::optional<RecordTable> existing = read_parquet(maneuver_file_, &error);
      if (existing) {
        existing->append(table);
        table = std::move(*existing);
      } else {
        console::print("Error reading existing maneuver data: " + error);
        if (file_has_content(maneuver_file_)) keep_copy_of_unreadable_file(maneuver_file_);
      }
    }
    create_parent_directory(maneuver_file_);
    std::string error;
    if (!write_parquet(table, maneuver_file_, &error)) throw std::runtime_error(error);
    return true;
  } catch (const std::exception& e) {
    console::print(std::string("Error saving maneuver data: ") + e.what());
    return false;
  }
}

}  // namespace skv
