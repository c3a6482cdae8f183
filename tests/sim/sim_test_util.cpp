/*
 * Helpers that the simulator tests use to talk to the gateway the way the program does. FetchToken
 * posts the token call, and SessionFrom turns the answer's _m_h5_tk cookies into a Session. Call
 * copies that session into a SignedCall, and Send fills in any empty time or signature and issues
 * the GET. JsonpPayload, RetText, CutJsonp, ListIds and DecodeReferences take answers apart, and
 * WithoutPort lets answers from simulators on different ports be compared.
 */
#include "sim_test_util.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>

namespace qinghe::sim_test {

// The client targets loopback only; the timeouts are in seconds: 5 to connect, 10 to read, 5 to
// write.
httplib::Client Client(int port) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(5);
  client.set_read_timeout(10);
  client.set_write_timeout(5);
  return client;
}

// Each digest byte becomes two lowercase hex digits, high nibble first; for example, byte 0xa5
// gives "a5", so an MD5 result is 32 characters.
std::string Md5Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xf];
  }
  return out;
}

// Uppercase hex is used, so '{' (0x7b) gives "%7B" and a space gives "%20"; '_' and '~' are
// encoded as well.
std::string UrlEncodeAll(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Working on unsigned bytes keeps both nibbles of a byte of 0x80 or more, such as a UTF-8 lead
    // byte, inside 0..15.
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
        b == '.') {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xf];
    }
  }
  return out;
}

httplib::Result Send(httplib::Client& client, const SignedCall& call) {
  std::string t = call.t;
  // An empty t is replaced by the current Unix time in milliseconds, which is 13 digits.
  if (t.empty()) {
    t = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count());
  }
  // The signature is the MD5 of "token&t&key&data" over the raw, unencoded data. An explicit
  // call.sign is sent verbatim, which lets tests send wrong signatures.
  const std::string sign =
      call.sign.empty() ? Md5Hex(call.token + "&" + t + "&" +
                                 (call.sign_key.empty() ? std::string("30691825") : call.sign_key) +
                                 "&" + call.data)
                        : call.sign;
  // Any path other than the list path gets the detail query's jsv and tail.
  const bool list = call.path == kListPath;
  const std::string tail =
      list ? "&api=mtop.shop.newarrival.list.get&v=1.1&type=jsonp&H5Request=true&preventFallback="
             "true&dataType=jsonp&callback=mtopjsonp1&data="
           : "&api=mtop.taobao.detail.getdetail&v=6.0&dataType=jsonp&ttid=2017%40taobao_h5_6.6.0&"
             "AntiCreep=true&type=jsonp&callback=mtopjsonp3&data=";
  const std::string url = call.path + "?jsv=" + (list ? "2.4.5" : "2.4.8") +
                          "&appKey=" + call.app_key + "&t=" + t + "&sign=" + sign + tail +
                          UrlEncodeAll(call.data);
  httplib::Headers headers;
  // An empty cookie sends no Cookie header at all.
  if (!call.cookie.empty()) headers.emplace("Cookie", call.cookie);
  return client.Get(url, headers);
}

std::vector<std::string> SetCookies(const httplib::Response& res) {
  std::vector<std::string> out;
  // Reading the values by index keeps the Set-Cookie headers in the order they arrived.
  const size_t n = res.get_header_value_count("Set-Cookie");
  for (size_t i = 0; i < n; ++i) out.push_back(res.get_header_value("Set-Cookie", i));
  return out;
}

Session FetchToken(httplib::Client& client) {
  // The token call goes out with empty t and sign and an empty body. A failed request yields an
  // empty Session.
  const auto res = client.Post(std::string(kTokenPath) +
                                   "?jsv=2.4.0&appKey=30691825&t=&sign=&api=mtop.taobao.baichuan."
                                   "smb.get&v=1.0&type=originaljson&dataType=jsonp&timeout=10000",
                               "", "application/x-www-form-urlencoded");
  return res ? SessionFrom(*res) : Session{};
}

Session SessionFrom(const httplib::Response& res) {
  Session session;
  for (const std::string& cookie : SetCookies(res)) {
    // This prefix matches both _m_h5_tk and _m_h5_tk_enc, so both pairs join the cookie.
    if (!cookie.starts_with("_m_h5_tk")) continue;
    // Only "name=value" is kept; attributes after the first ';' are dropped.
    const std::string pair = cookie.substr(0, cookie.find(';'));
    if (!session.cookie.empty()) session.cookie += "; ";
    session.cookie += pair;
    // The token runs from character 9 up to the next '_'; for example, "_m_h5_tk=abc_1700" gives
    // "abc". The _enc pair fails this prefix because its ninth character is '_'.
    if (pair.starts_with("_m_h5_tk=")) session.token = pair.substr(9, pair.find('_', 9) - 9);
  }
  return session;
}

