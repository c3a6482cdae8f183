#pragma once

#include <httplib.h>

#include <string>
#include <string_view>

#include "answer.h"
#include "faults.h"
#include "sim_context.h"

namespace qinghe::sim {

inline constexpr std::string_view kTokenPath = "/h5/mtop.taobao.baichuan.smb.get/1.0/";
inline constexpr std::string_view kListPath = "/h5/mtop.shop.newarrival.list.get/1.1/";
inline constexpr std::string_view kDetailsPath = "/h5/mtop.taobao.detail.getdetail/6.0/";

// Fills the pre-rendered list items and details of every item (SimContext::list_item_json,
// details_data_json); run once after the data set is built.
void RenderGatewayAnswers(SimContext& ctx);

// The unsigned token call: answers FAIL_SYS_TOKEN_EMPTY and sets _m_h5_tk and _m_h5_tk_enc.
Answer TokenCall(SimContext& ctx, const httplib::Request& req, const ActiveFaults& faults);

// The two signed calls. In this order: an outstanding or new verification challenge, the
// login redirect, the application key, the token (missing, then stale), the signature, the
// refusal faults, then the list page or the item details in jsonp.
Answer SignedCall(SimContext& ctx, RequestKind kind, const httplib::Request& req,
                  const ActiveFaults& faults);

// The itemNumId of a details call's data ("" when there is none).
std::string DetailsItemId(const httplib::Request& req);

// md5(token&t&appKey&data) as the gateway computes it.
std::string GatewaySign(std::string_view token, std::string_view t, std::string_view app_key,
                        std::string_view data);

}  // namespace qinghe::sim
