#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace qinghe::sim {

// What kind of marketplace request a path is; faults name the kinds they apply to.
enum class RequestKind {
  kTokenCall,     // the unsigned gateway call that hands out _m_h5_tk
  kListCall,      // signed: new-arrival list
  kDetailsCall,   // signed: item details
  kShopInfoCall,  // signed: a shop's name, logo and address by shop or seller id
  kSearch,        // shop search
  kPicture,       // logos and thumbnails
  kLoginPage,     // login form, account pages, item page
  kNoticePage,    // the maker's notice pages
  kPunishPage,    // the verification pages (/punish, /_____tmd_____/punish, /punish/pass)
  kOther,         // anything else (answered 404)
};

const char* RequestKindName(RequestKind kind);

// One answer before the fault knobs touch it.
struct Answer {
  int status = 200;
  std::string content_type;
  std::string body;
  // Extra response headers in order (Set-Cookie, Location, ...).
  std::vector<std::pair<std::string, std::string>> headers;
  // Where the "huge" fault inserts its padding and what it pads with: inside a jsonp
  // answer the padding goes right after "(" as JSON whitespace, so the answer stays valid.
  size_t pad_at = 0;
  char pad_char = ' ';
};

}  // namespace qinghe::sim
