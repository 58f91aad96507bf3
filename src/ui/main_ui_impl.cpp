#include "ui/main_ui_impl.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "core/logging_setup.h"
#include "ui/message_box.h"

namespace skv::ui {
namespace {

constexpr const char* kTabWidgetStyle =
    "QTabWidget::pane { border: 1px solid #3d3d3d; background: #1a1a1a; border-radius: 8px; }"
    "QTabBar::tab { background: #2a2a2a; color: #e0e0e0; padding: 10px 18px; margin-right: 3px;"
    " border-top-left-radius: 6px; border-top-right-radius: 6px; font-weight: 500; }"
    "QTabBar::tab:selected { background: #3a3a3a; color: #00e5ff; font-weight: bold; }"
    "QTabBar::tab:hover:!selected { background: #333333; color: #ff9100; }";

struct PageInfo {
  const char* title;
  bool pack1, pack2, pack3;
};
// Tab order of the window; "Manage Races" is always last.
constexpr PageInfo kPages[] = {
    {"Navigation", false, true, true},     {"Polar Manager", true, true, true}, {"Sail Manager", true, true, true},
    {"Ballast Manager", false, false, true}, {"AIS Manager", false, true, true},  {"Connection", true, true, true},
    {"Parameters", true, true, true},      {"Manage Races", true, true, true},
};

}  // namespace

std::string normalise_pack_profile(const std::string& name) {
  std::string p = name;
  std::transform(p.begin(), p.end(), p.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (p == "pack1" || p == "pack2" || p == "pack3") return p;
  return "pack3";
}

std::vector<std::string> page_titles_for_profile(const std::string& profile) {
  const std::string p = normalise_pack_profile(profile);
  std::vector<std::string> titles;
  for (const auto& page : kPages) {
    const bool present = p == "pack1" ? page.pack1 : p == "pack2" ? page.pack2 : page.pack3;
    if (present) titles.emplace_back(page.title);
  }
  return titles;
}

MainUIImpl::MainUIImpl(const std::string& config_file_path, const std::optional<std::string>& pack)
    : config_file_path_(config_file_path), logger_(get_logger("ui.implementations.main_ui_impl")) {
  std::string profile;
  if (pack && !pack->empty()) {
    profile = *pack;
  } else if (const char* env = std::getenv("SKV_PACK"); env && *env) {
    profile = env;
  } else {
    profile = "pack3";
  }
  pack_profile_ = normalise_pack_profile(profile);

  path_manager_ = std::make_unique<PathManagerImpl>(config_file_path_);
  data_dir_ = path_manager_->get_data_dir();

  main_window_ = new QMainWindow();
  main_window_->setAttribute(Qt::WA_DeleteOnClose, false);
  main_window_->setWindowTitle("Skelvane");
  main_window_->setStyleSheet("background-color: black; color: white;");
  main_window_->setMinimumSize(800, 600);
  auto* central = new QWidget(main_window_);
  auto* layout = new QVBoxLayout(central);
  main_window_->setCentralWidget(central);

  tab_widget_ = new QTabWidget(central);
  tab_widget_->setStyleSheet(kTabWidgetStyle);
  status_bar_ = main_window_->statusBar();

  setup_ui();
  layout->addWidget(tab_widget_);
  load_config();
}

MainUIImpl::~MainUIImpl() { delete main_window_.data(); }

void MainUIImpl::setup_ui() {
  create_menus();
  setup_tab_widget();
  status_bar_->showMessage("Ready");
}

void MainUIImpl::create_menus() {
  QMenuBar* bar = main_window_->menuBar();
  QMenu* file = bar->addMenu("File");
  QAction* exit_action = file->addAction("Exit");
  connect(exit_action, &QAction::triggered, this, [this] { close(); });
  QMenu* help = bar->addMenu("Help");
  QAction* about = help->addAction("About");
  connect(about, &QAction::triggered, this, [this] { show_about(); });
}

void MainUIImpl::show_about() {
  show_box(main_window_, BoxKind::About, "About Skelvane",
           "Skelvane\n\nA performance analysis tool for sailing.\n\nVersion: 1.0.0");
}

void MainUIImpl::setup_tab_widget() {
  // Tabs join here, in the window's page order, as each one is built.
}

std::vector<std::string> MainUIImpl::page_titles() const {
  std::vector<std::string> titles;
  for (int i = 0; i < tab_widget_->count(); ++i) titles.push_back(tab_widget_->tabText(i).toStdString());
  return titles;
}

void MainUIImpl::show() {
  main_window_->adjustSize();
  QScreen* screen = main_window_->screen() ? main_window_->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    QRect frame = main_window_->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    main_window_->move(frame.topLeft());
  }
  main_window_->show();
}

void MainUIImpl::close() { main_window_->close(); }

void MainUIImpl::switch_to_tab(const std::string& tab_name) {
  const QString wanted = QString::fromStdString(tab_name);
  for (int i = 0; i < tab_widget_->count(); ++i) {
    if (tab_widget_->tabText(i) == wanted) {
      tab_widget_->setCurrentIndex(i);
      return;
    }
  }
  show_warning(main_window_, "Tab Not Found", QString("Tab '%1' not found.").arg(wanted));
}

Json MainUIImpl::get_config() const {
  Json cfg = Json::object();
  cfg["data_dir"] = data_dir_;
  for (const char* key : {"polar_manager_ui", "sail_manager_ui", "ais_manager_ui", "boat_data_ui", "connection_ui",
                          "parameters_ui"}) {
    cfg[key] = Json::object();
  }
  return cfg;
}

void MainUIImpl::set_config(const Json& config) {
  if (!config.is_object()) return;
  if (auto it = config.find("data_dir"); it != config.end()) {
    const std::string wanted = it->is_string() ? it->get<std::string>() : it->dump();
    if (wanted != data_dir_) {
      try {
        path_manager_->update_and_save([&](Json& j) {
          if (!j.contains("paths") || !j["paths"].is_object()) j["paths"] = Json::object();
          j["paths"]["data"] = wanted;
        });
        auto fresh = std::make_unique<PathManagerImpl>(config_file_path_);
        data_dir_ = fresh->get_data_dir();
        path_manager_ = std::move(fresh);
      } catch (const std::exception& e) {
        show_warning(main_window_, "Configuration Update Error",
                     QString("Failed to update configuration: ") + QString::fromUtf8(e.what()));
      }
    }
  }
}

void MainUIImpl::save_config() {
  try {
    const Json cfg = get_config();
    path_manager_->update_and_save([&](Json& j) { j["ui_config"] = cfg; });
  } catch (const std::exception& e) {
    show_warning(main_window_, "Configuration Save Error",
                 QString("Failed to save configuration: ") + QString::fromUtf8(e.what()));
  }
}

void MainUIImpl::load_config() {
  std::error_code ec;
  if (!std::filesystem::exists(config_file_path_, ec)) return;
  Json file;
  try {
    file = read_json_file(config_file_path_);
  } catch (const std::exception& e) {
    show_warning(main_window_, "Configuration Load Error",
                 QString("Failed to load configuration: ") + QString::fromUtf8(e.what()));
    return;
  }
  if (file.is_object() && file.contains("ui_config")) set_config(file["ui_config"]);
}

}  // namespace skv::ui
