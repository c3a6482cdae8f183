// The notice checks in the window: fetched in the background, then acted on in order on the UI
// thread.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/extras/notice_check.h"
#include "app/main_window.h"
#include "app/program.h"
#include "login_sim.h"
#include "notices/notice_test_server.h"
#include "support/gui/address_recorder.h"

namespace qinghe::testing {
namespace {

// This is the upper bound, in milliseconds, of each wait on the checks or the test server. A wait
// that runs out fails its assertion instead of hanging the run.
constexpr int kWaitMs = 20000;

// Checks whose actions write what they did into `events`.
NoticeChecks::Actions RecordingActions(std::vector<std::string>& events) {
  // There are three actions, in this order: show a message, open an address, close. Each one
  // appends one entry, so the expected vectors below read as the sequence of actions taken. The
  // lambdas hold `events` by reference, so it must outlive the NoticeChecks built with them.
  return {[&events] { events.push_back("message"); },
          [&events](const QUrl& address) {
            events.push_back("open " + address.toString().toStdString());
          },
          [&events] { events.push_back("close"); }};
}

// Runs one set of checks against `origin` and returns the actions taken once Finished() is true.
// qWaitFor keeps the event loop turning, which the decisions acted on in the UI thread need. On
// timeout it returns whatever was recorded so far, with a failed expectation.
std::vector<std::string> RunChecks(const std::string& origin) {
  std::vector<std::string> events;
  NoticeFetchOptions options;
  options.origin = origin;
  NoticeChecks checks(options, RecordingActions(events));
  checks.Start();
  EXPECT_TRUE(QTest::qWaitFor([&] { return checks.Finished(); }, kWaitMs));
  return events;
}

// The program set up with its data in `data` and its notice checks reading `origin`, through
// the start-up sequence, with the window shown.
void StartProgram(ProgramContext& context, const QTemporaryDir& data, const std::string& origin) {
  ProgramOptions options;
  options.direct_connection = true;
  options.data_dir = data.path();
  options.notice_url = QString::fromStdString(origin);
  QString error;
  // An ASSERT in a void helper only returns from the helper. Callers therefore wrap the call in
  // ASSERT_NO_FATAL_FAILURE so the test stops too.
  ASSERT_TRUE(PrepareProgram(context, options, &error)) << error.toStdString();
  OnMainWindowCreated(context);
  context.window->show();
}

// One table row holds the text served for each of the two notice pages and the actions expected
// from them, in order.
struct PagesCase {
  std::string update_page;
  std::string redirect_page;
  std::vector<std::string> events;
};

TEST(NoticeChecksTest, ActsOnBothPagesInOrder) {
  // Judging by the first two rows, a page like this leads to no action. It fills whichever page a
  // row does not test.
  const std::string other = "bb=0.9///tzdz=http://old///";
  // The first page gives message, open, close. The second gives open, close without a message.
  // When both pages act, the first page's actions come first, and field order within a page does
  // not matter. A different value, a space before the value or missing "///" separators give
  // nothing. An empty address gives a message and close but no open. Addresses with a file: or
  // javascript: scheme are not opened.
  const PagesCase cases[] = {
      {"bb=1.0///tzdz=http://x///", other, {"message", "open http://x", "close"}},
      {other, "bb=1.0///tzdz=https://y/z///", {"open https://y/z", "close"}},
      {"bb=1.0///tzdz=http://a///",
       "tzdz=http://b///bb=1.0///",
       {"message", "open http://a", "close", "open http://b", "close"}},
      {"bb=1.1///tzdz=http://x///", other, {}},
      {"bb= 1.0///tzdz=http://x///", other, {}},
      {"bb=1.0 tzdz=http://x", other, {}},
      {"bb=1.0///tzdz=///", other, {"message", "close"}},
      {"bb=1.0///tzdz=file:///etc/passwd///",
       "bb=1.0///tzdz=javascript:alert(1)///",
       {"message", "close", "close"}},
  };
  // Each row gets a fresh server, so no page or request from an earlier row carries over.
  for (const PagesCase& c : cases) {
    SCOPED_TRACE(c.update_page + " | " + c.redirect_page);
    test::NoticeTestServer server;
    server.SetPage("/ruanjian/sxjk.html", c.update_page);
    server.SetPage("/ruanjian/sxjk1.html", c.redirect_page);
    EXPECT_EQ(RunChecks(server.Origin()), c.events);
  }
}

TEST(NoticeChecksTest, AnUnreachableHostChangesNothing) {
  // A host that cannot be reached leads to no action at all, not even a close.
  EXPECT_TRUE(RunChecks(test::UnreachableOrigin()).empty());
}

TEST(NoticeChecksTest, TheSimulatorsNoticePagesAreRead) {
  LoginSim::Start();
  // The page wraps the fields in HTML and other text. The expected events show that the fields are
  // still found there and that a non-ASCII address passes through unchanged.
  LoginSim::Control().SetNotice(0,
                                "<p>青禾店铺上新监控 bb=1.0///tzdz=http://127.0.0.1/下载///</p>");
  const std::vector<std::string> events = RunChecks(LoginSim::Base());
  LoginSim::Stop();
  EXPECT_EQ(events, (std::vector<std::string>{"message", "open http://127.0.0.1/下载", "close"}));
}

TEST(NoticeChecksTest, TheWindowWorksWhileThePagesAreFetchedThenCloses) {
  test::NoticeTestServer server;
  server.SetPage("/ruanjian/sxjk.html", "bb=1.0///tzdz=http://x/update///");
  // Hold keeps the server from answering until Release, so the window can be examined while the
  // fetch is outstanding.
  server.Hold();
  AddressRecorder recorder;
  MainWindow window;
  window.show();
  // The message the update page triggers is answered with OK in advance, so the test does not
  // depend on a user answering it.
  window.Messages().QueueAnswer(MessageAnswer::kOk);

  NoticeChecks* checks = StartNoticeChecks(window, QString::fromStdString(server.Origin()));
  ASSERT_NE(checks, nullptr);
  // Start-up is over and the window handles events while the server holds its answer.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !server.Requested().empty(); }, kWaitMs));
  window.WriteLog("still here");
  QTest::qWait(20);
  EXPECT_FALSE(checks->Finished());
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.Messages().ShownTexts().isEmpty());

