// The header-line helpers over a response header block from the input: splitting, names and
// values, the Set-Cookie collection, name normalising and the page charset.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "web/http_api_request.h"
#include "web/http_header_lines.h"
#include "web/http_transport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string name = in.ConsumeRandomLengthString(24);
  const std::string block = in.ConsumeRemainingBytesAsString();

  // The lines joined again give the block back (a trailing CR LF gives no line of its own).
  const std::vector<std::string> lines = qinghe::SplitHeaderLines(block);
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += "\r\n";
    joined += lines[i];
  }
  if (std::string_view(block).ends_with("\r\n")) joined += "\r\n";
  FUZZ_CHECK(joined == block);

  for (const std::string& line : lines) {
    (void)qinghe::HeaderLineName(line);
    (void)qinghe::HeaderLineValue(line);
    (void)qinghe::CapitalizeFirst(line);
  }
  const std::string cookies = qinghe::CollectSetCookies(lines);
  // Cookie values come from the lines only.
  FUZZ_CHECK(cookies.size() <= block.size() + 2 * lines.size());

  const std::string normal = qinghe::NormalizeHeaderNames(block);
  FUZZ_CHECK(normal.size() <= block.size());
  (void)qinghe::FindHeaderValue(block, name);
  (void)qinghe::ContainsNoCase(block, name);
  (void)qinghe::RemoveCookiePrefixes(block);
  (void)qinghe::IsSendableHeader(name, block);
  (void)qinghe::IsHttpUrl(block);
  (void)qinghe::DeclaredCharset(block);
  (void)qinghe::DecodePageText(block);
  return 0;
}
