#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "report/table_export.h"

class QAbstractItemModel;
class QWidget;

namespace qinghe {

class MainWindow;

// Asks where to save a file. Returns the chosen path, or an empty text when the user cancelled.
// `filters` are file dialog filters ("Excel 工作簿 (*.xlsx)"). Tests replace it with a function
// that returns a path at once.
using SavePathChooser =
    std::function<QString(QWidget* parent, const QString& caption, const QString& suggested_path,
                          const QStringList& filters)>;

// The chooser of the program: a modal QFileDialog.
QString AskSavePath(QWidget* parent, const QString& caption, const QString& suggested_path,
                    const QStringList& filters);

// Columns 1 to 12 of a list as it is shown: rows in the order of `model` (the view's model, so
// the current sort order), cells as displayed, the column titles without sort marks as header.
// Column 0 (picture and row number) is left out. `link_column` is a column index of the list
// whose cells are links, or -1.
ExportTable TableOfShownList(const QAbstractItemModel& model, int link_column,
                             const std::string& sheet_name);

// Export of the two lists of the window: "导出数据" (推广计划加载数据按钮2) writes the analysis
// list, the shop list's context menu item "导出店铺列表" writes the shop list, each to a file the
// user chooses: .xlsx or .csv (also .tsv and .json when typed). A name without extension gets
// ".xlsx". A failure shows a message box; a finished export writes a log line.
class ListExporter : public QObject {
  Q_OBJECT

 public:
  ListExporter(MainWindow& window, SavePathChooser chooser, QObject* parent = nullptr);

  // Each returns true when a file was written.
  bool ExportItemList();
  bool ExportShopList();

  const QString& LastPath() const { return last_path_; }

 private:
  bool ExportList(const QAbstractItemModel& model, int link_column, const QString& what,
                  const QString& suggested_name);

  MainWindow& window_;
  SavePathChooser chooser_;
  QString last_folder_;
  QString last_path_;
};

// Connects 推广计划加载数据按钮2 and adds "导出店铺列表" at the end of 店铺菜单. The exporter is
// owned by the window. An empty chooser means AskSavePath.
ListExporter* InstallListExport(MainWindow& window, SavePathChooser chooser = {});

}  // namespace qinghe
