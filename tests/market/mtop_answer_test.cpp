/*
 * Table-driven unit tests of CheckMtopAnswer, which turns one raw gateway answer into a status
 * without any network. Each case gives the call it belongs to, the body as received (jsonp, plain
 * JSON, html or cut short) and the url reached after redirects. Each case then checks the status,
 * whether the token itself was refused, the ret text, the check address that may be opened and,
 * when a market origin is given, the check address refused. The last test shows that data members
 * are found by parsing rather than by position, and how a list given as an object is counted.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "market/mtop_call.h"

namespace qinghe {
namespace {

using S = MarketStatus;

// One expected classification of a body; the constructor's defaults let most rows give just a
// status and a ret text.
struct AnswerCase {
  // Defaults are no token refusal and empty ret, verify and final urls, so a row lists only what
  // it expects beyond the status.
  AnswerCase(const char* what_, const MtopCall* call_, std::string answer_, S status_,
             bool token_refused_ = false, std::string ret_ = {}, std::string verify_url_ = {},
             std::string final_url_ = {})
      : what(what_),
        call(call_),
        answer(std::move(answer_)),
        status(status_),
        token_refused(token_refused_),
        ret(std::move(ret_)),
        verify_url(std::move(verify_url_)),
        final_url(std::move(final_url_)) {}

  const char* what;
  // Which call the answer belongs to; item-gone codes count only for the details call, as the
  // list-call row with an item code shows.
  const MtopCall* call;
  std::string answer;
  S status;
  // True for refusals of the token or of a signature made with it; session, sid and need-login
  // refusals keep it false.
  bool token_refused;
  // The ret entries as read, joined by commas, e.g. FAIL_SYS_USER_VALIDATE and RGV587_ERROR::SM
  // become one string; a cut answer keeps its quoted text.
  std::string ret;
  // The check address to open; empty unless the status is a verification and an accepted address
  // was found.
  std::string verify_url;
  // The url the answer came from after redirects; when the body has no ret, a check or login page
  // here decides the status.
  std::string final_url;
};

TEST(CheckMtopAnswer, TellsTheGatewaysRefusalsApart) {
  // A check address on the marketplace gateway's own https host, expected back from every form of
  // check below.
  const std::string punish = "https://h5api.m.taobao.com/_____tmd_____/punish?x5secdata=x&x5step=1";
  // An address counts only from data.url, an rgv587 body or the final url, never from text inside
  // an html body; the token-empty marker counts only in a body that does not parse, never in a
  // successful answer's data.
  const AnswerCase cases[] = {
      {"token empty", &kNewArrivalListCall,
       R"(mtopjsonp1({"ret":["FAIL_SYS_TOKEN_EMPTY::令牌为空"],"data":{}}))", S::kLoginNeeded, true,
       "FAIL_SYS_TOKEN_EMPTY::令牌为空"},
      {"token expired (the gateway's own spelling)", &kNewArrivalListCall,
       R"(mtopjsonp1({"ret":["FAIL_SYS_TOKEN_EXOIRED::令牌过期"],"data":{}}))", S::kLoginNeeded,
       true, "FAIL_SYS_TOKEN_EXOIRED::令牌过期"},
      {"signature made with a stale token", &kItemDetailsCall,
       R"(mtopjsonp3({"ret":["FAIL_SYS_ILLEGAL_ACCESS::非法请求"],"data":{}}))", S::kLoginNeeded,
       true, "FAIL_SYS_ILLEGAL_ACCESS::非法请求"},
      {"session expired", &kItemDetailsCall,
       R"(mtopjsonp3({"ret":["FAIL_SYS_SESSION_EXPIRED::Session过期"],"data":{}}))",
       S::kLoginNeeded, false, "FAIL_SYS_SESSION_EXPIRED::Session过期"},
      {"sid invalid", &kItemDetailsCall, R"(mtopjsonp3({"ret":["FAIL_SYS_SID_INVALID::x"]}))",
       S::kLoginNeeded, false, "FAIL_SYS_SID_INVALID::x"},
      {"need login", &kItemDetailsCall, R"(mtopjsonp3({"ret":["ANDROID_SYS_NEED_LOGIN::x"]}))",
       S::kLoginNeeded, false, "ANDROID_SYS_NEED_LOGIN::x"},
      {"security check with its address", &kItemDetailsCall,
       R"(mtopjsonp3({"ret":["FAIL_SYS_USER_VALIDATE","RGV587_ERROR::SM"],"data":{"url":")" +
           punish + R"("}}))",
       S::kVerificationNeeded, false, "FAIL_SYS_USER_VALIDATE,RGV587_ERROR::SM", punish},
      {"plain JSON with rgv587_flag", &kItemDetailsCall,
       R"({"rgv587_flag":"sm","url":")" + punish + R"("})", S::kVerificationNeeded, false, "",
       punish},
      {"check page reached through a redirect", &kNewArrivalListCall,
       "<html><body>验证</body></html>", S::kVerificationNeeded, false, "", punish, punish},
      {"a page naming a check address is no check", &kNewArrivalListCall,
       "<html><script>location.href='" + punish + "'</script></html>", S::kFailed},
      {"redirect to the login page", &kNewArrivalListCall, "<html>login</html>", S::kLoginNeeded,
       false, "", "", "https://login.m.taobao.com/login.htm?redirectURL=x"},
      {"traffic limit", &kNewArrivalListCall,
       R"(mtopjsonp1({"ret":["FAIL_SYS_TRAFFIC_LIMIT::哎哟喂,被挤爆啦,请稍后重试!"],"data":{}}))",
       S::kRateLimited, false, "FAIL_SYS_TRAFFIC_LIMIT::哎哟喂,被挤爆啦,请稍后重试!"},
      {"flow limit", &kItemDetailsCall, R"(mtopjsonp3({"ret":["FAIL_SYS_FLOWLIMIT::x"]}))",
       S::kRateLimited, false, "FAIL_SYS_FLOWLIMIT::x"},
      {"unknown application key", &kItemDetailsCall,
       R"(mtopjsonp3({"ret":["FAIL_SYS_APPKEY_NOT_EXIST::AppKey不存在"],"data":{}}))",
       S::kAppKeyUnknown, false, "FAIL_SYS_APPKEY_NOT_EXIST::AppKey不存在"},
      {"item missing", &kItemDetailsCall,
       R"(mtopjsonp3({"ret":["ERRCODE_QUERY_DETAIL_FAIL::宝贝不存在"],"data":{}}))", S::kItemGone,
       false, "ERRCODE_QUERY_DETAIL_FAIL::宝贝不存在"},
      {"item deleted", &kItemDetailsCall,
       R"(mtopjsonp3({"ret":["FAIL_BIZ_ITEM_DEL_NOT_FOUND::商品已删除"],"data":{}}))", S::kItemGone,
       false, "FAIL_BIZ_ITEM_DEL_NOT_FOUND::商品已删除"},
      {"item not found", &kItemDetailsCall,
       R"(mtopjsonp3({"ret":["FAIL_BIZ_ITEM_NOT_FOUND::宝贝不存在"],"data":{}}))", S::kItemGone,
       false, "FAIL_BIZ_ITEM_NOT_FOUND::宝贝不存在"},
      {"an item code on the list call is a plain failure", &kNewArrivalListCall,
       R"(mtopjsonp1({"ret":["FAIL_BIZ_ITEM_NOT_FOUND::x"],"data":{}}))", S::kFailed, false,
       "FAIL_BIZ_ITEM_NOT_FOUND::x"},
      {"html error page", &kItemDetailsCall, "<html><body>502</body></html>", S::kFailed},
      {"empty body", &kItemDetailsCall, "", S::kFailed},
      {"truncated answer keeps what it said", &kNewArrivalListCall,
       R"(mtopjsonp1({"ret":["SUCCESS::调用成功"],"data":{"list":[{"firstItem":{"itemId":"1)",
       S::kFailed, false, R"("SUCCESS::调用成功")"},
      {"令牌为空 in an answer that does not parse", &kItemDetailsCall, "令牌为空 mtopjsonp3({",
       S::kLoginNeeded, true},
      {"jsonp whose payload is not JSON", &kItemDetailsCall, "mtopjsonp3(oops)", S::kFailed},
      {"no ret member at all", &kItemDetailsCall, R"(mtopjsonp3({"data":{}}))", S::kFailed},
      {"another failure code", &kItemDetailsCall, R"(mtopjsonp3({"ret":["FAIL_SYS_SERVICE::x"]}))",
       S::kFailed, false, "FAIL_SYS_SERVICE::x"},
      {"令牌为空 inside a SUCCESS answer's data is data", &kItemDetailsCall,
       R"(mtopjsonp3({"ret":["SUCCESS::ok"],"data":{"t":"令牌为空"}}))", S::kOk, false,
       "SUCCESS::ok"},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.what);
    // No market origin is passed here; the next test passes one.
    const MtopAnswerCheck check = CheckMtopAnswer(*c.call, c.answer, c.final_url);
    EXPECT_EQ(check.status, c.status);
    EXPECT_EQ(check.token_refused, c.token_refused);
    EXPECT_EQ(check.ret, c.ret);
    EXPECT_EQ(check.verify_url, c.verify_url);
  }
}

TEST(CheckMtopAnswer, OpensOnlyCheckAddressesOnTheMarketplace) {
  // The origin the client was pointed at: the only host besides the marketplace whose check
  // addresses are accepted, and only with this scheme and port.
  const std::string market = "http://127.0.0.1:8080";
  // Wraps a url as data.url of a user-validate refusal, the usual shape of a check.
  const auto check_with_url = [](const std::string& url) {
    return R"(mtopjsonp3({"ret":["FAIL_SYS_USER_VALIDATE::x"],"data":{"url":")" + url + R"("}}))";
  };
  struct Case {
    const char* what;
    std::string answer;
    std::string final_url;
    S status;
    std::string verify_url;
    // The address that was found but not accepted; the status stays a verification with nothing to
    // open.
    std::string refused_url;
  };
  const std::string ok = "https://h5api.m.taobao.com/_____tmd_____/punish?x5secdata=x";
  const std::string evil = "https://evil.example/punish?x5secdata=x";
  // Only the marketplace host over https and the exact market origin pass; a longer host, plain
  // http and another port are each refused and reported, and a cut answer is a failure with no
  // address at all.
  const Case cases[] = {
      {"the marketplace's own check", check_with_url(ok), "", S::kVerificationNeeded, ok, ""},
      {"the --market origin", check_with_url(market + "/punish?x=1"), "", S::kVerificationNeeded,
       market + "/punish?x=1", ""},
      {"another host", check_with_url(evil), "", S::kVerificationNeeded, "", evil},
      {"a look-alike host", check_with_url("https://h5api.m.taobao.com.evil.example/punish"), "",
       S::kVerificationNeeded, "", "https://h5api.m.taobao.com.evil.example/punish"},
      {"the marketplace over plain http", check_with_url("http://h5api.m.taobao.com/punish"), "",
       S::kVerificationNeeded, "", "http://h5api.m.taobao.com/punish"},
      {"another port of the market's host", check_with_url("http://127.0.0.1:8081/punish"), "",
       S::kVerificationNeeded, "", "http://127.0.0.1:8081/punish"},
      {"rgv587 naming another host", R"({"rgv587_flag":"sm","url":")" + evil + R"("})", "",
       S::kVerificationNeeded, "", evil},
      {"a redirect to another host's check page", "<html>验证</html>", evil, S::kVerificationNeeded,
       "", evil},
      // A check without data.url: a title that names a check page is not taken for it.
      {"a seller's title is no address",
       R"(mtopjsonp3({"ret":["FAIL_SYS_USER_VALIDATE::x"],"data":{"title":")" + ok + R"("}}))", "",
       S::kVerificationNeeded, "", ""},
      // A list cut inside a seller's title that names a check page: a failed call, not a check.
      {"a cut answer holding punish",
       R"(mtopjsonp1({"ret":["SUCCESS::调用成功"],"data":{"list":[{"firstItem":{"title":"http://evil.example/punish?)",
       "", S::kFailed, "", ""},
      {"a cut rgv587 answer", R"({"rgv587_flag":"sm","url":")" + ok, "", S::kFailed, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every row is checked against the same market origin, the fourth argument.
    const MtopAnswerCheck check = CheckMtopAnswer(kItemDetailsCall, c.answer, c.final_url, market);
    EXPECT_EQ(check.status, c.status);
    EXPECT_EQ(check.verify_url, c.verify_url);
    // A refused address is reported apart from verify_url, so the caller can name it without
    // opening it.
    EXPECT_EQ(check.refused_verify_url, c.refused_url);
  }
}

TEST(CheckMtopAnswer, ReadsTheDataWhateverTheOrderOfTheMembers) {
  // Two rows whose second item id is 2, the value read back below.
  const std::string list = R"({"firstItem":{"itemId":"1"}},{"firstItem":{"itemId":"2"}})";
  const std::string shapes[] = {
      // The usual shape: the list last in data, data last in the answer.
      R"(mtopjsonp1({"api":"a","v":"1.1","ret":["SUCCESS::调用成功"],"data":{"hasMore":false,"list":[)" +
          list + "]}})",
      // Members in another order, which cutting at "}]}})" would have read as an empty list.
      R"(mtopjsonp1({"data":{"list":[)" + list +
          R"(],"hasMore":false},"ret":["SUCCESS::调用成功"]}))",
      // Another callback name and a trailing semicolon.
      R"(mtopjsonp7({"ret":["SUCCESS::调用成功"],"data":{"list":[)" + list + "]}});",
  };
  // Each shape must give the same two rows.
  for (const std::string& answer : shapes) {
    SCOPED_TRACE(answer);
    const MtopAnswerCheck check = CheckMtopAnswer(kNewArrivalListCall, answer);
    ASSERT_EQ(check.status, S::kOk);
    // Both rows are found whatever precedes or follows the list.
    EXPECT_EQ(check.answer.GetCount("data.list"), 2);
    EXPECT_EQ(check.answer.GetText("data.list[1].firstItem.itemId"), "2");
  }

  // An empty list is a success with no rows.
  const MtopAnswerCheck empty = CheckMtopAnswer(
      kNewArrivalListCall, R"(mtopjsonp1({"ret":["SUCCESS::调用成功"],"data":{"list":[]}}))");
  ASSERT_EQ(empty.status, S::kOk);
  // GetCountPresent counts entries actually there, so an empty list gives 0 and is still kOk.
  EXPECT_EQ(empty.answer.GetCountPresent("data.list"), 0);

  // A list that only claims a length has no rows to walk.
  const MtopAnswerCheck bomb = CheckMtopAnswer(
      kNewArrivalListCall,
      R"(mtopjsonp1({"ret":["SUCCESS::调用成功"],"data":{"list":{"length":200000000}}}))");
  ASSERT_EQ(bomb.status, S::kOk);
  // GetCount reports the length the object claims, while GetCountPresent gives 1 for the object
  // itself, so a walk bounded by it reads one entry instead of two hundred million.
  EXPECT_EQ(bomb.answer.GetCount("data.list"), 200000000);
  EXPECT_EQ(bomb.answer.GetCountPresent("data.list"), 1);
}

}  // namespace
}  // namespace qinghe
