/*
 * Decides which marketplace path is which of the simulator's calls, and whether that call is
 * retired under the context's --api-set. SignedApiOf splits "/h5/<name>/<version>" and matches it
 * against the classic names, the current names and the list name set by ctx.current_list_api.
 * ClassifyRequest asks ClassifyPath first and uses that match only for what it leaves as kOther.
 * IsRetired tells the caller when to answer FAIL_SYS_API_NOT_FOUNDED, and SearchPage picks the
 * search generation or a 404.
 */
#include "api_set.h"

#include "current_calls.h"
#include "shop_search.h"
#include "sim_server.h"

namespace qinghe::sim {
namespace {

// Drops every trailing slash but keeps a lone "/", so "/search//" equals "/search".
std::string_view WithoutTrailingSlash(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

Answer NotFoundPage() {
  Answer a;
  a.status = 404;
  a.content_type = "text/html;charset=utf-8";
  a.body = "<html><head><title>404</title></head><body><h1>404 Not Found</h1></body></html>";
  return a;
}

}  // namespace

SignedApiPath SignedApiOf(const SimContext& ctx, std::string_view path) {
  SignedApiPath out;
  path = WithoutTrailingSlash(path);
  if (!path.starts_with("/h5/")) return out;
  path.remove_prefix(4);
  const size_t slash = path.find('/');
  if (slash == std::string_view::npos) return out;
  out.name = std::string(path.substr(0, slash));
  out.version = std::string(path.substr(slash + 1));
  // A path with a further segment, such as "/h5/a/1.0/x", keeps its name and version text but
  // stays kUnknown.
  if (out.version.find('/') != std::string::npos) return out;
  if (out.name == kClassicListApi && out.version == "1.1") {
    out.api = SignedApi::kClassicList;
  } else if (out.name == kClassicDetailsApi && out.version == "6.0") {
    out.api = SignedApi::kClassicDetails;
  } else if (out.version != "1.0") {
    return out;
  } else if (out.name == ctx.current_list_api) {
    out.api = SignedApi::kCurrentList;
  } else if (out.name == kDefaultCurrentListApi) {
    out.api = SignedApi::kRenamedAway;
  } else if (out.name == kCurrentDetailsApi) {
    out.api = SignedApi::kCurrentDetails;
  } else if (out.name == kShopInfoApi) {
    out.api = SignedApi::kShopInfo;
  }
  return out;
}

bool IsRetired(const SimContext& ctx, SignedApi api) {
  switch (api) {
    case SignedApi::kClassicList:
    case SignedApi::kClassicDetails:
      return ctx.api_set == ApiSet::kCurrent;
    case SignedApi::kCurrentList:
    case SignedApi::kCurrentDetails:
    case SignedApi::kShopInfo:
      return ctx.api_set == ApiSet::kSpec;
    case SignedApi::kRenamedAway:
      return true;
    case SignedApi::kUnknown:
      return false;
  }
  return false;
}

RequestKind ClassifyRequest(const SimContext& ctx, const std::string& path) {
  const RequestKind classic = ClassifyPath(path);
  if (classic != RequestKind::kOther) return classic;
  if (WithoutTrailingSlash(path) == kPcSearchPath) return RequestKind::kSearch;
  switch (SignedApiOf(ctx, path).api) {
    case SignedApi::kCurrentList:
    case SignedApi::kRenamedAway:
      return RequestKind::kListCall;
    case SignedApi::kCurrentDetails:
      return RequestKind::kDetailsCall;
    case SignedApi::kShopInfo:
      return RequestKind::kShopInfoCall;
    case SignedApi::kClassicList:
    case SignedApi::kClassicDetails:
    // Classic calls come back as kOther here; they get their kind only through ClassifyPath.
    case SignedApi::kUnknown:
      break;
  }
  return RequestKind::kOther;
}

Answer SearchPage(const SimContext& ctx, const httplib::Request& req, const ActiveFaults& faults) {
  const bool pc = WithoutTrailingSlash(req.path) == kPcSearchPath;
  // The PC search is gone under kSpec and the older search under kCurrent; a retired one answers
  // 404 before any fault is looked at.
  if ((pc && ctx.api_set == ApiSet::kSpec) || (!pc && ctx.api_set == ApiSet::kCurrent)) {
    return NotFoundPage();
  }
  if (faults.Has(FaultKind::kLengthBomb)) return pc ? LengthBombPcSearch(req) : LengthBombSearch();
  return pc ? PcShopSearch(ctx, req) : ShopSearch(ctx, req);
}

}  // namespace qinghe::sim
