#pragma once
// The default sources the Connection tab offers (and `skelvane-cli record` uses without --nmea /
// --ais), as config.json keeps them. A UDP default stays where it always was (udp.defaultHost /
// defaultPort, and the ...AIS pair), so older files, and older versions reading newer files,
// keep working. A TCP or serial default is kept whole in udp.defaultSource (NMEA) or
// udp.defaultSourceAIS, which wins over the UDP pair while present; saving a UDP default removes
// it again.
//
// Thread affinity: the path manager's (one thread at a time).

#include <string>

#include "config/path_manager_interface.h"

namespace skv {

// The NMEA default as a source text: udp.defaultSource when it holds a TCP or serial source,
// else "host:port" from the UDP defaults.
std::string default_source_text(const PathManagerInterface& path_manager);
// The AIS default: udp.defaultSourceAIS when it holds a TCP or serial source; else the AIS UDP
// pair when either of its keys is set; else the NMEA default (one source may serve both).
std::string default_source_text_ais(const PathManagerInterface& path_manager);

// Stores a TCP or serial source text (already checked by parse_source_address) as the default.
void set_default_stream_source(PathManagerInterface& path_manager, bool ais, const std::string& text);
// Removes the TCP or serial default, so the UDP pair applies again.
void clear_default_stream_source(PathManagerInterface& path_manager, bool ais);

}  // namespace skv