// app_key, sign_key, t and sign keep their defaults, so Send signs the call correctly.
SignedCall Call(const Session& session, std::string data, std::string_view path) {
  SignedCall call;
  call.path = std::string(path);
  call.data = std::move(data);
  call.token = session.token;
  call.cookie = session.cookie;
  return call;
}

std::string ListData(const std::string& shop_id, int page, const std::string& last_id,
                     const std::string& last_time) {
  // Page 1 sends a numeric id of 0 and no timestamp. Later pages send the previous page's last id
  // as a string, plus its time. Values are spliced in without JSON escaping.
  if (page == 1) {
    return R"({"direction":1,"userId":")" + shop_id +
           R"(","pageSize":30,"needPreNew":true,"id":0,"curPage":1})";
  }
  return R"({"direction":1,"userId":")" + shop_id + R"(","pageSize":30,"needPreNew":true,"id":")" +
         last_id + R"(","curPage":)" + std::to_string(page) + R"(,"timestamp":")" + last_time +
         R"("})";
}

std::string DetailsData(const std::string& item_id) {
  return R"({"itemNumId":")" + item_id + R"("})";
}

// For example, a body of "cb(X)" with start "cb(", end ")" and closing "" gives "X". If either
// marker is missing, only the closing text is returned.
std::string CutJsonp(const std::string& body, std::string_view start, std::string_view end,
                     std::string_view closing) {
  const size_t a = body.find(start);
  if (a == std::string::npos) return std::string(closing);
  const size_t from = a + start.size();
  const size_t b = body.find(end, from);
  if (b == std::string::npos) return std::string(closing);
  return body.substr(from, b - from) + std::string(closing);
}

std::string JsonpPayload(const std::string& body) {
  const size_t open = body.find('(');
  const size_t close = body.rfind(')');
  // Searching for the last ')' from the back keeps parentheses inside the payload intact.
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  return body.substr(open + 1, close - open - 1);
}

std::string RetText(const std::string& body) {
  std::string payload = JsonpPayload(body);
  // A body with no parentheses is treated as plain JSON.
  if (payload.empty()) payload = body;
  // Parsing runs without exceptions; bad input gives a discarded value, which is not an object, so
  // the function returns "".
  const auto json = nlohmann::json::parse(payload, nullptr, false);
  if (!json.is_object() || !json.contains("ret") || !json["ret"].is_array() ||
      json["ret"].empty()) {
    return {};
  }
  return json["ret"][0].get<std::string>();
}

std::vector<std::string> ListIds(const nlohmann::json& answer) {
  std::vector<std::string> ids;
  for (const auto& row : answer["data"]["list"]) {
    for (const char* side : {"firstItem", "secondItem"}) {
      if (row.contains(side)) ids.push_back(row[side]["itemId"].get<std::string>());
    }
  }
  return ids;
}

std::string DecodeReferences(std::string_view text) {
  std::string out;
  size_t i = 0;
  // This encodes one code point as UTF-8; for example, U+4E2D gives the bytes e4 b8 ad.
  auto append_utf8 = [&](uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xc0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xe0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    }
  };
  while (i < text.size()) {
    // Only an '&' with a ';' at most 12 characters later is tried as a reference; any other byte
    // is copied as it is.
    const size_t semi = text[i] == '&' ? text.find(';', i) : std::string_view::npos;
    if (semi == std::string_view::npos || semi - i > 12) {
      out += text[i++];
      continue;
    }
    const std::string_view body = text.substr(i + 1, semi - i - 1);
    // Named references are limited to amp, quot, lt and gt; &#39; falls to the decimal branch.
    // Unknown names are copied starting at their '&'.
    if (body == "amp")
      out += '&';
    else if (body == "quot")
      out += '"';
    else if (body == "lt")
      out += '<';
    else if (body == "gt")
      out += '>';
    else if (body.starts_with("#x") || body.starts_with("#X"))
      append_utf8(static_cast<uint32_t>(std::stoul(std::string(body.substr(2)), nullptr, 16)));
    else if (body.starts_with("#"))
      append_utf8(static_cast<uint32_t>(std::stoul(std::string(body.substr(1)))));
    else {
      out += text[i++];
      continue;
    }
    // Processing skips past the whole reference, including its ';'.
    i = semi + 1;
  }
  return out;
}

std::string WithoutPort(std::string text, int port) {
  const std::string needle = "127.0.0.1:" + std::to_string(port);
  // Each search resumes where "HOST" was written, and "HOST" cannot begin the needle, so every
  // occurrence is replaced once.
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at)) {
    text.replace(at, needle.size(), "HOST");
  }
  return text;
}

}  // namespace qinghe::sim_test
