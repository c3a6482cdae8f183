#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/message_boxes.h"
#include "ports/screen_inputs.h"
#include "workflows/workflow_texts.h"

class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeView;

namespace qinghe {

class ColourButton;
class ListTableModel;
class ShopNameBox;

// The main window "青禾店铺上新监控": the navigation buttons, the login button, and the tab control
// with the monitoring tab (shop list, log, worker buttons) and the analysis tab (item list, date
// range, shop chooser). Every control carries its control name as objectName and sits at its
// designed place and size.
//
// The window owns the two list models, the message boxes and the shop chooser's id list
// (ShopComboIds). Workers reach it only through their events (see worker_ports.h); the handlers of
// the worker buttons and the data items of the context menu are connected by the program.
class MainWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kDesignedWidth = 1257;
  static constexpr int kDesignedHeight = 706;
  static constexpr int kCreatedHeight = 666;

  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // Navigation (the click handlers of 超级按钮1 and 超级按钮2).
  void SelectMonitorTab();
  void SelectAnalysisTab();

  // Appends a log line to 操作记录编辑框. Callable from any thread; the line is stamped when
  // called and appended on the UI thread before this returns.
  void WriteLog(std::string_view message);

  // The shop chooser 组合框1 and ShopComboIds: "全部" (id "0") first, then the shops; selects
  // "全部". UI thread only.
  void FillShopChooser(const std::vector<ShopComboEntry>& shops);
  // The id of the chosen shop ("0" for "全部"); nothing when the chooser is empty.
  std::optional<std::string> SelectedShopId() const;
  const std::vector<std::string>& ShopComboIds() const { return shop_combo_ids_; }

  // Sets the start box to now minus `days` days (same time of day) and the end box to now.
  void SetRecentDays(int days);

  // Controls and models (the control name is given for each).
  ListTableModel* ShopList() const { return shop_model_; }             // model of 店铺列表框
  ListTableModel* ItemList() const { return item_model_; }             // model of 宝贝列表框
  QTreeView* ShopListView() const { return shop_view_; }               // 店铺列表框
  QTreeView* ItemListView() const { return item_view_; }               // 宝贝列表框
  QPlainTextEdit* LogBox() const { return log_box_; }                  // 操作记录编辑框
  ShopNameBox* ShopNames() const { return shop_names_; }               // 店铺名称编辑框
  ColourButton* AddShopButton() const { return add_button_; }          // 加载按钮
  ColourButton* UpdateButton() const { return update_button_; }        // 加载按钮1
  ColourButton* RefreshListButton() const { return refresh_button_; }  // 加载按钮2
  QPushButton* LoginButton() const { return login_button_; }           // 加载按钮3
  QPushButton* ReloadShopsButton() const { return reload_shops_button_; }  // 加载按钮4
  QPushButton* AnalysisButton() const { return analysis_button_; }  // 推广计划加载数据按钮1
  QProgressBar* ShopProgress() const { return shop_progress_; }     // 进度条1
  QProgressBar* ItemProgress() const { return item_progress_; }     // 进度条2
  QComboBox* ShopChooser() const { return shop_chooser_; }          // 组合框1
  QComboBox* QuickRange() const { return quick_range_; }       // 推广计划快速选择组合框
  QDateTimeEdit* StartDateBox() const { return start_date_; }  // 近期数据日期框1
  QDateTimeEdit* EndDateBox() const { return end_date_; }      // 近期数据日期框2
  QTabWidget* Tabs() const { return tabs_; }                   // 选择夹1
  QMenu* ShopMenu() const { return shop_menu_; }               // 店铺菜单
  MessageBoxes& Messages() { return messages_; }

  // The row of the monitoring tab's further controls (定时自动更新, 节省请求, 通知设置, …), right
  // of 加载按钮2 up to the page's right edge. A control added here takes its preferred width,
  // left to right in the order added, so no control covers another; the row's end stays free
  // for more.
  void AddMonitorControl(QWidget* control);
  QWidget* MonitorControlRow() const { return monitor_controls_; }  // 扩展控件栏

 signals:
  // The data items of 店铺菜单 ("自动下载", "取消自动下载", "删除选中店铺").
  void enableAutoUpdateRequested();
  void disableAutoUpdateRequested();
  void deleteCheckedRequested();

 private:
  void BuildFrame();
  void BuildMonitorPage(QWidget* page);
  void BuildAnalysisPage(QWidget* page);
  void BuildShopMenu();
  void MoveSelectionBar(QWidget* under);

  QTabWidget* tabs_ = nullptr;
  QPushButton* nav_monitor_ = nullptr;
  QPushButton* nav_analysis_ = nullptr;
  QPushButton* nav_chart_ = nullptr;
  QLabel* selection_bar_ = nullptr;
  QToolButton* super_menu_ = nullptr;
  QPushButton* login_button_ = nullptr;

  ColourButton* refresh_button_ = nullptr;
  ColourButton* update_button_ = nullptr;
  ColourButton* add_button_ = nullptr;
  QGroupBox* log_frame_ = nullptr;
  QPlainTextEdit* log_box_ = nullptr;
  ShopNameBox* shop_names_ = nullptr;
  QProgressBar* shop_progress_ = nullptr;
  QTreeView* shop_view_ = nullptr;
  ListTableModel* shop_model_ = nullptr;
  QMenu* shop_menu_ = nullptr;
  QWidget* monitor_controls_ = nullptr;

  QTreeView* item_view_ = nullptr;
  ListTableModel* item_model_ = nullptr;
  QProgressBar* item_progress_ = nullptr;
  QPushButton* analysis_button_ = nullptr;
  QDateTimeEdit* start_date_ = nullptr;
  QDateTimeEdit* end_date_ = nullptr;
  QComboBox* quick_range_ = nullptr;
  QPushButton* reload_shops_button_ = nullptr;
  QComboBox* shop_chooser_ = nullptr;

  MessageBoxes messages_;
  std::vector<std::string> shop_combo_ids_;
};

}  // namespace qinghe
