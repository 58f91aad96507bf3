/*
 * Builds the start-up splash from a logo pixmap and keeps a progress bar in a container widget
 * that never appears on screen; each paint of the splash renders that container over the bottom of
 * the image. set_progress stores the value, moves the bar, optionally replaces the message and
 * repaints at once, so progress shows even while start-up work keeps the event loop busy.
 */
#include "ui/splash_screen.h"

#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "core/program_dir.h"

namespace skv::ui {
namespace {

QPixmap load_logo(const QString& path) {
  QPixmap pix(path);
  if (pix.isNull()) {
    // No image: a plain dark card so the progress bar still has somewhere to live.
    QPixmap blank(600, 200);
    blank.fill(QColor("#1a1a1a"));
    return blank;
  }
  // A larger logo is shrunk to fit 600 by 400 with its proportions kept: 1200 by 600 becomes 600
  // by 300.
  if (pix.width() > 600 || pix.height() > 400)
    pix = pix.scaled(600, 400, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return pix;
}

}  // namespace

QString default_logo_path() { return QString::fromStdString(skv::program_dir()) + "/data/logo.png"; }

SplashScreenImpl::SplashScreenImpl(const QString& logo_path) : QSplashScreen(load_logo(logo_path)) {
  container_ = std::make_unique<QWidget>();
  container_->setAttribute(Qt::WA_DontShowOnScreen);
  auto* layout = new QVBoxLayout(container_.get());
  layout->setContentsMargins(20, 20, 20, 5);
  layout->addStretch();
  bar_ = new QProgressBar(container_.get());
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setTextVisible(true);
  bar_->setAlignment(Qt::AlignCenter);
  bar_->setStyleSheet(
      "QProgressBar { border: 2px solid grey; border-radius: 5px; background-color: #f0f0f0; text-align: center; }"
      "QProgressBar::chunk { background-color: #4CAF50; width: 10px; margin: 0.5px; }");
  layout->addWidget(bar_);
  // The container spans the splash's width and is the bar's height plus the 25 px of top and
  // bottom margins; activating the layout now gives the bar its geometry before the first paint
  // reads it.
  container_->resize(pixmap().width(), bar_->sizeHint().height() + 25);
  container_->layout()->activate();

  setStyleSheet("color: white; font-weight: bold; font-size: 14px;");
  QFont f = font();
  f.setBold(true);
  f.setPixelSize(14);
  setFont(f);
}

SplashScreenImpl::~SplashScreenImpl() = default;

void SplashScreenImpl::set_progress(int value, const QString& message) {
  progress_ = value;
  bar_->setValue(value);
  if (!message.isEmpty()) showMessage(message, Qt::AlignTop | Qt::AlignHCenter, Qt::white);
  repaint();
}

void SplashScreenImpl::drawContents(QPainter* painter) {
  QSplashScreen::drawContents(painter);
  // The bar's bottom edge sits 5 px above the splash's bottom edge.
  const int bar_top = height() - bar_->height() - 5;
  // Shifting by the bar's own y inside the container puts the bar, not the container, at bar_top:
  // with a 200 px splash and a 20 px bar, bar_top is 175.
  container_->render(painter, QPoint(0, bar_top - bar_->y()), QRegion(), QWidget::DrawChildren);
}

}  // namespace skv::ui
