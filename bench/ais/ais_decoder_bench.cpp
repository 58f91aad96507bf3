// Decoder throughput on one core: single-sentence position reports, and a realistic mix in
// which static data arrives as two-sentence type 5 messages. Counted per complete message.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ais/ais_parser_impl.h"
#include "ais/ais_payload_decoder.h"

namespace {

// Four single-sentence reports, which the position benchmarks cycle through in order.
const std::vector<std::string> kPositions = {
    "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C",
    "!AIVDM,1,1,,A,B52K>;h00Fc>jpUlNV@ikwpUoP06,0*4C",
    "!AIVDM,1,1,,A,B5NJ;PP005l4ot5Isbl03wsUkP06,0*76",
    "!AIVDM,1,1,,B,KC5E2b@U19PFdLbL,0*76",
};

// One group of ten messages, as a busy channel mixes them: seven position reports, one type 5 in
// two sentences, one type 24 part, one base station report.
const std::vector<std::string> kMix = {
    "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C",
    "!AIVDM,1,1,,A,B52K>;h00Fc>jpUlNV@ikwpUoP06,0*4C",
    "!AIVDM,2,1,1,A,55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8,0*1C",
    "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C",
    "!AIVDM,2,2,1,A,88888888880,2*25",
    "!AIVDM,1,1,,A,B5NJ;PP005l4ot5Isbl03wsUkP06,0*76",
    "!AIVDM,1,1,,B,C5N3SRgPEnJGEBT>NhWAwwo862PaLELTBJ:V00000000S0D:R220,0*0B",
    "!AIVDM,1,1,,A,H42O55i18tMET00000000000000,2*6D",
    "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C",
    "!AIVDM,1,1,,A,403OviQuMGCqWrRO9>E6fE700@GO,0*4D",
    "!AIVDM,1,1,,B,KC5E2b@U19PFdLbL,0*76",
};
// Eleven sentences but ten messages, because the type 5 spans two sentences, so items per second
// are messages.
constexpr int kMixMessages = 10;

void BM_ParseLine_PositionReports(benchmark::State& state) {
  skv::AISParserImpl parser;
  std::size_t i = 0;
  for (auto _ : state) {
    // i keeps counting across iterations, and the modulo walks the four sentences in turn; the
    // parser is reused, so any state it keeps carries over.
    auto r = parser.parse_line(kPositions[i++ % kPositions.size()]);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ParseLine_PositionReports);

void BM_ProcessData_PositionReports(benchmark::State& state) {
  skv::AISParserImpl parser;
  std::size_t i = 0;
  for (auto _ : state) {
    // Same input and cycling as the benchmark above, but through process_data instead of
    // parse_line.
    auto t = parser.process_data(kPositions[i++ % kPositions.size()]);
    benchmark::DoNotOptimize(t);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ProcessData_PositionReports);

void BM_ProcessData_RealisticMix(benchmark::State& state) {
  skv::AISParserImpl parser;
  // Each iteration feeds the whole group to one parser kept across iterations. The type 5's first
  // part is always followed by its second in the same pass, with a position report between them.
  for (auto _ : state) {
    for (const auto& line : kMix) {
      auto t = parser.process_data(line);
      benchmark::DoNotOptimize(t);
    }
  }
  // Scaled by the message count, so a pass over eleven sentences counts as ten items.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kMixMessages);
}
BENCHMARK(BM_ProcessData_RealisticMix);

void BM_ParseLine_RealisticMix(benchmark::State& state) {
  skv::AISParserImpl parser;
  for (auto _ : state) {
    for (const auto& line : kMix) {
      auto r = parser.parse_line(line);
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kMixMessages);
}
BENCHMARK(BM_ParseLine_RealisticMix);

void BM_DecodePayload_PositionReport(benchmark::State& state) {
  const std::string payload = "177KQJ5000G?tO`K>RA1wUbN0TKH";
  for (auto _ : state) {
    // Measures the payload decoder alone, with no sentence fields or multi-part joining around it;
    // the same payload is decoded in every iteration.
    auto m = skv::ais::decode_ais_payload(payload, 0);
    benchmark::DoNotOptimize(m);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_DecodePayload_PositionReport);

}  // namespace
