// Decoder throughput on a mixed stream of the fourteen sentence types, in the proportions a
// racing yacht's instrument bus sends them (wind and speed often, position and current rarely).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "acquisition/nmea1083_parser_impl.h"

namespace {

// Repeats each sentence by its weight, in groups rather than interleaved: 45 lines in all, which a
// benchmark loop walks in order and then wraps.
std::vector<std::string> mixed_corpus() {
  const std::vector<std::pair<std::string, int>> weighted{
      {"$IIVHW,245.1,T,243.2,M,6.45,N,11.95,K*55", 4},
      {"$IIVWT,045.0,L,12.5,N,6.4,M,23.1,K*6A", 4},
      {"$IIVWR,030.5,R,15.2,N,7.8,M,28.2,K*6F", 4},
      {"$WIMWD,270.5,T,268.0,M,15.2,N,7.8,M*5C", 2},
      {"$IIMWV,312.0,T,12.4,N,A*2B", 4},
      {"$IIMWV,034.5,R,15.9,N,A*3C", 4},
      {"$IICUR,A,1,1,0,200.0,T,1.5,0,0,T,N*3F", 1},
      {"$IIRSA,-3.5,A,,V*4C", 4},
      {"$HCHDG,98.3,0.0,E,12.6,W*57", 4},
      {"$GPRMC,123519.00,A,4807.038,N,01131.000,E,7.4,084.4,230394,003.1,W,A*6A", 2},
      {"$GPGLL,4916.4512,N,12311.1234,W,225444.00,A,A*5C", 2},
      {"$TIROT,-12.3,A*0F", 2},
      {"$IIVBW,6.12,0.21,A,6.33,0.11,A*4B", 2},
      {"$IIVDR,10.5,T,12.0,M,0.8,N*3A", 1},
      {"$IIXDR,A,-4.2,D,ROLL,A,1.5,D,PITCH,C,18.2,C,AIR*00", 4},
      {"$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*74", 1},  // not decoded
  };
  std::vector<std::string> out;
  for (const auto& [line, weight] : weighted)
    for (int i = 0; i < weight; ++i) out.push_back(line);
  return out;
}

void BM_ParseLine(benchmark::State& state) {
  const auto corpus = mixed_corpus();
  skv::NMEA1083ParserImpl parser;
  std::size_t i = 0;
  // Each iteration handles one line, and the index wraps at the corpus end. One item is counted
  // per call, so the reported rate is sentences per second, including the GPGSV lines the decoder
  // does not decode.
  for (auto _ : state) {
    auto r = parser.parse_line(corpus[i]);
    // DoNotOptimize keeps the result alive so the call is not optimised away.
    benchmark::DoNotOptimize(r);
    if (++i == corpus.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ParseLine);

void BM_ProcessData(benchmark::State& state) {
  const auto corpus = mixed_corpus();
  skv::NMEA1083ParserImpl parser;
  std::size_t i = 0;
  for (auto _ : state) {
    // Same corpus and the same cycling as BM_ParseLine, but through process_data instead of
    // parse_line.
    auto t = parser.process_data(corpus[i]);
    benchmark::DoNotOptimize(t);
    if (++i == corpus.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ProcessData);

// Messages stamped by a replay tool: the ISO prefix is read instead of the clock.
void BM_ParseLineWithIsoPrefix(benchmark::State& state) {
  auto corpus = mixed_corpus();
  // The prefix is added once, before timing, so only its handling inside parse_line is measured.
  for (auto& s : corpus) s = "2025-09-15T18:41:43.123456 - " + s;
  skv::NMEA1083ParserImpl parser;
  std::size_t i = 0;
  for (auto _ : state) {
    auto r = parser.parse_line(corpus[i]);
    benchmark::DoNotOptimize(r);
    if (++i == corpus.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ParseLineWithIsoPrefix);

}  // namespace
