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

// The verdict on a robot's answer: its error code 0 is a success; another code, or none, a
// failure without retry.
ReplyVerdict CodeVerdict(bool has_code, long long code, const std::string& message,
                         std::string_view body) {
  if (!has_code) return {false, false, "应答中没有错误码：" + ShortenUtf8(body, 200)};
  if (code != 0) {
    return {false, false, "错误码 " + std::to_string(code) + "：" + ShortenUtf8(message, 200)};
  }
  return {true, false, {}};
}

}  // namespace

ReplyVerdict ReadErrcodeReply(std::string_view body) {
  const json answer = json::parse(body, nullptr, false);
  long long code = 0;
  std::string message;
  const bool has_code = answer.is_object() && ReadCode(answer, "errcode", "errmsg", code, message);
  return CodeVerdict(has_code, code, message, body);
}

ReplyVerdict ReadFeishuReply(std::string_view body) {
  const json answer = json::parse(body, nullptr, false);
  long long code = 0;
  std::string message;
  const bool has_code =
      answer.is_object() && (ReadCode(answer, "code", "msg", code, message) ||
                             ReadCode(answer, "StatusCode", "StatusMessage", code, message));
  return CodeVerdict(has_code, code, message, body);
}

}  // namespace qinghe
