#include "ais/ais_impl.h"

#include <stdexcept>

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

}  // namespace

std::unique_ptr<AISImpl> AISImpl::from_dict(const Json& object) {
  if (!object.is_object()) throw std::runtime_error("AIS entry is not an object: " + dump_json(object, true, -1));
  const Json& id = required(object, "id");
  const Json& mmsi = required(object, "mmsi");
  const Json& name = required(object, "vessel_name");
  auto record = std::make_unique<AISImpl>(mmsi, as_text(name), id.is_null() ? std::string() : as_text(id));
  if (const auto it = object.find("metadata"); it != object.end() && !it->is_null()) {
    if (!it->is_object()) throw std::runtime_error("AIS entry metadata is not an object: " + dump_json(*it, true, -1));
    record->metadata_ = *it;
  }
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
