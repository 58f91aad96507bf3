#pragma once
// The services of a data folder as the composition root builds them, for a tab under test.
// The set keeps every service alive on its own: the AppServices that built it may go.

#include <memory>
#include <string>

#include "services/app_services.h"
#include "services/service_set.h"

namespace skv::test {

inline ServiceSet folder_services(const std::string& config_path,
                                  AppServices::SailServices sails = AppServices::SailServices::Never,
                                  bool tab_services = false) {
  AppServices::Options options;
  options.sails = sails;
  options.tab_services = tab_services;
  return AppServices(config_path, options).services();
}

}  // namespace skv::test

namespace skv::test {

// A service the test owns (a fake on the stack), handed over without ownership.
template <typename T>
std::shared_ptr<T> unowned(T& object) {
  return std::shared_ptr<T>(&object, [](T*) {});
}

}  // namespace skv::test
