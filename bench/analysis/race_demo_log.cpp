// Writes a raw NMEA log of a lifelike race sailed by the model boat of the analysis tests, and the
// model boat's polar as a twa/tws text, to try the Race Analysis page without the boat:
//
//   race_demo_log OUT.txt POLAR.txt [HOURS]
//   skelvane-cli polar import-text POLAR.txt --sails default
//   skelvane-cli record --nmea 127.0.0.1:5000 --race demo --save-data &
//   skelvane-cli replay OUT.txt --to 127.0.0.1:5000
//
// The race: a windward-leeward course (beats with a tack every few minutes, runs with gybes)
// then a reach home, in a wind that shifts and gusts, the crew sailing a little over or under the
// polar by turns. One VHW, VWT, RMC and GLL sentence a second.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string>

#include <fmt/format.h>

#include "analysis/synthetic_race.h"
#include "performance/performance_sentences.h"
#include "polar/polar_text_exchange.h"

namespace {

using skv::test::RaceModel;

std::string clock(skv::Timestamp t) { return skv::format_clock(t); }

// ddmm.mmmm / dddmm.mmmm and the hemisphere letter.
std::string degrees_minutes(double v, int degree_digits, char positive, char negative) {
  const char side = v < 0 ? negative : positive;
  v = std::fabs(v);
  const int deg = static_cast<int>(v);
  const double min = (v - deg) * 60.0;
  return fmt::format("{:0{}d}{:07.4f},{}", deg, degree_digits, min, side);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: race_demo_log OUT.txt POLAR.txt [HOURS]\n";
    return 2;
  }
  const double hours = argc > 3 ? std::stod(argv[3]) : 3.0;
  const RaceModel m = skv::test::lifelike_race(skv::Timestamp{skv::now_local().us / 1'000'000 * 1'000'000}, hours);
  std::ofstream log(argv[1], std::ios::binary);
  log << "NMEA Log - Started at " << skv::format_datetime(m.start) << "\n";
  log << "---------------------------------------------------\n";
  constexpr double kRad = std::numbers::pi / 180.0;
  double lat = 47.62, lon = -3.45;
  std::size_t lines = 0;
  for (int s = 0; s <= static_cast<int>(m.duration_s); ++s) {
    const skv::test::ModelState st = skv::test::model_state(m, s);
    const skv::Timestamp t{m.start.us + s * 1'000'000LL};
    const std::string hms = clock(t);
    const std::string utc = hms.substr(0, 2) + hms.substr(3, 2) + hms.substr(6, 2);
    const std::string sentences[] = {
        fmt::format("IIVHW,{:.1f},T,,M,{:.2f},N,,K", st.heading, st.bsp),
        fmt::format("IIVWT,{:.1f},{},{:.1f},N,,M,,K", std::fabs(st.twa), st.twa < 0 ? 'L' : 'R', st.tws),
        fmt::format("GPRMC,{},A,{},{},{:.2f},{:.1f},,,,A", utc, degrees_minutes(lat, 2, 'N', 'S'),
                    degrees_minutes(lon, 3, 'E', 'W'), st.bsp, st.heading),
        fmt::format("GPGLL,{},{},{},A", degrees_minutes(lat, 2, 'N', 'S'), degrees_minutes(lon, 3, 'E', 'W'), utc),
    };
    for (const std::string& body : sentences) {
      log << hms << " - " << skv::performance::with_checksum(body) << "\n";
      ++lines;
    }
    lat += st.bsp / 3600.0 / 60.0 * std::cos(st.heading * kRad);
    lon += st.bsp / 3600.0 / 60.0 * std::sin(st.heading * kRad) / std::cos(lat * kRad);
  }
  log << "---------------------------------------------------\n";
  log << "NMEA Log - Ended at " << skv::format_datetime(skv::Timestamp{m.start.us + static_cast<std::int64_t>(m.duration_s * 1e6)}) << "\n";
  std::ofstream polar(argv[2], std::ios::binary);
  polar << skv::polar::format_polar_text(skv::test::model_polar_table("default"), "default");
  std::cout << lines << " sentences, " << m.maneuvers.size() << " maneuvers written\n";
  return log && polar ? 0 : 1;
}
