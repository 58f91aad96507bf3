/*
 * Adapts the generic JsonInventory to AIS records and places every access behind an optional
 * background load. ais_hooks tells the inventory how to convert, identify and find records in the
 * file, and how to wrap them on save. The constructor either loads at once or starts loader_.
 * Every operation except loaded() and file_path() first calls wait_loaded, which joins that
 * thread, so the records are read only after loading has ended.
 */
#include "ais/json_ais_inventory_impl.h"

#include "core/console.h"
#include "core/local_time.h"

namespace skv {
namespace {

JsonInventoryHooks<AISImpl> ais_hooks() {
  JsonInventoryHooks<AISImpl> h;
  h.from_json = [](Json& object) { return AISImpl::take_dict(object); };
  h.to_json = [](const AISImpl& r) { return r.to_dict(); };
  h.id_of = [](const AISImpl& r) { return r.id(); };
  // A bare array is the entry list itself; an object must carry ais_entries. Any other document is
  // reported on the console and yields null.
  h.entries_of = [](Json& document) -> Json* {
    if (document.is_array()) return &document;
    if (document.is_object()) {
      if (const auto it = document.find("ais_entries"); it != document.end()) return &*it;
    }
    console::print("Unknown format for AIS inventory file");
    return nullptr;
  };
  h.document_of = [](Json entries) {
    Json document = Json::object();
    // The file-level add_date is rewritten on every save, so it records the time of the last save.
    document["add_date"] = format_datetime(now_local());
    document["ais_entries"] = std::move(entries);
    return document;
  };
  h.on_load_error = [](const std::string& e) { console::print("Error loading AIS inventory: " + e); };
  h.on_save_error = [](const std::string& e) { console::print("Error saving AIS inventory: " + e); };
  return h;
}

}  // namespace

JsonAISInventoryImpl::JsonAISInventoryImpl(const PathManagerInterface& path_manager, Load load)
    : inventory_(path_manager.get_ais_inventory_file_path(), ais_hooks()) {
  if (load == Load::Now) {
    inventory_.load();
    loaded_.store(true, std::memory_order_release);
    return;
  }
  // The records are touched by nobody else until the thread is joined (wait_loaded).
  loader_ = std::thread([this] {
    inventory_.load();
    loaded_.store(true, std::memory_order_release);
  });
}

JsonAISInventoryImpl::~JsonAISInventoryImpl() { wait_loaded(); }

void JsonAISInventoryImpl::wait_loaded() const {
  if (loader_.joinable()) loader_.join();
}

std::string JsonAISInventoryImpl::add_ais(std::unique_ptr<AISInterface> ais) {
  wait_loaded();
  std::unique_ptr<AISImpl> record;
  // A record that is already an AISImpl is adopted without a copy; release comes before reset so
  // that only record owns it. Any other implementation is rebuilt through to_dict and from_dict.
  if (auto* own = dynamic_cast<AISImpl*>(ais.get())) {
    ais.release();
    record.reset(own);
  } else {
    record = AISImpl::from_dict(ais->to_dict());
  }
  // This overwrites any add_date the record already carried.
  record->metadata()["add_date"] = format_datetime(now_local());
  const std::string id = record->id();
  inventory_.put(std::move(record));
  // Every add and every successful remove rewrites the whole file at once.
  inventory_.save();
  return id;
}

bool JsonAISInventoryImpl::remove_ais(const std::string& id) {
  wait_loaded();
  if (!inventory_.remove(id)) return false;
  inventory_.save();
  return true;
}

AISInterface* JsonAISInventoryImpl::get_ais(const std::string& id) const {
  wait_loaded();
  return inventory_.get(id);
}

std::vector<AISInterface*> JsonAISInventoryImpl::get_all_ais() const {
  wait_loaded();
  const auto all = inventory_.all();
  return {all.begin(), all.end()};
}

AISInterface* JsonAISInventoryImpl::get_ais_by_mmsi(const Json& mmsi) const {
  wait_loaded();
  for (AISImpl* r : inventory_.all())
    if (r->mmsi() == mmsi) return r;
  return nullptr;
}

bool JsonAISInventoryImpl::save_inventory() {
  wait_loaded();
  return inventory_.save();
}

bool JsonAISInventoryImpl::load_inventory() {
  wait_loaded();
  return inventory_.load();
}

std::vector<std::string> JsonAISInventoryImpl::load_problems() const {
  wait_loaded();
  return inventory_.load_problems();
}

}  // namespace skv
