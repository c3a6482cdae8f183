#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/market_sim.h"

namespace qinghe::sim_test {

inline constexpr std::string_view kTokenPath = "/h5/mtop.taobao.baichuan.smb.get/1.0/";
inline constexpr std::string_view kListPath = "/h5/mtop.shop.newarrival.list.get/1.1/";
inline constexpr std::string_view kDetailsPath = "/h5/mtop.taobao.detail.getdetail/6.0/";
inline constexpr std::string_view kSearchPath = "/shop/shopsearch/search_page_json.do";

httplib::Client Client(int port);

std::string Md5Hex(std::string_view text);
// Letters, digits, "-" and "." kept; every other byte as %XX (the program's URL encoding).
std::string UrlEncodeAll(std::string_view text);

// The signed-call query the program builds, over the given token.
struct SignedCall {
  std::string path = std::string(kListPath);
  std::string data;
  std::string token;   // what the signature is computed over
  std::string cookie;  // Cookie header to send; empty sends none
  std::string app_key = "30691825";
  std::string sign_key;  // the appKey the signature is computed over; empty: 30691825
  std::string t;         // empty: the current 13-digit time
  std::string sign;      // empty: the correct signature
};
httplib::Result Send(httplib::Client& client, const SignedCall& call);

// A client that has made the token call and signs with the token it got.
struct Session {
  std::string token;   // the 32 hex digits
  std::string cookie;  // "_m_h5_tk=...; _m_h5_tk_enc=..."
};
Session FetchToken(httplib::Client& client);
// The session an answer's _m_h5_tk / _m_h5_tk_enc Set-Cookie headers make (empty without them).
Session SessionFrom(const httplib::Response& res);

// A correctly signed call of the session (list call unless `path` says otherwise).
SignedCall Call(const Session& session, std::string data, std::string_view path = kListPath);

std::string ListData(const std::string& shop_id, int page, const std::string& last_id = "",
                     const std::string& last_time = "");
std::string DetailsData(const std::string& item_id);

// The program's cut of a jsonp answer: after the first start marker up to the first end marker
// after it, with the closing text appended.
std::string CutJsonp(const std::string& body, std::string_view start, std::string_view end,
                     std::string_view closing);
// The whole jsonp argument, from the "(" after the callback to the last ")".
std::string JsonpPayload(const std::string& body);
// The gateway's ret[0] text of a jsonp or JSON answer ("" when it does not parse).
std::string RetText(const std::string& body);

// Set-Cookie header values of an answer, in order.
std::vector<std::string> SetCookies(const httplib::Response& res);

// The item ids of a parsed list answer, row by row, firstItem before secondItem.
std::vector<std::string> ListIds(const nlohmann::json& answer);

// Resolves the HTML character references the search answer uses (&amp; &quot; &lt; &gt;
// &#39; &#N; &#xH;).
std::string DecodeReferences(std::string_view text);

// Replaces every "127.0.0.1:<port>" by "HOST" so answers of two simulators compare.
std::string WithoutPort(std::string text, int port);

}  // namespace qinghe::sim_test
