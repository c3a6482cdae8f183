/*
 * Tests the notice pages. DecideNotice is checked against a table of page texts. NoticeOrigin is
 * checked on host and URL inputs. CheckUpdatePage and CheckRedirectPage fetch from a local test
 * server that serves GBK pages, can fail a request, or can hold its answer. Every failure, and a
 * stop request during a held fetch, must give an empty NoticeDecision.
 */
#include "notices/notice_pages.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stop_token>
#include <string>
#include <thread>

#include "notice_test_server.h"

namespace qinghe {
namespace {

// One table row: the page text and the expected close flag, opened address and refusal flag.
struct DecisionCase {
  const char* name;
  std::string page;
  bool close;
  std::string opened;
  bool refused;
};

// Lets gtest print a row by its name rather than as raw bytes.
void PrintTo(const DecisionCase& c, std::ostream* out) {
  *out << c.name;
}

class DecideNoticeTest : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(DecideNoticeTest, ReadsTheFieldsAndDecides) {
  const DecisionCase& c = GetParam();
  // Each page is decided both with and without a message, and show_message must follow close &&
  // with_message. For example, "other_version" never shows a message.
  for (const bool with_message : {true, false}) {
    const NoticeDecision d = DecideNotice(c.page, with_message);
    EXPECT_EQ(d.close_program, c.close) << c.page;
    EXPECT_EQ(d.show_message, c.close && with_message) << c.page;
    EXPECT_EQ(d.open_address, c.opened) << c.page;
    EXPECT_EQ(d.address_refused, c.refused) << c.page;
  }
}

// The rows pin down several rules. Each field ends at "///". The fields may come in either order
// inside other text. The first bb and the first tzdz count. Spaces around the value break the
// match. A missing, empty or non-web address still closes the program but opens nothing.
INSTANTIATE_TEST_SUITE_P(
    Pages, DecideNoticeTest,
    ::testing::Values(
        DecisionCase{"match", "bb=1.0///tzdz=http://x///", true, "http://x", false},
        DecisionCase{"either_order_inside_html",
                     "<p>青禾 tzdz=https://例子.cn/下载?v=2///</p><b>bb=1.0///</b>", true,
                     "https://例子.cn/下载?v=2", false},
        DecisionCase{"other_version", "bb=1.1///tzdz=http://x///", false, "", false},
        DecisionCase{"leading_space", "bb= 1.0///tzdz=http://x///", false, "", false},
        DecisionCase{"trailing_space", "bb=1.0 ///tzdz=http://x///", false, "", false},
        DecisionCase{"no_terminator", "bb=1.0 tzdz=http://x///", false, "", false},
        DecisionCase{"no_version_field", "tzdz=http://x///", false, "", false},
        DecisionCase{"first_version_counts", "bb=0.9///bb=1.0///tzdz=http://x///", false, "",
                     false},
        DecisionCase{"first_address_counts", "bb=1.0///tzdz=http://a///tzdz=http://b///", true,
                     "http://a", false},
        DecisionCase{"empty_address_still_closes", "bb=1.0///tzdz=///", true, "", false},
        DecisionCase{"no_address_still_closes", "bb=1.0///", true, "", false},
        DecisionCase{"file_address_refused", "bb=1.0///tzdz=file:///etc/passwd///", true, "", true},
        DecisionCase{"javascript_address_refused", "bb=1.0///tzdz=javascript:alert(1)///", true, "",
                     true},
        DecisionCase{"program_scheme_refused", "bb=1.0///tzdz=ms-settings:privacy///", true, "",
                     true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(NoticeOriginTest, HostOrUrl) {
  EXPECT_EQ(NoticeOrigin(""), "");
  EXPECT_EQ(NoticeOrigin("notice.example.cn"), "http://notice.example.cn");
  EXPECT_EQ(NoticeOrigin("https://notice.example.cn/"), "https://notice.example.cn");
  EXPECT_EQ(NoticeOrigin("http://127.0.0.1:8080"), "http://127.0.0.1:8080");
}

// Pages are stored as GBK, but the addresses are compared as UTF-8, so a match proves the fetch
// decoded them. The update check shows a message and the redirect check does not.
TEST(NoticeCheckTest, FetchesEachPageAndDecodesGbk) {
  test::NoticeTestServer server;
  server.SetPage("/ruanjian/sxjk.html", "<html>更新 bb=1.0///tzdz=http://x/下载///</html>");
  server.SetPage("/ruanjian/sxjk1.html", "bb=1.0///tzdz=https://y///");
  NoticeFetchOptions options;
  options.origin = server.Origin();

  const NoticeDecision update = CheckUpdatePage(options);
  EXPECT_TRUE(update.close_program);
  EXPECT_TRUE(update.show_message);
  EXPECT_EQ(update.open_address, "http://x/下载");

  const NoticeDecision redirect = CheckRedirectPage(options);
  EXPECT_TRUE(redirect.close_program);
  EXPECT_FALSE(redirect.show_message);
  EXPECT_EQ(redirect.open_address, "https://y");

  EXPECT_EQ(server.Requested(),
            (std::vector<std::string>{"/ruanjian/sxjk.html", "/ruanjian/sxjk1.html"}));
}

// sxjk1.html is never set, so the redirect check below gets the server's 404.
TEST(NoticeCheckTest, FailuresDecideNothing) {
  test::NoticeTestServer server;
  // An error page that happens to carry the fields is still an error.
  server.SetPage("/ruanjian/sxjk.html", "bb=1.0///tzdz=http://x///", 500);
  NoticeFetchOptions options;
  options.origin = server.Origin();
  EXPECT_EQ(CheckUpdatePage(options), NoticeDecision{});
  EXPECT_EQ(CheckRedirectPage(options), NoticeDecision{});  // 404

  // Nothing listens here, so the connection is refused right away.
  options.origin = test::UnreachableOrigin();
  EXPECT_EQ(CheckUpdatePage(options), NoticeDecision{});

  // No origin: nothing is fetched.
  EXPECT_EQ(FetchNoticePage(NoticeFetchOptions{}, kUpdatePagePath), "");
}

// The server holds its answer, so the fetch is still waiting when the stop is requested.
TEST(NoticeCheckTest, StopEndsAPendingFetch) {
  test::NoticeTestServer server;
  server.SetPage("/ruanjian/sxjk.html", "bb=1.0///tzdz=http://x///");
  server.Hold();
  std::stop_source stop;
  NoticeFetchOptions options;
  options.origin = server.Origin();
  options.stop = stop.get_token();
  // Longer than the server's own bound on holding, so a fetch that ignored the stop would get
  // the matching page.
  options.timeout_seconds = 60;

  NoticeDecision decision;
  // Preset to a non-empty value so that the final check proves the thread stored the empty
  // decision.
  decision.close_program = true;
  std::thread check([&] { decision = CheckUpdatePage(options); });
  // The stop is requested only after the request reaches the server, so it ends a fetch that is
  // already under way.
  const bool arrived = server.WaitForRequests(1);
  stop.request_stop();
  // Returns while the server still holds its answer.
  check.join();
  EXPECT_TRUE(arrived);
  EXPECT_EQ(decision, NoticeDecision{});
}

}  // namespace
}  // namespace qinghe
