#include "ui/charts/chart_theme.h"

namespace skv::charts {

const ChartTheme& default_chart_theme() {
  static const ChartTheme theme;
  return theme;
}

}  // namespace skv::charts
