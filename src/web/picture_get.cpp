/*
 * Turns a picture address into a plain GET with only a User-Agent and an Accept header, hands it
 * to a transport, and keeps the body only for a successful 2xx answer. PictureGet sends one
 * request through the given transport or the calling thread's own. PictureGetMany builds every
 * request the same way, runs them through PerformConcurrently, and reduces each response to bytes
 * before calling back.
 */
#include "web/picture_get.h"

#include <utility>

namespace qinghe {
namespace {

TransportRequest PictureRequest(std::string_view url, const PictureGetOptions& options) {
  TransportRequest request;
  request.url = std::string(url);
  // No cookie header is added, so the request carries only these two fields.
  request.headers = {{"User-Agent", options.user_agent}, {"Accept", "*/*"}};
  request.timeouts.connect = options.connect_timeout;
  // The receive idle limit reuses the whole-request limit, while resolve and send stay at zero.
  request.timeouts.receive = options.total_timeout;
  request.timeouts.total = options.total_timeout;
  request.max_body_bytes = options.max_bytes;
  request.stop = options.stop;
  request.extra_ca_file = options.extra_ca_file;
  return request;
}

// Only a complete 2xx answer is a picture; an error page is not.
std::string PictureBytes(TransportResponse&& response) {
  // A 404 page that has a body still yields empty bytes.
  if (!response.ok() || response.status < 200 || response.status > 299) return {};
  return std::move(response.body);
}

}  // namespace

std::string PictureGet(std::string_view url, const PictureGetOptions& options) {
  if (!IsHttpUrl(url)) return {};
  Transport& transport =
      options.transport != nullptr ? *options.transport : HttpTransport::ForThisThread();
  return PictureBytes(transport.Perform(PictureRequest(url, options)));
}

void PictureGetMany(const std::vector<std::string>& urls,
                    const std::function<void(std::size_t, std::string&&)>& on_done,
                    const PictureGetOptions& options) {
  std::vector<TransportRequest> requests;
  requests.reserve(urls.size());
  for (const auto& url : urls) requests.push_back(PictureRequest(url, options));
  PerformConcurrently(
      requests, options.max_parallel,
      [&](std::size_t index, TransportResponse&& response) {
        on_done(index, PictureBytes(std::move(response)));
      },
      options.stop);
}

std::vector<std::string> PictureGetMany(const std::vector<std::string>& urls,
                                        const PictureGetOptions& options) {
  // The vector is sized up front so each callback index writes in range, and a failed download
  // leaves its slot empty.
  std::vector<std::string> pictures(urls.size());
  PictureGetMany(
      urls, [&](std::size_t index, std::string&& bytes) { pictures[index] = std::move(bytes); },
      options);
  return pictures;
}

}  // namespace qinghe
