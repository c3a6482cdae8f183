#pragma once

// The maker's two notice pages, read at the end of start-up. Each page names a version and an
// address ("bb=1.0///tzdz=http://.../// "); when the version equals this build's version the
// program sends the user to the address and closes. This layer fetches and reads the pages and
// returns what to do; the window carries it out.

#include <stop_token>
#include <string>
#include <string_view>

namespace qinghe {

// The version of this build, compared exactly with a page's "bb=" field.
inline constexpr std::string_view kBuildVersion = "1.0";

inline constexpr std::string_view kUpdatePagePath = "/ruanjian/sxjk.html";
inline constexpr std::string_view kRedirectPagePath = "/ruanjian/sxjk1.html";

// The message the update page shows before the address is opened.
inline constexpr std::string_view kUpdatedMessage = "软件已更新";

// The two fields of a notice page: the text between the first "bb=" and the "///" after it, and
// the same for "tzdz=". A missing key or terminator gives an empty field.
struct NoticeFields {
  std::string version;
  std::string address;
};

NoticeFields ReadNoticeFields(std::string_view page);

// What the program does after reading one page.
struct NoticeDecision {
  // The page names this build's version: the program closes (after the message and the address).
  bool close_program = false;
  // Show kUpdatedMessage first and wait for OK (the update page only).
  bool show_message = false;
  // The address to open with the system's default handler; empty when the page gave none or an
  // address that is not an http or https URL.
  std::string open_address;
  // The page named an address that was not opened because of its scheme (file:, javascript:...).
  bool address_refused = false;

  bool operator==(const NoticeDecision&) const = default;
};

// The decision for a page's text (UTF-8). `with_message`: the update page, which shows the
// message before opening the address.
NoticeDecision DecideNotice(std::string_view page, bool with_message);

// Only web addresses are opened from a notice page: the scheme is http or https (any case),
// "//" and a non-empty host follow, and the text holds no spaces or control characters.
bool IsOpenableAddress(std::string_view address);

// The notice origin of a setting: empty stays empty (no checks); a text with "://" is taken as
// an origin (a trailing "/" dropped); a bare host name gets "http://" in front, since the pages
// are served over plain HTTP.
std::string NoticeOrigin(std::string_view host_or_url);

// The notice host this program was built with (the build setting QINGHE_NOTICE_HOST), as an
// origin; empty when the build names none.
std::string BuildNoticeOrigin();

// Where and how the pages are fetched.
struct NoticeFetchOptions {
  std::string origin;       // NoticeOrigin of the setting; empty: nothing is fetched
  std::stop_token stop;     // ends a pending fetch (program exit)
  int timeout_seconds = 0;  // per-phase limit; 0: the request routine's 15 s
};

// Fetches one page with a plain GET (default headers, no cookies) and returns it as UTF-8 text
// (the page is GBK). Empty when the origin is empty, the request fails or is stopped, or the
// server answers with an error status.
std::string FetchNoticePage(const NoticeFetchOptions& options, std::string_view path);

// The two checks: the page fetched and decided. A page that cannot be fetched decides nothing.
NoticeDecision CheckUpdatePage(const NoticeFetchOptions& options);
NoticeDecision CheckRedirectPage(const NoticeFetchOptions& options);

}  // namespace qinghe
