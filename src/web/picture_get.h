#pragma once

// The plain picture download for shop logos and item thumbnails: a GET with
// none of the program's cookies, short time limits, and bytes or nothing.

#include <chrono>
#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "web/browser_identity.h"
#include "web/http_transport.h"

namespace qinghe {

struct PictureGetOptions {
  std::chrono::milliseconds connect_timeout{5000};
  std::chrono::milliseconds total_timeout{15000};
  std::size_t max_bytes = kMaxBodyBytes;
  int max_parallel = 16;  // PictureGetMany: transfers at a time
  std::stop_token stop;
  std::string extra_ca_file;  // tests: one more trusted CA file
  std::string user_agent = BrowserUserAgent();
  // PictureGet goes through it (a transport through a proxy); none: the thread's own.
  Transport* transport = nullptr;
};

// The bytes at a picture address; empty when the address is not http/https,
// the server answered with a status other than 2xx, or the download failed.
std::string PictureGet(std::string_view url, const PictureGetOptions& options = {});

// Downloads many pictures concurrently on the calling thread and calls
// on_done(index, bytes) as each one ends (empty bytes for a failure), in
// completion order. Returns when all have ended or options.stop triggered.
void PictureGetMany(const std::vector<std::string>& urls,
                    const std::function<void(std::size_t, std::string&&)>& on_done,
                    const PictureGetOptions& options = {});

// The same, collected: element i holds the bytes of urls[i].
std::vector<std::string> PictureGetMany(const std::vector<std::string>& urls,
                                        const PictureGetOptions& options = {});

}  // namespace qinghe
