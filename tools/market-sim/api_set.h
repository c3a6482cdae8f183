#pragma once

#include <httplib.h>

#include <string>
#include <string_view>

#include "answer.h"
#include "faults.h"
#include "sim_context.h"

namespace qinghe::sim {

inline constexpr std::string_view kClassicListApi = "mtop.shop.newarrival.list.get";
inline constexpr std::string_view kClassicDetailsApi = "mtop.taobao.detail.getdetail";
inline constexpr std::string_view kDefaultCurrentListApi = "mtop.taobao.shop.simple.item.fetch";
inline constexpr std::string_view kCurrentDetailsApi = "mtop.taobao.pcdetail.data.get";
inline constexpr std::string_view kShopInfoApi = "mtop.taobao.shop.simple.fetch";
// Today's shop search page (JSONP, on the PC search host).
inline constexpr std::string_view kPcSearchPath = "/search";
// What a call of a retired API answers.
inline constexpr std::string_view kApiNotFoundRet = "FAIL_SYS_API_NOT_FOUNDED::请求API不存在";

// Which signed call a gateway path names.
enum class SignedApi {
  kClassicList,
  kClassicDetails,
  kCurrentList,
  kCurrentDetails,
  kShopInfo,
  kRenamedAway,  // today's list under its default name after --current-list-api renamed it
  kUnknown,
};

struct SignedApiPath {
  SignedApi api = SignedApi::kUnknown;
  std::string name;     // the API name in the path
  std::string version;  // the version in the path
};

// "/h5/<api>/<version>/" read against the calls the simulator knows.
SignedApiPath SignedApiOf(const SimContext& ctx, std::string_view path);

// Whether the API answers FAIL_SYS_API_NOT_FOUNDED under the context's --api-set.
bool IsRetired(const SimContext& ctx, SignedApi api);

// The request kind of a path, with today's calls and search page and any renamed API.
RequestKind ClassifyRequest(const SimContext& ctx, const std::string& path);

// The shop search of either generation; a retired one answers HTTP 404.
Answer SearchPage(const SimContext& ctx, const httplib::Request& req, const ActiveFaults& faults);

}  // namespace qinghe::sim
