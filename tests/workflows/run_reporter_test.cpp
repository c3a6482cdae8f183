// Where a run's events go: the front's observer, the boxes' observer (the unattended one for a
// timed run), and the box the user sees for each marketplace outcome.
#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <vector>

#include "support/event_recorder.h"
#include "workflows/run_reporter.h"

namespace qinghe {
namespace {

using testing::EventRecorder;
using testing::ShownBox;

// Each marketplace outcome becomes exactly one box of a fixed text and kind on the box observer.
// The front observer gets nothing for it.
TEST(RunReporterTest, EachMarketOutcomeBecomesItsBoxOnTheBoxObserver) {
  struct Case {
    MarketNotice notice;
    ShownBox box;
  };
  const Case cases[] = {
      {MarketNotice::kLoginNeeded, {"请登陆淘宝账号", MessageKind::kOk}},
      {MarketNotice::kShopStampNoTable, {"12131", MessageKind::kOk}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box.text);
    EventRecorder front, boxes;
    // The last argument is the stop token; a default-constructed one can never report a stop.
    RunReporter reporter(&front, &boxes, {});
    reporter.OnEvent(MarketOutcome{c.notice});
    EXPECT_EQ(boxes.Boxes(), std::vector<ShownBox>{c.box});
    EXPECT_TRUE(front.Described().empty());
  }
}

TEST(RunReporterTest, LinesAndBarsGoToTheFrontAndBoxesWithTheirAnswersToTheBoxObserver) {
  EventRecorder front, boxes;
  boxes.QueueAnswer(MessageAnswer::kYes);
  RunReporter reporter(&front, &boxes, {});
  reporter.OnEvent(LogMessage{"一行"});
  reporter.OnEvent(ProgressChange{ProgressBar::kItems, ProgressChange::What::kMaximum, 7});
  // AskBox shows the question on the box observer and returns the answer queued there.
  EXPECT_EQ(AskBox(&reporter, "是否继续", MessageKind::kYesNo), MessageAnswer::kYes);

  EXPECT_EQ(front.LogLines(), std::vector<std::string>{"一行"});
  EXPECT_EQ(front.Bar(ProgressBar::kItems).maximum, 7);
  EXPECT_TRUE(front.Boxes().empty());
  EXPECT_EQ(boxes.Boxes(), (std::vector<ShownBox>{{"是否继续", MessageKind::kYesNo}}));
  // The box observer gets only boxes; log lines and progress bars go only to the front.
  EXPECT_TRUE(boxes.LogLines().empty());
}

TEST(RunReporterTest, AfterTheStopNothingGoesAnywhereAndQuestionsAnswerNo) {
  EventRecorder front, boxes;
  boxes.QueueAnswer(MessageAnswer::kYes);
  std::stop_source stop;
  RunReporter reporter(&front, &boxes, stop.get_token());
  // The stop is requested before any event, so every later event is dropped.
  stop.request_stop();
  reporter.OnEvent(LogMessage{"迟到"});
  reporter.OnEvent(MarketOutcome{MarketNotice::kLoginNeeded});
  // The queued Yes is never taken: after the stop, a question answers No without being shown.
  EXPECT_EQ(AskBox(&reporter, "是否继续", MessageKind::kYesNo), MessageAnswer::kNo);
  EXPECT_TRUE(front.Described().empty());
  EXPECT_TRUE(boxes.Described().empty());
}

TEST(RunReporterTest, WithoutABoxObserverBoxesAreDroppedWithTheirDefaults) {
  EventRecorder front;
  // With no box observer, each box is dropped and its question gets the default answer for its
  // kind.
  RunReporter reporter(&front, nullptr, {});
  reporter.OnEvent(MarketOutcome{MarketNotice::kLoginNeeded});
  EXPECT_EQ(AskBox(&reporter, "是否继续", MessageKind::kYesNo), MessageAnswer::kNo);
  // An OK box answers Ok, while a yes/no question answers No.
  EXPECT_EQ(AskBox(&reporter, "获取数据异常终止", MessageKind::kOkExclamation), MessageAnswer::kOk);
  EXPECT_TRUE(front.Described().empty());
}

}  // namespace
}  // namespace qinghe