  server.Release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return checks->Finished(); }, kWaitMs));
  // After the release, the first page's actions all happen: one message of kind kOk, the address
  // passed to the recorder, and the window closed.
  EXPECT_EQ(window.Messages().ShownTexts(), QStringList{QStringLiteral("软件已更新")});
  EXPECT_EQ(window.Messages().LastKind(), MessageKind::kOk);
  EXPECT_EQ(recorder.OpenedTexts(), QStringList{QStringLiteral("http://x/update")});
  EXPECT_FALSE(window.isVisible());
}

TEST(NoticeChecksTest, ClosingTheProgramStopsAPendingFetch) {
  test::NoticeTestServer server;
  server.SetPage("/ruanjian/sxjk.html", "bb=1.0///tzdz=http://x///");
  server.Hold();
  std::vector<std::string> events;
  NoticeFetchOptions options;
  options.origin = server.Origin();
  options.timeout_seconds = 60;  // longer than the server holds an answer
  {
    NoticeChecks checks(options, RecordingActions(events));
    checks.Start();
    ASSERT_TRUE(server.WaitForRequests(1));
  }  // returns while the server still holds the answer
  // The checks object is already destroyed here. Releasing the held answer and turning the event
  // loop for 50 ms shows that a late answer changes nothing in `events`, which is still alive.
  server.Release();
  QTest::qWait(50);
  EXPECT_TRUE(events.empty());
}

TEST(NoticeChecksTest, ProgramStartUpRunsTheChecksFromTheNoticeOption) {
  test::NoticeTestServer server;
  server.SetPage("/ruanjian/sxjk1.html", "bb=1.0///tzdz=https://example.cn/new///");
  AddressRecorder recorder;
  QTemporaryDir data;
  ProgramContext context;
  ASSERT_NO_FATAL_FAILURE(StartProgram(context, data, server.Origin()));
  // Program start-up itself launches the checks from notice_url, and the window closing shows they
  // acted. Only the second page is set, which opens without a message, so no message text is
  // expected.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !context.window->isVisible(); }, kWaitMs));
  EXPECT_EQ(recorder.OpenedTexts(), QStringList{QStringLiteral("https://example.cn/new")});
  EXPECT_TRUE(context.window->Messages().ShownTexts().isEmpty());
  ProgramExit(context);
}

TEST(NoticeChecksTest, AnAnswerNotYetActedOnIsDroppedOnCancel) {
  test::NoticeTestServer server;
  server.SetPage("/ruanjian/sxjk.html", "bb=1.0///tzdz=http://x///");
  std::vector<std::string> events;
  NoticeFetchOptions options;
  options.origin = server.Origin();
  NoticeChecks checks(options, RecordingActions(events));
  checks.Start();
  ASSERT_TRUE(server.WaitForRequests(2));
  // Both answers are in and their decisions wait in the event queue; no event is processed.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  checks.Cancel();
  QTest::qWait(100);
  EXPECT_TRUE(events.empty());
  // A cancelled run does not report Finished, even though both answers had arrived.
  EXPECT_FALSE(checks.Finished());
}

TEST(NoticeChecksTest, NoNoticeActionOnceTheProgramExits) {
  test::NoticeTestServer server;
  server.SetPage("/ruanjian/sxjk.html", "bb=1.0///tzdz=http://x/update///");
  server.Hold();
  AddressRecorder recorder;
  QTemporaryDir data;
  ProgramContext context;
  ASSERT_NO_FATAL_FAILURE(StartProgram(context, data, server.Origin()));
  context.window->Messages().QueueAnswer(MessageAnswer::kOk);
  ASSERT_TRUE(server.WaitForRequests(1));

  // A worker that takes its time to end keeps the exit processing events for a while, and the
  // notice answer arrives just as the exit begins.
  const auto stop_all = context.hooks.request_stop_all;
  const auto all_finished = context.hooks.all_workers_finished;
  std::chrono::steady_clock::time_point exit_began;
  context.hooks.request_stop_all = [&, stop_all] {
    exit_began = std::chrono::steady_clock::now();
    if (stop_all) stop_all();
    server.Release();
  };
  context.hooks.all_workers_finished = [&, all_finished] {
    return (!all_finished || all_finished()) &&
           std::chrono::steady_clock::now() - exit_began > std::chrono::milliseconds(1500);
  };
  ProgramExit(context);
  // Although the answer arrived during the exit, with events running, no address was opened.
  EXPECT_TRUE(recorder.opened.isEmpty());
}

TEST(NoticeChecksTest, NoNoticeHostNoChecks) {
  MainWindow window;
  // The nullptr expectation only applies to builds with no notice origin. NoticeOriginFor keeps
  // scheme, host and port and drops the trailing slash.
  if (BuildNoticeOrigin().empty()) {
    EXPECT_EQ(StartNoticeChecks(window, QString()), nullptr);
  }
  EXPECT_EQ(NoticeOriginFor(QStringLiteral("http://127.0.0.1:9/")), "http://127.0.0.1:9");
}

}  // namespace
}  // namespace qinghe::testing
