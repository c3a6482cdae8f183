#include "notify/reply_check.h"

#include <nlohmann/json.hpp>

#include "notify/message_pages.h"

namespace qinghe {
namespace {

using nlohmann::json;

// The error code and message of a robot's JSON answer; false when there is no code.
bool ReadCode(const json& answer, const char* code_key, const char* message_key, long long& code,
              std::string& message) {
  const auto c = answer.find(code_key);
  if (c == answer.end() || !c->is_number_integer()) return false;
  code = c->get<long long>();
  const auto m = answer.find(message_key);
  if (m != answer.end() && m->is_string()) message = m->get<std::string>();
  return true;
}

}  // namespace

ReplyVerdict ReadReply(ChannelKind kind, int status, std::string_view body) {
  if (status >= 500 || status == 429) {
    return {false, true, "HTTP " + std::to_string(status)};
  }
  if (status < 200 || status >= 300) {
    return {false, false, "HTTP " + std::to_string(status)};
  }
  if (kind == ChannelKind::kWebhook || kind == ChannelKind::kEmail) return {true, false, {}};

  const json answer = json::parse(body, nullptr, false);
  long long code = 0;
  std::string message;
  bool has_code = false;
  if (answer.is_object()) {
    if (kind == ChannelKind::kFeishu) {
      has_code = ReadCode(answer, "code", "msg", code, message) ||
                 ReadCode(answer, "StatusCode", "StatusMessage", code, message);
    } else {
      has_code = ReadCode(answer, "errcode", "errmsg", code, message);
    }
  }
  if (!has_code) return {false, false, "应答中没有错误码：" + ShortenUtf8(body, 200)};
  if (code != 0) {
    return {false, false, "错误码 " + std::to_string(code) + "：" + ShortenUtf8(message, 200)};
  }
  return {true, false, {}};
}

}  // namespace qinghe
