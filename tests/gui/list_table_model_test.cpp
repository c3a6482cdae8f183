// The list model: row numbers, check states, pictures by address, lookups by id, reordering.
#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QSignalSpy>

#include "app/lists/list_columns.h"
#include "app/lists/list_table_model.h"
#include "support/gui/gui_test_util.h"

namespace qinghe {
namespace {

// A shop row holds a name made from a prefix and the id in column 1, plus the id and the logo
// address. Rows with an empty address ask for no picture.
ListTableModel::Cells ShopRow(const char* id, const char* logo) {
  ListTableModel::Cells cells;
  cells[1] = QStringLiteral("店") + QString::fromUtf8(id);
  cells[kShopIdColumn] = QString::fromUtf8(id);
  cells[kShopLogoColumn] = QString::fromUtf8(logo);
  return cells;
}

// A single-colour 50×50 image, the same size as the default picture, so the pixel at (25, 25)
// shows which picture a row holds.
QImage Solid(QColor colour) {
  QImage image(50, 50, QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return image;
}

class ListTableModelTest : public ::testing::Test {
 protected:
  // The shop model is built with column zero checkable (the item model below passes false and gets
  // no checks), keyed by the shop id column and taking pictures from the logo column.
  ListTableModel model_{ShopListColumns(), true, kShopIdColumn, kShopLogoColumn};
};

// Rows are numbered from 1 in append order across AppendRows and AppendRow, so the third row reads
// 3. Only column zero can be checked, checking through setData is reflected in IsChecked and
// CheckedRows, and rows are at least 50 pixels high for their pictures.
TEST_F(ListTableModelTest, RowsAreNumberedAndCheckableInColumnZero) {
  model_.AppendRows({ShopRow("a", ""), ShopRow("b", "")});
  model_.AppendRow(ShopRow("c", ""), QImage());
  EXPECT_EQ(model_.Cell(0, 0), QStringLiteral("1"));
  EXPECT_EQ(model_.Cell(2, 0), QStringLiteral("3"));
  EXPECT_TRUE(model_.flags(model_.index(0, 0)) & Qt::ItemIsUserCheckable);
  EXPECT_FALSE(model_.flags(model_.index(0, 1)) & Qt::ItemIsUserCheckable);

  EXPECT_EQ(model_.data(model_.index(1, 0), Qt::CheckStateRole).toInt(), Qt::Unchecked);
  ASSERT_TRUE(model_.setData(model_.index(1, 0), Qt::Checked, Qt::CheckStateRole));
  EXPECT_TRUE(model_.IsChecked(1));
  EXPECT_EQ(model_.CheckedRows(), std::vector<int>{1});
  EXPECT_GE(model_.data(model_.index(0, 0), Qt::SizeHintRole).toSize().height(), 50);

  // With the checkable flag off, column zero has no check flag and its CheckStateRole data is
  // invalid.
  ListTableModel items(ItemListColumns(), false, kItemIdColumn, kItemPictureColumn);
  items.AppendRows({ListTableModel::Cells{}});
  EXPECT_FALSE(items.flags(items.index(0, 0)) & Qt::ItemIsUserCheckable);
  EXPECT_FALSE(items.data(items.index(0, 0), Qt::CheckStateRole).isValid());
}

// Only the first batch emits picturesWanted, once, with each distinct non-empty address in
// first-seen order: 1.png, then 2.png. The second batch reuses 2.png, which has already been asked
// for, so nothing more is emitted.
TEST_F(ListTableModelTest, PicturesAreAskedOnceAndShownWhenTheyArrive) {
  QSignalSpy wanted(&model_, &ListTableModel::picturesWanted);
  model_.AppendRows({ShopRow("a", "http://p/1.png"), ShopRow("b", "http://p/1.png"),
                     ShopRow("c", "http://p/2.png"), ShopRow("d", "")});
  model_.AppendRows({ShopRow("e", "http://p/2.png")});
  ASSERT_EQ(wanted.count(), 1);
  EXPECT_EQ(wanted[0][0].toStringList(),
            QStringList({QStringLiteral("http://p/1.png"), QStringLiteral("http://p/2.png")}));

  // Until its picture arrives, a row shows a 50×50 default and does not count as loaded.
  const QImage default_picture = model_.RowPicture(0).toImage();
  EXPECT_EQ(default_picture.size(), QSize(50, 50));
  EXPECT_FALSE(model_.HasLoadedPicture(0));

  QSignalSpy changed(&model_, &QAbstractItemModel::dataChanged);
  // One arrival for 1.png fills both rows that share it. The null image for 2.png leaves row 2 on
  // the default and unloaded. An address that was never asked for changes nothing.
  model_.SetPictureForAddress(QStringLiteral("http://p/1.png"), Solid(Qt::red));
  model_.SetPictureForAddress(QStringLiteral("http://p/2.png"), QImage());  // failed: default
  model_.SetPictureForAddress(QStringLiteral("http://never-asked"), Solid(Qt::blue));
  EXPECT_TRUE(model_.HasLoadedPicture(0));
  EXPECT_TRUE(model_.HasLoadedPicture(1));
  EXPECT_FALSE(model_.HasLoadedPicture(2));
  EXPECT_EQ(model_.RowPicture(1).toImage().pixelColor(25, 25), QColor(Qt::red));
  EXPECT_EQ(model_.RowPicture(2).toImage(), default_picture);

  // Arrivals are announced together, once the batch interval has passed.
  ASSERT_TRUE(test::SpinUntil([&] { return changed.count() > 0; }));
  // Three arrivals within one batch interval give exactly one dataChanged.
  EXPECT_EQ(changed.count(), 1);
}

// Trace: a, b, c, d; removing row 0 gives b, c, d; changing row 0's id gives z, c, d; reversing
// gives d, c, z. Lookups follow each step: a lost id gives -1 and a changed id is found under its
// new value. SetCells on row 7 of three returns false, and Clear empties the lookup.
TEST_F(ListTableModelTest, RowsAreFoundByIdAfterRemovalsEditsAndReorders) {
  model_.AppendRows({ShopRow("a", ""), ShopRow("b", ""), ShopRow("c", ""), ShopRow("d", "")});
  EXPECT_EQ(model_.FindRowByKey(QStringLiteral("c")), 2);
  model_.RemoveRow(0);
  EXPECT_EQ(model_.FindRowByKey(QStringLiteral("c")), 1);
  EXPECT_EQ(model_.FindRowByKey(QStringLiteral("a")), -1);
  model_.SetCells(0, {{kShopIdColumn, QStringLiteral("z")}});
  EXPECT_EQ(model_.FindRowByKey(QStringLiteral("z")), 0);
  EXPECT_EQ(model_.FindRowByKey(QStringLiteral("b")), -1);
  ASSERT_TRUE(model_.ApplyRowOrder({2, 1, 0}));
  EXPECT_EQ(model_.FindRowByKey(QStringLiteral("d")), 0);
  EXPECT_EQ(model_.FindRowByKey(QStringLiteral("z")), 2);
  EXPECT_FALSE(model_.SetCells(7, {{1, QStringLiteral("x")}}));
  model_.Clear();
  EXPECT_EQ(model_.FindRowByKey(QStringLiteral("d")), -1);
}

// Reversing three rows moves a from index 0 to 2 together with its number 1, its check, its green
// picture and the selection's current index.
TEST_F(ListTableModelTest, ReorderCarriesChecksPicturesNumbersAndSelection) {
  model_.AppendRows({ShopRow("a", ""), ShopRow("b", ""), ShopRow("c", "")});
  model_.SetRowPicture(0, Solid(Qt::green));
  model_.SetChecked(0, true);
  QItemSelectionModel selection(&model_);
  selection.setCurrentIndex(model_.index(0, 1),
                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

  ASSERT_TRUE(model_.ApplyRowOrder({2, 1, 0}));
  EXPECT_EQ(model_.Cell(2, kShopIdColumn), QStringLiteral("a"));
  EXPECT_EQ(model_.Cell(2, 0), QStringLiteral("1"));  // the row number moves with its row
  EXPECT_TRUE(model_.IsChecked(2));
  EXPECT_FALSE(model_.IsChecked(0));
  EXPECT_EQ(model_.RowPicture(2).toImage().pixelColor(25, 25), QColor(Qt::green));
  EXPECT_EQ(selection.currentIndex().row(), 2);

  // A list with a repeated index, or one of the wrong length, is refused and leaves the order as
  // it was.
  EXPECT_FALSE(model_.ApplyRowOrder({0, 0, 1}));  // not a permutation
  EXPECT_FALSE(model_.ApplyRowOrder({0, 1}));
  EXPECT_EQ(model_.Cell(2, kShopIdColumn), QStringLiteral("a"));
}

// Clear also drops pending addresses. A picture that arrives after it is not kept, so appending
// the same address again asks for it anew and the row is still unloaded.
TEST_F(ListTableModelTest, ClearForgetsPicturesStillOnTheirWay) {
  model_.AppendRows({ShopRow("a", "http://p/1.png")});
  model_.Clear();
  model_.SetPictureForAddress(QStringLiteral("http://p/1.png"), Solid(Qt::red));
  // The spy is created after the late arrival, so it counts only the request made by the new list.
  QSignalSpy wanted(&model_, &ListTableModel::picturesWanted);
  model_.AppendRows({ShopRow("a", "http://p/1.png")});
  EXPECT_EQ(wanted.count(), 1);  // asked again for the new list
  EXPECT_FALSE(model_.HasLoadedPicture(0));
}

}  // namespace
}  // namespace qinghe
