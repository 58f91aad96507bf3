#pragma once
// Start-up splash: the logo with a progress bar along its bottom edge. GUI thread only.

#include <QProgressBar>
#include <QSplashScreen>
#include <QString>
#include <QWidget>

#include <memory>

namespace skv::ui {

class SplashScreenImpl : public QSplashScreen {
  Q_OBJECT
 public:
  // A missing or unreadable logo leaves the splash without an image.
  explicit SplashScreenImpl(const QString& logo_path);
  ~SplashScreenImpl() override;

  // value 0..100; an empty message leaves the shown text unchanged. Repaints at once.
  void set_progress(int value, const QString& message = {});
  int progress() const { return progress_; }
  QString current_message() const { return message(); }
  QProgressBar* progress_bar() const { return bar_; }

 protected:
  void drawContents(QPainter* painter) override;

 private:
  std::unique_ptr<QWidget> container_;  // never shown: rendered into the splash when painting
  QProgressBar* bar_ = nullptr;
  int progress_ = 0;
};

// The default logo: data/logo.png in the program directory.
QString default_logo_path();

}  // namespace skv::ui
