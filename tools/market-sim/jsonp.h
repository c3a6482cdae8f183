#pragma once

#include <httplib.h>

#include <string>
#include <string_view>

#include "answer.h"

namespace qinghe::sim {

// The gateway's answer object. Its members come in the order api, v, ret, data so that "data"
// is the last member: the list call's end marker "}]}})" relies on it.
std::string Envelope(std::string_view api, std::string_view version, std::string_view ret,
                     std::string_view data_json);

// `json` wrapped as callback(json); the "huge" fault pads right after the "(".
Answer Jsonp(const std::string& callback, const std::string& json);

// The callback name the client asked for, when it is a plain identifier; else the fallback.
std::string CallbackName(const httplib::Request& req, std::string_view fallback);

// One signed call's identity: what its answers name and the callback they are wrapped in.
struct GatewayCall {
  std::string api;
  std::string version;
  std::string callback;
};

// A jsonp answer of the call with this ret text and data.
Answer GatewayAnswer(const GatewayCall& call, std::string_view ret, std::string_view data_json);

}  // namespace qinghe::sim
