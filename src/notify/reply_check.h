#pragma once

#include <string>
#include <string_view>

namespace qinghe {

// What an answer to one message means.
struct ReplyVerdict {
  bool ok = false;
  bool retry = false;  // worth another attempt (server error, rate limit by status)
  std::string detail;  // for the log line when not ok, e.g. "HTTP 500" or "错误码 310000：..."
};

// The body of a 2xx answer of the WeCom and DingTalk robots ({"errcode":0,"errmsg":"ok"}) and
// of the Feishu robot ({"code":0,"msg":"success"} or {"StatusCode":0,...}).
ReplyVerdict ReadErrcodeReply(std::string_view body);
ReplyVerdict ReadFeishuReply(std::string_view body);

}  // namespace qinghe
