#pragma once

#include <string>
#include <string_view>

#include "notify/channel_config.h"

namespace qinghe {

// What an answer to one message means.
struct ReplyVerdict {
  bool ok = false;
  bool retry = false;  // worth another attempt (server error, rate limit by status)
  std::string detail;  // for the log line when not ok, e.g. "HTTP 500" or "错误码 310000：..."
};

// Reads a channel's answer. The robots answer HTTP 200 with their own error code in the JSON:
// WeCom and DingTalk {"errcode":0,"errmsg":"ok"}, Feishu {"code":0,"msg":"success"} (older
// robots {"StatusCode":0,"StatusMessage":"success"}); a code other than 0, or an answer without
// one, is a failure. A generic webhook succeeds with any 2xx status. A 5xx status or 429 is worth
// a retry; any other status is a failure without retry.
ReplyVerdict ReadReply(ChannelKind kind, int status, std::string_view body);

// The body of a 2xx answer of the WeCom and DingTalk robots ({"errcode":0,"errmsg":"ok"}) and
// of the Feishu robot ({"code":0,"msg":"success"} or {"StatusCode":0,...}).
ReplyVerdict ReadErrcodeReply(std::string_view body);
ReplyVerdict ReadFeishuReply(std::string_view body);

}  // namespace qinghe
