/*
 * Exports what a list view shows to a spreadsheet or CSV file. ListExporter asks for a path
 * through a replaceable chooser and checks the format by the path's suffix. It builds an
 * ExportTable from the view's model with TableOfShownList and hands it to ExportTableToFile,
 * reporting a failure in a message box and a success in the log. It remembers the last folder so
 * the next dialog starts there. InstallListExport creates the exporter and hooks it to the export
 * button and a new shop-menu action.
 */
#include "app/lists/export_list.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>

#include "app/lists/list_columns.h"
#include "app/main_window.h"
#include "data/sort_keys.h"

namespace qinghe {
namespace {

// Column 0 holds the picture and row number and is never exported.
constexpr int kFirstDataColumn = 1;

const QStringList& ExportFilters() {
  static const QStringList filters = {QStringLiteral("Excel 工作簿 (*.xlsx)"),
                                      QStringLiteral("CSV 文件 (*.csv)")};
  return filters;
}

std::string Utf8(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  // The explicit size keeps every byte of the UTF-8 text, including any zero byte.
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

QString AskSavePath(QWidget* parent, const QString& caption, const QString& suggested_path,
                    const QStringList& filters) {
  // The first filter is preselected; with no filters, value(0) gives an empty text.
  QString selected = filters.value(0);
  QString path = QFileDialog::getSaveFileName(parent, caption, suggested_path,
                                              filters.join(QStringLiteral(";;")), &selected);
  // Some dialogs return a name without the extension of the chosen filter.
  if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) {
    const qsizetype star = selected.indexOf(QStringLiteral("*."));
    // For "Excel 工作簿 (*.xlsx)" the text from the dot up to, but not including, the closing
    // parenthesis is appended: five characters giving ".xlsx". A filter without "*." adds nothing.
    if (star >= 0) path += selected.mid(star + 1, selected.indexOf(QLatin1Char(')')) - star - 1);
  }
  return path;
}

ExportTable TableOfShownList(const QAbstractItemModel& model, int link_column,
                             const std::string& sheet_name) {
  ExportTable table;
  table.sheet_name = sheet_name;
  // Every column the list has after the thumbnail: the twelve, and for the item list the trends.
  const int last = model.columnCount() - 1;
  for (int c = kFirstDataColumn; c <= last; ++c) {
    table.header.push_back(
        StripSortMarks(Utf8(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString())));
  }
  // The link column is renumbered for a table that drops column 0, so list column 12 becomes table
  // column 11; a column outside 1 to the last gives -1.
  table.link_column =
      link_column >= kFirstDataColumn && link_column <= last ? link_column - kFirstDataColumn : -1;
  const int rows = model.rowCount();
  table.rows.reserve(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    std::vector<std::string> cells;
    cells.reserve(table.header.size());
    for (int c = kFirstDataColumn; c <= last; ++c) {
      cells.push_back(Utf8(model.data(model.index(r, c), Qt::DisplayRole).toString()));
    }
    table.rows.push_back(std::move(cells));
  }
  return table;
}

// An empty chooser falls back to AskSavePath, and the first dialog starts in the home folder.
ListExporter::ListExporter(MainWindow& window, SavePathChooser chooser, QObject* parent)
    : QObject(parent),
      window_(window),
      chooser_(chooser ? std::move(chooser) : SavePathChooser(AskSavePath)),
      last_folder_(QDir::homePath()) {}

bool ListExporter::ExportItemList() {
  const QString name = QStringLiteral("店铺新品-%1.xlsx")
                           .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
  return ExportList(*window_.ItemListView()->model(), kItemPictureColumn,
                    QStringLiteral("宝贝列表"), name);
}

bool ListExporter::ExportShopList() {
  const QString name = QStringLiteral("监控店铺-%1.xlsx")
                           .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
  return ExportList(*window_.ShopListView()->model(), kShopLogoColumn, QStringLiteral("店铺列表"),
                    name);
}

bool ListExporter::ExportList(const QAbstractItemModel& model, int link_column, const QString& what,
                              const QString& suggested_name) {
  QString path = chooser_(&window_, QStringLiteral("导出") + what,
                          QDir(last_folder_).filePath(suggested_name), ExportFilters());
  if (path.isEmpty()) return false;  // cancelled
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".xlsx");
  const std::filesystem::path file = path.toStdString();
  // A suffix the export code does not recognise gives no format and is refused before anything is
  // written.
  const std::optional<ExportFormat> format = ExportFormatOfPath(file);
  if (!format) {
    window_.Messages().Show(QStringLiteral("只能导出为 .xlsx 或 .csv 文件"),
                            MessageKind::kOkExclamation);
    return false;
  }
  const ExportTable table = TableOfShownList(model, link_column, Utf8(what));
  std::string error;
  if (!ExportTableToFile(table, file, *format, &error)) {
    window_.Messages().Show(QStringLiteral("导出失败：") + QString::fromStdString(error),
                            MessageKind::kOkExclamation);
    return false;
  }
  // Folder and path are remembered only after a successful write, so a failed or cancelled export
  // keeps the previous folder.
  last_folder_ = QFileInfo(path).absolutePath();
  last_path_ = path;
  window_.WriteLog(
      Utf8(QStringLiteral("已导出%1 %2 行：%3").arg(what).arg(table.rows.size()).arg(path)));
  return true;
}

ListExporter* InstallListExport(MainWindow& window, SavePathChooser chooser) {
  auto* exporter = new ListExporter(window, std::move(chooser), &window);
  // The button is looked up by object name; when none is found, only the menu action is added.
  if (auto* button = window.findChild<QPushButton*>(QStringLiteral("推广计划加载数据按钮2"))) {
    QObject::connect(button, &QPushButton::clicked, exporter,
                     [exporter] { exporter->ExportItemList(); });
  }
  window.ShopMenu()->addSeparator();
  QAction* action = window.ShopMenu()->addAction(QStringLiteral("导出店铺列表"));
  action->setObjectName(QStringLiteral("导出店铺列表"));
  QObject::connect(action, &QAction::triggered, exporter,
                   [exporter] { exporter->ExportShopList(); });
  return exporter;
}

}  // namespace qinghe
