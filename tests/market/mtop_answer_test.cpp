#include <gtest/gtest.h>

#include <string>

#include "market/mtop_call.h"

namespace qinghe {
namespace {

using V = MtopAnswerVerdict;

struct AnswerCase {
  const char* what;
  const MtopCall* call;
  std::string answer;
  V verdict;
  std::string json;  // for kAccepted
  std::string ret;   // for kGatewayFailed
};

TEST(CheckMtopAnswer, JudgesAndUnwrapsGatewayAnswers) {
  const std::string list_ok =
      R"(mtopjsonp1({"api":"mtop.shop.newarrival.list.get","v":"1.1","ret":["SUCCESS::调用成功"],)"
      R"("data":{"list":[{"firstItem":{"itemId":"1"}}]}}))";
  const std::string details_json =
      R"({"api":"mtop.taobao.detail.getdetail","ret":["SUCCESS::调用成功"],"data":{"item":{"favcount":"5"}}})";
  const AnswerCase cases[] = {
      {"list answer cut at its end marker", &kNewArrivalListCall, list_ok, V::kAccepted,
       R"({"api":"mtop.shop.newarrival.list.get","v":"1.1","ret":["SUCCESS::调用成功"],)"
       R"("data":{"list":[{"firstItem":{"itemId":"1"}}]}})",
       ""},
      {"details answer ending in two braces gives the whole object", &kItemDetailsCall,
       "mtopjsonp3(" + details_json + ")", V::kAccepted, details_json, ""},
      {"empty list with SUCCESS: only the closing text", &kNewArrivalListCall,
       R"(mtopjsonp1({"ret":["SUCCESS::调用成功"],"data":{"list":[]}}))", V::kAccepted, "}]}}", ""},
      {"end marker inside a title: a fragment up to it", &kNewArrivalListCall,
       R"(mtopjsonp1({"ret":["SUCCESS::x"],"data":{"list":[{"firstItem":{"title":"a}]}})b"}}]}}))",
       V::kAccepted, R"({"ret":["SUCCESS::x"],"data":{"list":[{"firstItem":{"title":"a}]}})", ""},
      {"token empty", &kNewArrivalListCall,
       R"(mtopjsonp1({"ret":["FAIL_SYS_TOKEN_EMPTY::令牌为空"],"data":{}}))", V::kLoginRejected, "",
       ""},
      {"illegal access", &kItemDetailsCall,
       R"(mtopjsonp3({"ret":["FAIL_SYS_ILLEGAL_ACCESS::非法请求"],"data":{}}))", V::kLoginRejected,
       "", ""},
      {"令牌为空 anywhere, even in a SUCCESS answer", &kItemDetailsCall,
       R"(mtopjsonp3({"ret":["SUCCESS::ok"],"data":{"t":"令牌为空"}}))", V::kLoginRejected, "", ""},
      {"html page", &kItemDetailsCall, "<html><body>502</body></html>", V::kLoginRejected, "", ""},
      {"empty body", &kItemDetailsCall, "", V::kLoginRejected, "", ""},
      {"expired token", &kNewArrivalListCall,
       R"(mtopjsonp1({"ret":["FAIL_SYS_TOKEN_EXOIRED::令牌过期"],"data":{}}))", V::kGatewayFailed,
       "", "FAIL_SYS_TOKEN_EXOIRED::令牌过期"},
      {"several ret texts", &kItemDetailsCall,
       R"(mtopjsonp3({"ret":["FAIL_SYS_USER_VALIDATE","RGV587_ERROR::SM"],"data":{}}))",
       V::kGatewayFailed, "", "FAIL_SYS_USER_VALIDATE,RGV587_ERROR::SM"},
      {"truncated answer", &kNewArrivalListCall,
       R"(mtopjsonp1({"ret":["SUCCESS::调用成功"],"data":{"list":[{"firstItem":{"itemId":"1)",
       V::kGatewayFailed, "", R"("SUCCESS::调用成功")"},
      {"jsonp whose payload is not JSON", &kItemDetailsCall, "mtopjsonp3(oops)", V::kGatewayFailed,
       "", ""},
      {"no ret member at all", &kItemDetailsCall, R"(mtopjsonp3({"data":{}}))", V::kGatewayFailed,
       "", ""},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.what);
    const MtopAnswerCheck check = CheckMtopAnswer(*c.call, c.answer);
    EXPECT_EQ(check.verdict, c.verdict);
    if (c.verdict == V::kAccepted) {
      EXPECT_EQ(check.json, c.json);
    }
    if (c.verdict == V::kGatewayFailed) {
      EXPECT_EQ(check.ret, c.ret);
    }
  }
}

}  // namespace
}  // namespace qinghe
