// Export of the lists as shown: the rows of the sorted analysis list and of the shop list,
// read back from the written .xlsx and .csv files.
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <fstream>

#include "app/lists/export_list.h"
#include "app/lists/list_columns.h"
#include "app/lists/list_table_model.h"
#include "extras_fixture.h"
#include "report/xlsx_sheet_reader.h"
#include "store/analysis_store.h"
#include "support/gui/list_cells.h"

namespace qinghe {
namespace {

using test::CellOf;
using test::Q;

class ExportListTest : public test::ExtrasFixture {
 protected:
  // Fills the analysis list with the stored items of the last 30 days and sorts it by price,
  // highest first, so the order shown differs from the table order.
  void FillItemList() {
    const auto items = LoadAnalysisRows(
        db_, QDate::currentDate().addDays(-30).toString(QStringLiteral("yyyy-MM-dd")).toStdString(),
        QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString(), "0");
    ASSERT_TRUE(items && !items->empty());
    std::vector<ListTableModel::Cells> rows;
    for (const ItemRecord& item : *items) {
      ListTableModel::Cells cells;
      cells[1] = Q(item.item_id);
      cells[2] = Q(item.title);
      cells[3] = Q(item.shop_name);
      cells[4] = Q(item.price);
      cells[6] = QStringLiteral("0");
      cells[7] = QStringLiteral("0");
      cells[8] = QStringLiteral("0");
      cells[10] = Q(item.listed_at);
      cells[12] = Q(item.picture_url + "_50x50.jpg");
      // The trend columns go with the row: one shown here, the others empty (no week of
      // readings).
      cells[14] = QStringLiteral("+") + QString::number(rows.size());
      rows.push_back(cells);
    }
    ListTableModel* model = window_->ItemList();
    model->AppendRows(std::move(rows));
    std::vector<int> order(static_cast<std::size_t>(model->rowCount()));
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [model](int a, int b) {
      return CellOf(*model, a, ItemColumn::kPrice).toDouble() >
             CellOf(*model, b, ItemColumn::kPrice).toDouble();
    });
    ASSERT_TRUE(model->ApplyRowOrder(order));
    model->SetColumnTitle(4, model->Columns()[4].title + QStringLiteral("↓"));
  }

  // Every column after the thumbnail (the item list's trends too) in the order shown.
  static std::vector<std::vector<std::string>> ShownRows(const ListTableModel& model) {
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < model.rowCount(); ++r) {
      std::vector<std::string> cells;
      for (int c = 1; c < model.columnCount(); ++c) cells.push_back(model.Cell(r, c).toStdString());
      rows.push_back(cells);
    }
    return rows;
  }

  static std::vector<std::string> Titles(const std::vector<ListColumn>& columns) {
    std::vector<std::string> titles;
    for (std::size_t c = 1; c < columns.size(); ++c)
      titles.push_back(columns[c].title.toStdString());
    return titles;
  }

  void ClickExport() {
    QTest::mouseClick(window_->findChild<QPushButton*>(QStringLiteral("推广计划加载数据按钮2")),
                      Qt::LeftButton);
  }
};

TEST_F(ExportListTest, XlsxHoldsTheShownRowsInTheShownOrderWithLinks) {
  StoreDataset();
  MakeWindow();
  FillItemList();
  next_save_path_ = Q(Path("宝贝.xlsx").string());
  ClickExport();
  ASSERT_EQ(save_dialogs_, 1);
  EXPECT_TRUE(window_->Messages().ShownTexts().isEmpty())
      << window_->Messages().ShownTexts().join(QStringLiteral("|")).toStdString();

  const auto sheet = test::ReadFirstSheet(Path("宝贝.xlsx"));
  ASSERT_TRUE(sheet.has_value());
  const auto shown = ShownRows(*window_->ItemList());
  ASSERT_EQ(sheet->rows.size(), shown.size() + 1);
  EXPECT_EQ(sheet->rows[0], Titles(ItemListColumns()));  // no sort mark in the header
  for (std::size_t r = 0; r < shown.size(); ++r) {
    std::vector<std::string> expected = shown[r];
    while (!expected.empty() && expected.back().empty()) expected.pop_back();
    std::vector<std::string> got = sheet->rows[r + 1];
    ASSERT_EQ(got, expected) << "row " << r + 1;
  }
  // The thumbnail address column (L) is a link in every row.
  EXPECT_EQ(sheet->links.size(), shown.size());
  EXPECT_EQ(sheet->links.at("L2"), shown[0][11]);
}

