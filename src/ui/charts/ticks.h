#pragma once
// Tick positions and their labels.

#include <QString>

#include <vector>

namespace skv::charts {

struct Tick {
  double value = 0;
  QString label;
};

// Evenly spaced "round" values (steps of 1, 2, 2.5 or 5 times a power of ten) from at or below
// lo to at or above hi, at most max_count + 1 of them. lo == hi widens the range around it;
// non-finite bounds give the ticks of [0, 1].
std::vector<double> nice_ticks(double lo, double hi, int max_count = 6);

// The ticks labelled with as many decimals as the step needs ("4", "2.5"), then the suffix.
std::vector<Tick> numeric_ticks(double lo, double hi, int max_count = 6, const QString& suffix = {});

// A value written with as many decimals as the step needs.
QString format_tick(double value, double step);

}  // namespace skv::charts
