#include "notices/notice_pages.h"

#include <algorithm>
#include <cctype>

#include "base/encoding.h"
#include "base/text_helpers.h"
#include "web/http_object_request.h"

#ifndef QINGHE_NOTICE_HOST
#define QINGHE_NOTICE_HOST ""
#endif

namespace qinghe {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

NoticeDecision CheckPage(const NoticeFetchOptions& options, std::string_view path,
                         bool with_message) {
  const std::string page = FetchNoticePage(options, path);
  if (page.empty()) return {};
  return DecideNotice(page, with_message);
}

}  // namespace

NoticeFields ReadNoticeFields(std::string_view page) {
  return {TextBetween(page, "bb=", "///"), TextBetween(page, "tzdz=", "///")};
}

NoticeDecision DecideNotice(std::string_view page, bool with_message) {
  const NoticeFields fields = ReadNoticeFields(page);
  NoticeDecision decision;
  // The comparison is exact: " 1.0" or "1.0 " is another version.
  if (fields.version != kBuildVersion) return decision;
  decision.close_program = true;
  decision.show_message = with_message;
  if (IsOpenableAddress(fields.address)) {
    decision.open_address = fields.address;
  } else {
    // A page may name an empty address; anything else that is not a web address (file:,
    // javascript:, a program's own scheme) is never handed to the system. The program still
    // closes, as it does for an empty address.
    decision.address_refused = !fields.address.empty();
  }
  return decision;
}

bool IsOpenableAddress(std::string_view address) {
  std::string_view rest;
  if (StartsWithNoCase(address, "http://")) {
    rest = address.substr(7);
  } else if (StartsWithNoCase(address, "https://")) {
    rest = address.substr(8);
  } else {
    return false;
  }
  const bool clean = std::none_of(address.begin(), address.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F;
  });
  // The host is what stands before the first "/", "?" or "#"; it may not be empty.
  const size_t host_end = rest.find_first_of("/?#");
  return clean && (host_end == std::string_view::npos ? !rest.empty() : host_end > 0);
}

std::string NoticeOrigin(std::string_view host_or_url) {
  std::string origin(host_or_url);
  if (origin.empty()) return origin;
  if (origin.find("://") == std::string::npos) origin = "http://" + origin;
  while (origin.ends_with('/')) origin.pop_back();
  return origin;
}

std::string BuildNoticeOrigin() {
  return NoticeOrigin(QINGHE_NOTICE_HOST);
}

std::string FetchNoticePage(const NoticeFetchOptions& options, std::string_view path) {
  if (options.origin.empty()) return {};
  HttpObjectParams params;
  params.url = options.origin + std::string(path);
  params.timeout_seconds = options.timeout_seconds;
  params.stop = options.stop;
  const HttpObjectResult answer = HttpObjectRequest(params);
  if (options.stop.stop_requested()) return {};
  if (answer.status < 200 || answer.status > 299) return {};
  return GbkToUtf8(answer.body);
}

NoticeDecision CheckUpdatePage(const NoticeFetchOptions& options) {
  return CheckPage(options, kUpdatePagePath, true);
}

NoticeDecision CheckRedirectPage(const NoticeFetchOptions& options) {
  return CheckPage(options, kRedirectPagePath, false);
}

}  // namespace qinghe
