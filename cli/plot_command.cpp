/*
 * Draws the polar figure for the `polar plot` command into an image file. run_polar_plot asks
 * polar_plot_figure for the figure, handing it a colour function built on charts::SailColorMap,
 * and fails early on an error or an empty series list. Only then does it start one offscreen
 * QGuiApplication, kept in function statics for the rest of the process. It passes
 * save_figure_image a pixel size and a painter callback that draws the figure.
 */
#include "cli/plot_command.h"

#include <QGuiApplication>

#include <cstdio>
#include <memory>

#include "cli/cli_output.h"
#include "ui/charts/image_export.h"
#include "ui/charts/polar_renderer.h"
#include "ui/charts/sail_color_map.h"

namespace skv::cli {
namespace {

constexpr const char* kCommand = "polar plot";

// Qt's own notices (a missing runtime folder and the like) are not the command's output.
void quiet_qt(QtMsgType type, const QMessageLogContext&, const QString& message) {
  // Only critical and fatal messages reach standard error; debug, info and warning messages are
  // dropped.
  if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Text layout needs a GUI application; the offscreen platform needs no display, whatever the
// environment names. Created once.
void ensure_gui_application() {
  if (QGuiApplication::instance()) return;
  qInstallMessageHandler(quiet_qt);
  // Set before the application is constructed, because the platform is chosen when QGuiApplication
  // starts; it replaces any value already in the environment.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // QGuiApplication keeps references to argc and argv, so they are static and outlive this call.
  static int argc = 1;
  static char name[] = "skelvane-cli";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace

int run_polar_plot(const GlobalArgs& g, const PolarPlotArgs& args) {
  polar::PolarFigure figure;
  std::string error;
  const SailColors colors = [](const std::vector<std::string>& configurations) {
    charts::SailColorMap map;
    map.sync(configurations);
    return map.colors();
  };
  if (!polar_plot_figure(g, args, colors, figure, error)) return fail(kCommand, error);
  if (figure.series.empty()) return fail(kCommand, "nothing to draw: " + figure.title);

  ensure_gui_application();
  const QString out = QString::fromStdString(args.out);
  QString why;
  const bool ok = charts::save_figure_image(
      out, charts::polar_figure_pixels(figure),
      [&figure](QPainter& p, const QRectF& target) { charts::draw_polar_figure(p, target, figure); },
      QString::fromStdString(figure.title), &why);
  if (!ok) return fail(kCommand, why.toStdString());
  write_line(stdout, "Polar plot written to " + args.out + " (" + std::to_string(figure.series.size()) + " lines)");
  return kExitOk;
}

}  // namespace skv::cli
