#include "market/mtop_get.h"

#include <utility>

#include "market/mtop_sign.h"
#include "ports/message_port.h"
#include "web/http_object_request.h"
#include "web/session.h"
#include "web/text_helpers.h"

namespace qinghe {

MtopGetResult MtopGet(const MarketContext& context, const MtopCall& call, std::string_view data,
                      std::string_view log_prefix) {
  const std::string t = CurrentTimestamp();
  const std::string sign = MtopSign(context.session->MtopToken(), data, t);

  HttpObjectParams params;
  params.url = MtopUrl(call, context.endpoints.h5_api, t, sign, data);
  params.method_index = 0;
  params.timeout_seconds = context.timeout_seconds;
  params.stop = context.stop;
  params.extra_ca_file = context.extra_ca_file;
  const HttpObjectResult answer = HttpObjectRequest(std::move(params), *context.session);
  if (context.stop.stop_requested()) return {};

  MtopAnswerCheck check = CheckMtopAnswer(call, answer.body);
  if (check.verdict == MtopAnswerVerdict::kAccepted) return {true, std::move(check.json)};

  WriteMarketLog(context, std::string(log_prefix) + "可能登陆失效");
  if (check.verdict == MtopAnswerVerdict::kGatewayFailed) {
    WriteMarketLog(context, std::string(log_prefix) + " ret:" + check.ret);
  }
  if (context.messages != nullptr && !context.stop.stop_requested()) {
    context.messages->ShowMessage("请登陆淘宝账号", MessageKind::kOk);
  }
  return {};
}

std::string MtopTokenUrl(std::string_view h5_origin) {
  return std::string(h5_origin) +
         "/h5/mtop.taobao.baichuan.smb.get/1.0/?jsv=2.4.0&appKey=30691825&t=&sign="
         "&api=mtop.taobao.baichuan.smb.get&v=1.0&type=originaljson&dataType=jsonp"
         "&timeout=10000";
}

std::string FetchMtopToken(Session& session, const Endpoints& endpoints,
                           const std::stop_token& stop, int timeout_seconds,
                           const std::string& extra_ca_file) {
  HttpObjectParams params;
  params.url = MtopTokenUrl(endpoints.h5_api);
  params.method_index = 1;  // POST with an empty body
  params.timeout_seconds = timeout_seconds;
  params.stop = stop;
  params.extra_ca_file = extra_ca_file;
  const HttpObjectResult answer = HttpObjectRequest(std::move(params), session);
  if (stop.stop_requested()) return session.MtopToken();
  const std::string merged = answer.cookies.value_or(session.SessionCookies());
  std::string token = TextBetween(merged, "_m_h5_tk=", "_");
  session.SetMtopToken(token);
  return token;
}

}  // namespace qinghe
