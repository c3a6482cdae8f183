#pragma once

#include <httplib.h>

#include <string>
#include <string_view>

#include "answer.h"
#include "sim_context.h"

namespace qinghe::sim {

inline constexpr std::string_view kSearchPath = "/shop/shopsearch/search_page_json.do";

// The mobile shop search: every candidate whose name contains the query, in rank order, as
// the "listItem" JSON answer encoded in GBK, with HTML character references in names and
// areas.
Answer ShopSearch(const SimContext& ctx, const httplib::Request& req);

// The search answer of the length-bomb fault: a listItem object claiming 200 000 000 entries.
Answer LengthBombSearch();

// A name or area as the search answer writes it: "&", quotes and angle brackets always as
// references; style 1 also writes its first non-ASCII character as a decimal reference
// (&#20013;), style 2 its last one as a hexadecimal reference (&#x4E2D;).
std::string WithReferences(std::string_view text, int style);

}  // namespace qinghe::sim
