#pragma once
// `skelvane-cli polar plot`: the polar diagram drawn by the Polar Manager tab's renderer into a
// PNG or SVG file, without a display. This is the only part of the command-line tools that links
// Qt (QtGui and QtSvg, offscreen platform); it lives in its own library so the rest stays Qt-free.

#include "cli/commands.h"

namespace skv::cli {

int run_polar_plot(const GlobalArgs& g, const PolarPlotArgs& args);

}  // namespace skv::cli