TEST_F(ExportListTest, CsvHoldsTheShownRowsAndTheShopListExportsFromItsMenu) {
  StoreDataset();
  MakeWindow();
  FillItemList();
  next_save_path_ = Q(Path("items.csv").string());
  ClickExport();
  bool well_formed = false;
  std::ifstream in(Path("items.csv"), std::ios::binary);
  const std::string csv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(csv.starts_with("\xEF\xBB\xBF"));
  auto records = test::ParseCsv(std::string_view(csv).substr(3), &well_formed);
  ASSERT_TRUE(well_formed);
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.front(), Titles(ItemListColumns()));
  records.erase(records.begin());
  EXPECT_EQ(records, ShownRows(*window_->ItemList()));

  // The shop list, through the last item of its context menu.
  ListTableModel* shops = window_->ShopList();
  std::vector<ListTableModel::Cells> rows(2);
  rows[0][1] = QStringLiteral("甲店, \"旗舰\"");
  rows[0][4] = QStringLiteral("101");
  rows[0][5] = QStringLiteral("http://127.0.0.1/logo.jpg");
  rows[1][1] = QStringLiteral("乙店");
  rows[1][4] = QStringLiteral("102");
  shops->AppendRows(std::move(rows));
  QAction* action = window_->ShopMenu()->actions().back();
  EXPECT_EQ(action->text(), QStringLiteral("导出店铺列表"));
  next_save_path_ = Q(Path("shops.csv").string());
  action->trigger();
  std::ifstream shop_in(Path("shops.csv"), std::ios::binary);
  const std::string shop_csv((std::istreambuf_iterator<char>(shop_in)),
                             std::istreambuf_iterator<char>());
  auto shop_records = test::ParseCsv(std::string_view(shop_csv).substr(3), &well_formed);
  ASSERT_TRUE(well_formed);
  ASSERT_EQ(shop_records.size(), 3u);
  EXPECT_EQ(shop_records[0], Titles(ShopListColumns()));
  EXPECT_EQ(shop_records[1], ShownRows(*shops)[0]);
  EXPECT_EQ(shop_records[2], ShownRows(*shops)[1]);
}

TEST_F(ExportListTest, CancelWritesNothingAndFailuresAreShown) {
  MakeWindow();
  next_save_path_.clear();
  ClickExport();
  EXPECT_EQ(save_dialogs_, 1);
  EXPECT_TRUE(window_->Messages().ShownTexts().isEmpty());

  // A file type we cannot write, and a folder that does not exist.
  const QString cases[] = {Q(Path("list.txt").string()), Q(Path("missing/list.xlsx").string())};
  for (const QString& path : cases) {
    next_save_path_ = path;
    window_->Messages().QueueAnswer(MessageAnswer::kOk);
    ClickExport();
  }
  const QStringList shown = window_->Messages().ShownTexts();
  ASSERT_EQ(shown.size(), 2);
  EXPECT_TRUE(shown[0].contains(QStringLiteral(".xlsx")));
  EXPECT_TRUE(shown[1].startsWith(QStringLiteral("导出失败")));

  // A name without extension becomes a workbook.
  next_save_path_ = Q(Path("noext").string());
  ClickExport();
  EXPECT_TRUE(std::filesystem::exists(Path("noext.xlsx")));
}

}  // namespace
}  // namespace qinghe
