#pragma once

#include <string>
#include <string_view>

namespace qinghe {

// The gateway's fixed application key; it goes into the query as appKey and into every signature.
inline constexpr std::string_view kMtopAppKey = "30691825";

// The current Unix time in milliseconds as 13 decimal digits (right-padded with "0" should the
// clock ever give fewer). With `ten_digits` the first ten characters: the Unix seconds.
std::string CurrentTimestamp(bool ten_digits = false);

// The gateway signature: lower-case hex MD5 of token + "&" + t + "&" + appKey + "&" + data, over
// the data before URL encoding. An empty token is signed as it is; the gateway refuses the call.
std::string MtopSign(std::string_view token, std::string_view data, std::string_view t);

}  // namespace qinghe
