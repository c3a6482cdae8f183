// The operation log: line form, the cap, and bursts from worker threads.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <atomic>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/operation_log.h"
#include "app/worker_ports.h"
#include "support/gui/gui_test_util.h"

namespace qinghe {
namespace {

// Each message becomes a stamp, a space, the message and then an empty line. An empty message
// leaves a line ending in the space. Two messages give stamp, blank, stamp plus text, blank, and
// the empty piece after the final newline: 5 parts.
TEST(OperationLogTest, EmptyMessageStillGetsItsStampAndEmptyLine) {
  MainWindow window;
  window.WriteLog("");
  window.WriteLog("第二条");
  const QStringList lines = window.LogBox()->toPlainText().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 5);  // two messages, two empty lines, and the place of the next one
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d $"))
                  .match(lines[0])
                  .hasMatch())
      << lines[0].toStdString();
  EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" 第二条")));
  EXPECT_TRUE(lines[1].isEmpty() && lines[3].isEmpty() && lines[4].isEmpty());
}

TEST(OperationLogTest, KeepsTheNewestLinesUpToTheCap) {
  MainWindow window;
  QPlainTextEdit* box = window.LogBox();
  // Each call appends "\r\n\r\n", that is two lines, so kMaxLogLines / 2 + 100 messages run 200
  // lines past the cap. The block count may end up to two under it.
  const int messages = kMaxLogLines / 2 + 100;
  for (int i = 0; i < messages; ++i)
    AppendLogLine(box, "2024-01-01 00:00:00 m" + std::to_string(i) + "\r\n\r\n");
  EXPECT_LE(box->blockCount(), kMaxLogLines);
  EXPECT_GE(box->blockCount(), kMaxLogLines - 2);
  const QString text = box->toPlainText();
  EXPECT_FALSE(text.contains(QStringLiteral(" m0\n")));  // the oldest went first
  EXPECT_TRUE(text.contains(QStringLiteral(" m%1\n").arg(messages - 1)));
  // The end is in view.
  EXPECT_EQ(box->textCursor().position(), box->document()->characterCount() - 1);
}

// Four threads, each with its own WorkerPorts, send 200 messages apiece. Threads interleave
// freely, but each thread's messages must appear whole, each followed by its empty line, and in
// the order sent.
TEST(OperationLogTest, BurstsFromWorkersStayWholeAndInCallOrder) {
  MainWindow window;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 200;
  std::atomic<int> finished{0};
  std::vector<std::unique_ptr<WorkerPorts>> ports;
  for (int t = 0; t < kThreads; ++t) {
    ports.push_back(std::make_unique<WorkerPorts>(window, std::stop_token{}));
  }
  std::vector<std::jthread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        ports[static_cast<std::size_t>(t)]->Ports().observer->OnEvent(
            LogMessage{"w" + std::to_string(t) + "-" + std::to_string(i)});
      }
      ++finished;
    });
  }
  ASSERT_TRUE(test::SpinUntil([&] { return finished == kThreads; }, 30000));
  // Clearing the vector joins every jthread before the text is read.
  threads.clear();

  const QStringList lines = window.LogBox()->toPlainText().split(QLatin1Char('\n'));
  std::vector<int> next(kThreads, 0);
  const QRegularExpression form(
      QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d w(\\d)-(\\d+)$"));
  int seen = 0;
  // Lines are read in pairs. The final piece left by the trailing newline has no partner, hence i
  // + 1 < size.
  for (int i = 0; i + 1 < lines.size(); i += 2) {
    const auto m = form.match(lines[i]);
    ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
    ASSERT_TRUE(lines[i + 1].isEmpty());
    const int t = m.captured(1).toInt();
    // next[t] is the index expected next from thread t, so a gap or swap within one thread fails
    // here.
    EXPECT_EQ(m.captured(2).toInt(), next[static_cast<std::size_t>(t)]++);  // call order
    ++seen;
  }
  EXPECT_EQ(seen, kThreads * kPerThread);
}

}  // namespace
}  // namespace qinghe
