// The start-up sequence: first log lines, the store, the shop chooser and the date boxes.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>

#include "app/lists/shop_chooser_loader.h"
#include "app/main_window.h"
#include "app/program.h"
#include "store/store.h"
#include "support/gui/gui_test_util.h"

namespace qinghe {
namespace {

using test::Q;

// A log line as the box shows it: the full time stamp, a space, the message.
QRegularExpression LogLineOf(const char* message) {
  // Both ends are anchored, so a line with extra text around the message fails; escape() makes any
  // regex characters in the message match literally.
  return QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ") +
                            QRegularExpression::escape(Q(message)) + QStringLiteral("$"));
}

// Each test gets a fresh temporary data folder and context; context_ is declared after dir_, so it
// is destroyed first, while the folder still exists.
class StartupTest : public ::testing::Test {
 protected:
  void Start(const QString& data_dir) {
    ProgramOptions options;
    options.direct_connection = true;
    options.data_dir = data_dir;
    QString error;
    ASSERT_TRUE(PrepareProgram(context_, options, &error)) << error.toStdString();
    // The spy is made before OnMainWindowCreated so that a loaded signal sent during or soon after
    // that call is still counted.
    QSignalSpy chooser_loaded(context_.shop_chooser, &ShopChooserLoader::loaded);
    OnMainWindowCreated(context_);
    // The shops reach the chooser from a read off the UI thread.
    ASSERT_TRUE(test::SpinUntil([&] { return !chooser_loaded.isEmpty(); }));
  }
  // 加载按钮4: reloads the chooser and waits for the shops.
  void ReloadChooser() {
    // As in Start, the spy exists before the click so a fast reload is not missed.
    QSignalSpy loaded(context_.shop_chooser, &ShopChooserLoader::loaded);
    context_.window->ReloadShopsButton()->click();
    ASSERT_TRUE(test::SpinUntil([&] { return !loaded.isEmpty(); }));
  }
  QStringList LogLines() const {
    // Since each message is followed by an empty line, splitting on '\n' puts the messages at even
    // indexes: the first at 0, the second at 2.
    return context_.window->LogBox()->toPlainText().split(QLatin1Char('\n'));
  }

  QTemporaryDir dir_;
  ProgramContext context_;
};

TEST_F(StartupTest, LogsTheStartAndTheOpenedStoreThenFillsTheChooser) {
  Start(dir_.path());
  EXPECT_EQ(context_.window->height(), 666);
  EXPECT_EQ(context_.window->width(), 1257);

  const QStringList lines = LogLines();
  ASSERT_GE(lines.size(), 4);
  EXPECT_TRUE(LogLineOf("程序已正常启动").match(lines[0]).hasMatch()) << lines[0].toStdString();
  EXPECT_EQ(lines[1], QString());  // every message is followed by an empty line
  EXPECT_TRUE(LogLineOf("本地数据库连接成功").match(lines[2]).hasMatch()) << lines[2].toStdString();
  EXPECT_EQ(lines[3], QString());

  // With no sj.db in the data folder, start-up creates it.
  EXPECT_TRUE(QFileInfo::exists(QDir(dir_.path()).filePath(QStringLiteral("sj.db"))));
  EXPECT_TRUE(context_.db.IsOpen());

  QComboBox* chooser = context_.window->ShopChooser();
  ASSERT_EQ(chooser->count(), 1);
  EXPECT_EQ(chooser->itemText(0), Q("全部"));
  EXPECT_EQ(chooser->currentIndex(), 0);
  // The "全部" entry carries id "0", which is also the selected id while it is chosen.
  EXPECT_EQ(context_.window->ShopComboIds(), std::vector<std::string>{"0"});
  EXPECT_EQ(context_.window->SelectedShopId(), "0");
}

TEST_F(StartupTest, DateBoxesShowThirtyDaysAgoAndNow) {
  // The one-second margins on both sides allow for the time Start takes and for whole-second
  // rounding of the box's value.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  Start(dir_.path());
  const QDateTime after = QDateTime::currentDateTime().addSecs(1);
  const QDateTime end = context_.window->EndDateBox()->dateTime();
  const QDateTime start = context_.window->StartDateBox()->dateTime();
  EXPECT_GE(end, before);
  EXPECT_LE(end, after);
  EXPECT_EQ(start.date(), end.date().addDays(-30));
  // The same time of day, 30 days earlier.
  EXPECT_LE(std::abs(start.time().secsTo(end.time())), 1);
}

TEST_F(StartupTest, StoreThatCannotOpenIsLoggedAndLeavesTheChooserEmpty) {
  // A folder where sj.db should be: the store cannot be written or opened.
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("sj.db")));
  Start(dir_.path());
  const QStringList lines = LogLines();
  ASSERT_GE(lines.size(), 3);
  EXPECT_TRUE(LogLineOf("程序已正常启动").match(lines[0]).hasMatch());
  // The line names the file and SQLite's reason.
  const QString file = QDir(dir_.path()).filePath(QStringLiteral("sj.db"));
  // The two \S+ match the date and time of the stamp; the file path is escaped so its separators
  // match literally, and ".+" requires a non-empty reason after ": ".
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\S+ \\S+ ") +
                                 QRegularExpression::escape(Q("本地数据库连接失败：") + file +
                                                            QStringLiteral(": ")) +
                                 QStringLiteral(".+$"))
                  .match(lines[2])
                  .hasMatch())
      << lines[2].toStdString();
  EXPECT_EQ(context_.window->ShopChooser()->count(), 0);
  EXPECT_FALSE(context_.window->SelectedShopId().has_value());
}

