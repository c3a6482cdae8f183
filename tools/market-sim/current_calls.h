#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <string>

#include "answer.h"
#include "faults.h"
#include "jsonp.h"
#include "sim_context.h"

namespace qinghe::sim {

// Today's item list (shop.simple.item.fetch): the shop named by "shopId" (else "sellerId"),
// newest first, page "page" of "pageSize" items; data.data[] with itemId as a JSON number,
// image, itemUrl, discountPrice (an opaque token where priceEncoded is true) and vagueSold365,
// paged by data.totalCnt / page / pageSize and data.hasNext, which is absent on the last page.
// No listing time.
Answer CurrentListAnswer(const SimContext& ctx, const nlohmann::json& data, const GatewayCall& call,
                         const ActiveFaults& faults);

// Today's item details (pcdetail.data.get) for "id": prices in componentsVO.priceVO (the
// promotion price in extraPrice, left out for some items), sales in item.vagueSellCount (some
// items) and componentsVO.titleVO.salesDesc ("已售 N"), reviews, the seller with its shop id,
// and where the item ships from. No favourite count.
Answer CurrentDetailsAnswer(const SimContext& ctx, const nlohmann::json& data,
                            const GatewayCall& call, const ActiveFaults& faults);

// Shop info (shop.simple.fetch) by "shopId", else "sellerId": data.signInfoDTO with shopName,
// shopLogoUrl and shopUrl carrying user_number_id=<seller id>.
Answer ShopInfoAnswer(const SimContext& ctx, const nlohmann::json& data, const GatewayCall& call);

// Today's shop search page: JSONP mods.shoplist.data.shopItems[] with rawTitle, title (the
// query highlighted in HTML), uid (seller id), shopUrl ("//shopNNN.taobao.com"), provcity,
// shopIcon and totalsold, for the same candidates and decoys as the classic search.
Answer PcShopSearch(const SimContext& ctx, const httplib::Request& req);

// The length-bomb fault's PC search answer: shopItems claiming 200 000 000 entries.
Answer LengthBombPcSearch(const httplib::Request& req);

}  // namespace qinghe::sim
