// The window's UI ports and its observer of worker events as a worker sees them: synchronous
// calls, the stop rule, no deadlock, message boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <atomic>
#include <thread>

#include "app/colour_button.h"
#include "app/lists/list_table_model.h"
#include "app/lists/shop_name_box.h"
#include "app/main_window.h"
#include "app/worker_ports.h"
#include "support/gui/gui_test_util.h"
#include "support/gui/list_cells.h"

namespace qinghe {
namespace {

using test::CellOf;
using test::Q;
using test::SpinUntil;

std::string PngBytes(QColor colour) {
  QImage image(80, 40, QImage::Format_RGB32);
  image.fill(colour);
  image.setPixelColor(0, 0, Qt::white);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

ShopListRow Shop(const std::string& name, const std::string& id) {
  ShopListRow row;
  row.name = name;
  row.area = "杭州";
  row.id = id;
  row.auto_update = "是";
  return row;
}

// Runs `body` on a worker thread with its own ports and processes events until it returns.
void RunWorker(MainWindow& window, std::stop_source& stop,
               const std::function<void(const UiPorts&)>& body) {
  std::atomic<bool> done{false};
  std::jthread worker([&] {
    WorkerPorts ports(window, stop.get_token());
    body(ports.Ports());
    done = true;
  });
  const bool ended = SpinUntil([&] { return done.load(); }, 20000);
  if (!ended) stop.request_stop();  // lets the join below end
  ASSERT_TRUE(ended);
}

TEST(WorkerPortsTest, CallsFromAWorkerAreCarriedOutBeforeTheyReturn) {
  MainWindow window;
  std::stop_source stop;
  std::string names_text;
  std::vector<ShopEntry> visible;
  std::optional<std::string> chosen;
  DateRange dates;
  window.ShopNames()->setPlainText(QStringLiteral("甲\n乙"));
  window.FillShopChooser({{"一店", "11"}, {"二店", "22"}});

  RunWorker(window, stop, [&](const UiPorts& p) {
    p.observer->OnEvent(ShopAdded{Shop("一店", "11"), PngBytes(Qt::red)});
    p.observer->OnEvent(ShopAdded{Shop("二店", "22"), "not a picture"});
    p.observer->OnEvent(ShopWalked{"11", {5, 1, 0, 2}, "2024-01-02 03:04:05"});
    p.observer->OnEvent(ShopAutoUpdateShown{"22", "否"});
    p.observer->OnEvent(ShopAutoUpdateShown{"33", "否"});  // no such row: nothing changes
    p.observer->OnEvent(ShopChecksSet{true});
    visible = p.inputs->VisibleShops();
    p.observer->OnEvent(ProgressChange{ProgressBar::kShops, ProgressChange::What::kMaximum, 4});
    p.observer->OnEvent(ProgressChange{ProgressBar::kShops, ProgressChange::What::kPosition, 3});
    p.observer->OnEvent(RunState{WorkerKind::kAddShop, true});
    p.observer->OnEvent(RunState{WorkerKind::kShopListRefresh, true});
    names_text = p.inputs->ShopNames();
    chosen = p.inputs->SelectedShopId();
    dates = p.inputs->AnalysisDates();
    p.observer->OnEvent(LogMessage{"worker line"});
  });

  // The shops as values, in view order, with what the cells and check boxes hold.
  ASSERT_EQ(visible.size(), 2u);
  EXPECT_EQ(visible[0].id, "11");
  EXPECT_EQ(visible[0].name, "一店");
  EXPECT_EQ(visible[0].auto_update, "是");
  EXPECT_TRUE(visible[0].checked);
  EXPECT_EQ(visible[1].id, "22");
  EXPECT_EQ(visible[1].auto_update, "否");
  EXPECT_TRUE(visible[1].checked);
  EXPECT_EQ(names_text, "甲\n乙");
  EXPECT_EQ(chosen, "0");
  EXPECT_EQ(dates.end.size(), 19u);

  ListTableModel* model = window.ShopList();
  EXPECT_EQ(model->Cell(0, 0), QStringLiteral("1"));
  EXPECT_EQ(model->Cell(1, 0), QStringLiteral("2"));
  EXPECT_EQ(CellOf(*model, 1, ShopColumn::kAutoUpdate), Q("否"));
  // The walked shop's counts and refresh time, by its id.
  EXPECT_EQ(CellOf(*model, 0, ShopColumn::kAllCount), Q("5"));
  EXPECT_EQ(CellOf(*model, 0, ShopColumn::kTodayCount), Q("1"));
  EXPECT_EQ(CellOf(*model, 0, ShopColumn::kWeekCount), Q("2"));
  EXPECT_EQ(CellOf(*model, 0, ShopColumn::kRefreshedTime), Q("2024-01-02 03:04:05"));
  EXPECT_EQ(CellOf(*model, 1, ShopColumn::kAllCount), QString());
  EXPECT_TRUE(model->HasLoadedPicture(0));   // decoded logo
  EXPECT_FALSE(model->HasLoadedPicture(1));  // not a picture: default picture
  EXPECT_EQ(model->RowPicture(1).size(), QSize(50, 50));
  EXPECT_EQ(window.ShopProgress()->maximum(), 4);
  EXPECT_EQ(window.ShopProgress()->value(), 3);
  EXPECT_EQ(window.AddShopButton()->text(), Q("停止添加店铺"));
  EXPECT_EQ(window.AddShopButton()->Colour(), kColourRed);
  EXPECT_FALSE(window.RefreshListButton()->isEnabled());
  EXPECT_EQ(window.ShopChooser()->count(), 3);
  EXPECT_TRUE(window.LogBox()->toPlainText().contains(QStringLiteral(" worker line\n")));
}

TEST(WorkerPortsTest, AfterTheStopNothingChangesAndReadsAreEmpty) {
  MainWindow window;
  window.ShopList()->AppendRows({ListTableModel::Cells{}});
  window.Messages().QueueAnswer(MessageAnswer::kYes);
  std::stop_source stop;
  stop.request_stop();
  std::vector<ShopEntry> visible{ShopEntry{}};
  MessageAnswer answer = MessageAnswer::kYes;
  RunWorker(window, stop, [&](const UiPorts& p) {
    p.observer->OnEvent(ShopChecksSet{true});
    p.observer->OnEvent(ShopRowsAdded{{Shop("店", "1")}});
    p.observer->OnEvent(ShopListCleared{});
    visible = p.inputs->VisibleShops();
    p.observer->OnEvent(RunState{WorkerKind::kUpdate, true});
    p.observer->OnEvent(LogMessage{"late line"});
    answer = AskBox(p.observer, "问题", MessageKind::kYesNo);
  });
  EXPECT_TRUE(visible.empty());
  EXPECT_EQ(answer, MessageAnswer::kNo);  // never a default "yes"
  EXPECT_EQ(window.ShopList()->rowCount(), 1);
  EXPECT_FALSE(window.ShopList()->IsChecked(0));
  EXPECT_EQ(CellOf(*window.ShopList(), 0, ShopColumn::kName), QString());
  EXPECT_EQ(window.UpdateButton()->text(), Q("更新数据"));
  EXPECT_TRUE(window.LogBox()->toPlainText().isEmpty());
  EXPECT_EQ(window.Messages().QueuedAnswers(), 1);  // the queued answer was not used
}

TEST(WorkerPortsTest, AStopReleasesAWorkerWaitingOnABusyUiThread) {
  MainWindow window;
  window.ShopList()->AppendRows({ListTableModel::Cells{}});
  std::stop_source stop;
  std::atomic<bool> calling{false};
  std::jthread worker([&] {
    WorkerPorts ports(window, stop.get_token());
    calling = true;
    // Waits: the UI thread processes no events.
    ports.Ports().observer->OnEvent(ShopChecksSet{true});
  });
  while (!calling) std::this_thread::yield();
  // Time for the worker to reach its wait; nothing outside shows it is there, and a stop that
  // comes earlier must release it all the same.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The UI thread joins without processing events, as a careless exit might: the stop releases
  // the worker.
  stop.request_stop();
  worker.join();
  QCoreApplication::processEvents();  // the queued call comes now and is dropped
  EXPECT_FALSE(window.ShopList()->IsChecked(0));
  EXPECT_EQ(CellOf(*window.ShopList(), 0, ShopColumn::kName), QString());
}

TEST(WorkerPortsTest, QueuedAnswersAreUsedInOrderAndTextsRecorded) {
  MainWindow window;
  window.Messages().QueueAnswer(MessageAnswer::kYes);
  window.Messages().QueueAnswer(MessageAnswer::kNo);
  std::stop_source stop;
  std::vector<MessageAnswer> answers;
  RunWorker(window, stop, [&](const UiPorts& p) {
    answers.push_back(AskBox(p.observer, "第一问", MessageKind::kYesNo));
    answers.push_back(AskBox(p.observer, "第二问", MessageKind::kYesNo));
  });
  EXPECT_EQ(answers, (std::vector<MessageAnswer>{MessageAnswer::kYes, MessageAnswer::kNo}));
  EXPECT_EQ(window.Messages().ShownTexts(), QStringList({Q("第一问"), Q("第二问")}));
}

struct BoxCase {
  MessageKind kind;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
  MessageAnswer answer_after_stop;
};

// Calls `act` with the first message box that opens. A box runs its own event loop, so the test
// acts from a timer that fires inside it.
void WhenABoxOpens(QObject* context, const std::function<void(QMessageBox*)>& act) {
  auto* timer = new QTimer(context);
  QObject::connect(timer, &QTimer::timeout, context, [timer, act] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      timer->stop();
      act(box);
      timer->deleteLater();
    }
  });
  timer->start(10);
}

TEST(WorkerPortsTest, OpenBoxShowsCaptionAndIconAndClosesOnTheStop) {
  const BoxCase cases[] = {
      {MessageKind::kOk, QMessageBox::NoIcon, QMessageBox::Ok, MessageAnswer::kOk},
      {MessageKind::kOkExclamation, QMessageBox::Warning, QMessageBox::Ok, MessageAnswer::kOk},
      {MessageKind::kYesNo, QMessageBox::NoIcon, QMessageBox::Yes | QMessageBox::No,
       MessageAnswer::kNo},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    MainWindow window;
    std::stop_source stop;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::Critical;
    QMessageBox::StandardButtons buttons;
    WhenABoxOpens(&window, [&](QMessageBox* box) {
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      buttons = box->standardButtons();
      stop.request_stop();
    });
    MessageAnswer answer = MessageAnswer::kYes;
    RunWorker(window, stop,
              [&](const UiPorts& p) { answer = AskBox(p.observer, "获取数据异常终止", c.kind); });
    EXPECT_EQ(title, Q("信息："));
    EXPECT_EQ(text, Q("获取数据异常终止"));
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(buttons, c.buttons);
    EXPECT_EQ(answer, c.answer_after_stop);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

TEST(WorkerPortsTest, UserAnswerReachesTheWorker) {
  MainWindow window;
  std::stop_source stop;
  WhenABoxOpens(&window, [](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
  MessageAnswer answer = MessageAnswer::kNo;
  RunWorker(window, stop, [&](const UiPorts& p) {
    answer = AskBox(p.observer, "是否继续", MessageKind::kYesNo);
  });
  EXPECT_EQ(answer, MessageAnswer::kYes);
}

}  // namespace
}  // namespace qinghe
