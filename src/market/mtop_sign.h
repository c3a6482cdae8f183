#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qinghe {

// The application key the marketplace's own H5 pages sign with; the fallback when the gateway
// does not know the default key (kDefaultAppKey in web/session.h).
inline constexpr std::string_view kH5PagesAppKey = "12574478";

// The current Unix time in milliseconds as 13 decimal digits (right-padded with "0" should the
// clock ever give fewer). With `ten_digits` the first ten characters: the Unix seconds.
std::string CurrentTimestamp(bool ten_digits = false);

// The gateway signature: lower-case hex MD5 of token + "&" + t + "&" + app_key + "&" + data, over
// the data before URL encoding. An empty token is signed as it is; the gateway refuses the call.
// Nothing when the crypto library offers no MD5 (a FIPS-only build): the call cannot be made.
std::optional<std::string> MtopSign(std::string_view token, std::string_view data,
                                    std::string_view t, std::string_view app_key);

}  // namespace qinghe