TEST_F(StartupTest, AFileThatIsNoStoreIsNamedWithSqlitesReasonAndLeftAlone) {
  const QString file = QDir(dir_.path()).filePath(QStringLiteral("sj.db"));
  // The bytes are read back below to show that a failed open leaves the file unchanged.
  const QByteArray notes = "somebody's notes, not a database\n";
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(notes);
  }
  Start(dir_.path());
  const QStringList lines = LogLines();
  ASSERT_GE(lines.size(), 3);
  // endsWith skips the time stamp; "file is not a database" is SQLite's own message for a file
  // without its header.
  EXPECT_TRUE(lines[2].endsWith(Q("本地数据库连接失败：") + file +
                                QStringLiteral(": file is not a database")))
      << lines[2].toStdString();
  EXPECT_FALSE(context_.db.IsOpen());
  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  EXPECT_EQ(in.readAll(), notes);
}

TEST_F(StartupTest, ChooserListsTheStoredShopsAfterAll) {
  Start(dir_.path());
  ASSERT_TRUE(context_.db.InsertShop("青禾一店", "杭州", "10", "1001", "", "2024-01-01 10:00:00"));
  ASSERT_TRUE(context_.db.InsertShop("青禾二店", "", "20", "1002", "", "2024-01-01 10:00:01"));
  // Clearing the selection checks that a reload selects index 0 again rather than keeping -1.
  context_.window->ShopChooser()->setCurrentIndex(-1);

  ReloadChooser();
  QComboBox* chooser = context_.window->ShopChooser();
  ASSERT_EQ(chooser->count(), 3);
  EXPECT_EQ(chooser->itemText(0), Q("全部"));
  EXPECT_EQ(chooser->itemText(1), Q("青禾一店"));
  EXPECT_EQ(chooser->itemText(2), Q("青禾二店"));
  EXPECT_EQ(chooser->currentIndex(), 0);
  // Ids follow the chooser's rows: "0" for 全部, then the shops in the order listed.
  EXPECT_EQ(context_.window->ShopComboIds(), (std::vector<std::string>{"0", "1001", "1002"}));
  chooser->setCurrentIndex(2);
  EXPECT_EQ(context_.window->SelectedShopId(), "1002");

  // Although index 2 was chosen, the reload falls back to index 0 once 1001 is gone.
  ASSERT_TRUE(context_.db.DeleteShopRecord("1001"));
  ReloadChooser();
  ASSERT_EQ(chooser->count(), 2);
  EXPECT_EQ(chooser->itemText(1), Q("青禾二店"));
  EXPECT_EQ(chooser->currentIndex(), 0);
}

TEST_F(StartupTest, ExitClosesTheStoreOnce) {
  Start(dir_.path());
  ASSERT_TRUE(context_.db.IsOpen());
  ProgramExit(context_);
  EXPECT_FALSE(context_.db.IsOpen());
  // ProgramExit also clears the window pointer.
  EXPECT_EQ(context_.window, nullptr);
  // With the window null and the store closed, the repeated call must return without a crash.
  ProgramExit(context_);  // a second call does nothing
}

}  // namespace
}  // namespace qinghe
