#include "ais/ais_impl.h"

#include <stdexcept>
#include <utility>

#include "core/uuid.h"

namespace skv {

std::string mmsi_text(const Json& mmsi) { return mmsi.is_string() ? mmsi.get<std::string>() : dump_json(mmsi, true, -1); }

AISImpl::AISImpl(Json mmsi, std::string vessel_name, std::string id)
    : id_(id.empty() ? uuid4() : std::move(id)), mmsi_(std::move(mmsi)), vessel_name_(std::move(vessel_name)) {}

namespace {

const Json& required(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) throw std::runtime_error(std::string("AIS entry without '") + key + "': " + dump_json(object, true, -1));
  return *it;
}

// Ids and names are texts; a file edited by hand may hold a number there, which is kept as its text.
std::string as_text(const Json& v) { return v.is_string() ? v.get<std::string>() : dump_json(v, true, -1); }

// Checks the whole object before anything is taken out of it: true when it has metadata.
bool check_entry(const Json& object) {
  if (!object.is_object()) throw std::runtime_error("AIS entry is not an object: " + dump_json(object, true, -1));
  for (const char* key : {"id", "mmsi", "vessel_name"}) required(object, key);
  const auto it = object.find("metadata");
  if (it == object.end() || it->is_null()) return false;
  if (!it->is_object()) throw std::runtime_error("AIS entry metadata is not an object: " + dump_json(*it, true, -1));
  return true;
}

// A text taken out of the object, or the text of another value.
std::string take_text(Json& v) { return v.is_string() ? std::move(v.get_ref<std::string&>()) : as_text(v); }

}  // namespace

std::unique_ptr<AISImpl> AISImpl::from_dict(const Json& object) {
  Json own = object;
  return take_dict(own);
}

std::unique_ptr<AISImpl> AISImpl::take_dict(Json& object) {
  const bool with_metadata = check_entry(object);
  Json& id = object.at("id");
  auto record = std::make_unique<AISImpl>(std::move(object.at("mmsi")), take_text(object.at("vessel_name")),
                                          id.is_null() ? std::string() : take_text(id));
  if (with_metadata) record->metadata_ = std::move(object.at("metadata"));
  return record;
}

Json AISImpl::to_dict() const {
  Json j = Json::object();
  j["id"] = id_;
  j["mmsi"] = mmsi_;
  j["vessel_name"] = vessel_name_;
  j["metadata"] = metadata_;
  return j;
}

}  // namespace skv
