/*
 * Names the true wind sources and builds one fixed table of the state's numeric fields, giving
 * each a name, a member pointer and an averaging kind, so that a quantity can be looked up by name
 * or walked in turn.
 */
#include "performance/performance_state.h"

#include <array>

namespace skv::performance {

std::string_view tw_source_name(TwSource s) {
  switch (s) {
    case TwSource::Instrument:
      return "instrument";
    case TwSource::Computed:
      return "computed";
    // None, and any value outside the listed cases, falls through to "none".
    case TwSource::None:
      break;
  }
  return "none";
}

std::span<const QuantityField, kQuantityCount> quantity_fields() {
  using S = PerformanceState;
  using K = QuantityKind;
  // Built once on the first call and kept for the program. The entries follow the declaration
  // order of PerformanceState's fields, and brace initialisation refuses more than kQuantityCount
  // entries.
  static const std::array<QuantityField, kQuantityCount> fields{{
      {"awa", &S::awa, K::BowAngle},
      {"aws", &S::aws, K::Linear},
      {"boat_speed", &S::boat_speed, K::Linear},
      {"heading_true", &S::heading_true, K::Direction},
      {"heel", &S::heel, K::Linear},
      {"sog", &S::sog, K::Linear},
      {"cog", &S::cog, K::Direction},
      {"twa", &S::twa, K::BowAngle},
      {"tws", &S::tws, K::Linear},
      {"twd", &S::twd, K::Direction},
      {"vmg", &S::vmg, K::Linear},
      {"target_speed", &S::target_speed, K::Linear},
      {"percent_target_speed", &S::percent_target_speed, K::Linear},
      {"target_twa", &S::target_twa, K::BowAngle},
      {"target_boat_speed", &S::target_boat_speed, K::Linear},
      {"target_vmg", &S::target_vmg, K::Linear},
      {"percent_target_vmg", &S::percent_target_vmg, K::Linear},
  }};
  return fields;
}

}  // namespace skv::performance
