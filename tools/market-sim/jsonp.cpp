/*
 * Builds the gateway's JSONP answers. Envelope assembles the api/v/ret/data object by plain string
 * concatenation, and Jsonp wraps it as callback(...) and records where padding may go.
 * GatewayAnswer chains the two for one call, and CallbackName screens the client's callback
 * parameter before it reaches Jsonp.
 */
#include "jsonp.h"

#include "base/json_quote.h"
#include "text_util.h"

namespace qinghe::sim {

std::string Envelope(std::string_view api, std::string_view version, std::string_view ret,
                     std::string_view data_json) {
  std::string out;
  out.reserve(data_json.size() + 128);
  out += "{\"api\":";
  out += JsonQuoted(api);
  out += ",\"v\":";
  out += JsonQuoted(version);
  out += ",\"ret\":[";
  out += JsonQuoted(ret);
  out += "],\"data\":";
  // data_json is spliced in as given, neither quoted nor checked, so callers must pass one
  // complete JSON value.
  out += data_json;
  out += '}';
  return out;
}

Answer Jsonp(const std::string& callback, const std::string& json) {
  Answer a;
  a.content_type = "application/javascript;charset=UTF-8";
  a.body.reserve(callback.size() + json.size() + 2);
  a.body += callback;
  a.body += '(';
  a.body += json;
  a.body += ')';
  // pad_at points just past the "(": for callback "cb" it is 3, so padding lands between "cb(" and
  // the JSON.
  a.pad_at = callback.size() + 1;
  return a;
}

std::string CallbackName(const httplib::Request& req, std::string_view fallback) {
  std::string name = req.has_param("callback") ? req.get_param_value("callback") : "";
  if (name.empty() || name.size() > 64) return std::string(fallback);
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '$' || c == '.';
    if (!ok) return std::string(fallback);
  }
  return name;
}

Answer GatewayAnswer(const GatewayCall& call, std::string_view ret, std::string_view data_json) {
  return Jsonp(call.callback, Envelope(call.api, call.version, ret, data_json));
}

}  // namespace qinghe::sim
