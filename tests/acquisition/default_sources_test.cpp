/*
 * Tests how the default source texts are read from the config and written back to it. With no
 * stream source set, the text is the UDP host:port pair. A stream source (tcp or serial) is stored
 * beside that pair and replaces it in the text, and AIS uses the NMEA source until it has its own.
 * The values persist for a second PathManagerImpl on the same file, and hand-edited values that
 * are no stream source are ignored.
 */
#include "acquisition/default_sources.h"

#include <gtest/gtest.h>

#include "config/path_manager_impl.h"
#include "test_support.h"

namespace skv {
namespace {

TEST(DefaultSources, StreamSourcesAreKeptBesideTheUdpPairWhichOlderFilesKeep) {
  test::TempDir root;
  const std::string config = test::make_config(root, R"({"udp": {"defaultHost": "10.0.0.5", "defaultPort": 2000}})");
  PathManagerImpl pm(config);
  EXPECT_EQ(default_source_text(pm), "10.0.0.5:2000");
  EXPECT_EQ(default_source_text_ais(pm), "10.0.0.5:2000");  // AIS falls back to NMEA

  set_default_stream_source(pm, false, "tcp://192.168.1.1:10110");
  EXPECT_EQ(default_source_text(pm), "tcp://192.168.1.1:10110");
  EXPECT_EQ(default_source_text_ais(pm), "tcp://192.168.1.1:10110");  // one multiplexer for both
  // Setting a stream source leaves the stored UDP pair untouched, so clearing it later brings the
  // pair back.
  EXPECT_EQ(pm.get_udp_defaults(), std::make_pair(std::string("10.0.0.5"), std::int64_t{2000}));

  pm.set_udp_defaults_ais("0.0.0.0", "2001");
  EXPECT_EQ(default_source_text_ais(pm), "0.0.0.0:2001");
  set_default_stream_source(pm, true, "serial:/dev/ttyUSB1@38400");
  EXPECT_EQ(default_source_text_ais(pm), "serial:/dev/ttyUSB1@38400");

  // What another holder of the file reads.
  PathManagerImpl other(config);
  EXPECT_EQ(default_source_text(other), "tcp://192.168.1.1:10110");
  EXPECT_EQ(default_source_text_ais(other), "serial:/dev/ttyUSB1@38400");

  // Clears only the NMEA source: the defaultSource key goes, and the AIS source set at the serial
  // step stays.
  clear_default_stream_source(pm, false);
  EXPECT_EQ(default_source_text(pm), "10.0.0.5:2000");
  EXPECT_FALSE(pm.config().at("udp").contains("defaultSource"));
  EXPECT_EQ(default_source_text_ais(pm), "serial:/dev/ttyUSB1@38400");
}

TEST(DefaultSources, AHandEditedValueThatIsNoStreamSourceIsIgnored) {
  // The rejected values are free text, a plain host:port, a number and a tcp form with no port.
  for (const char* value : {R"("nonsense")", R"("127.0.0.1:5000")", "42", R"("tcp://nohost")"}) {
    SCOPED_TRACE(value);
    test::TempDir root;
    PathManagerImpl pm(test::make_config(root, std::string(R"({"udp": {"defaultSource": )") + value + "}}"));
    // Each rejected value falls back to the UDP pair, which this config, having neither
    // defaultHost nor defaultPort, reads as this text.
    EXPECT_EQ(default_source_text(pm), "255.255.255.255:1024");
  }
}

}  // namespace
}  // namespace skv
