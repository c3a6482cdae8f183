#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "../web/http_test_support.h"
#include "support/wait_until.h"
#include "web/http_api_request.h"
#include "web/http_object_request.h"
#include "web/picture_get.h"
#include "web/session.h"

// The local test servers run on the distribution's cpp-httplib, which is
// built without thread-sanitizer instrumentation; ThreadSanitizer then
// misreads the hand-over between its own worker threads. Races in our code
// are still reported.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libcpp-httplib.so\n";
}

namespace qinghe {
namespace {

using namespace std::chrono_literals;
using test::ServerRunner;

// The items of a cookie text by name; false when an item repeats a name or
// has no "=".
bool ParseCookies(const std::string& text, std::map<std::string, std::string>& items) {
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find("; ", from);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(from, end - from);
    const std::size_t eq = item.find('=');
    if (eq == std::string::npos) return false;
    if (!items.emplace(item.substr(0, eq), item.substr(eq + 1)).second) return false;
    from = end + 2;
  }
  return true;
}

TEST(SessionConcurrency, RequestsMergeIntoTheLatestCookiesWhileALoginReplacesThem) {
  httplib::Server server;
  std::atomic<int> counter{0};
  std::mutex seen_mutex;
  std::vector<std::string> cookie_headers;
  server.Get("/api", [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(seen_mutex);
      cookie_headers.push_back(req.get_header_value("Cookie"));
    }
    res.headers.emplace("Set-Cookie", "n=" + std::to_string(++counter) + "; Path=/");
    res.headers.emplace("Set-Cookie", "seen=1");
    res.set_content("ok", "text/plain");
  });
  ServerRunner runner(server);
  const std::string url = "http://127.0.0.1:" + std::to_string(runner.port()) + "/api";

  Session session;
  session.Set("login=0; token=abc", "t0");
  constexpr int kWorkers = 4;
  constexpr int kRequestsEach = 40;
  std::atomic<int> failures{0};
  std::atomic<bool> lost_update{false};
  {
    std::vector<std::jthread> workers;
    for (int w = 0; w < kWorkers; ++w) {
      workers.emplace_back([&, w] {
        for (int i = 0; i < kRequestsEach; ++i) {
          if ((i + w) % 2 == 0) {
            HttpObjectParams params;
            params.url = url;
            if (HttpObjectRequest(params, session).status != 200) ++failures;
          } else {
            HttpApiParams params;
            params.url = url;
            if (HttpApiRequest(params, session).status_text != "200 OK") ++failures;
          }
        }
      });
    }
    // The login window replacing the cookies and the token meanwhile. A
    // merge may add items but must never bring back an older login.
    workers.emplace_back([&] {
      for (int i = 1; i <= 200; ++i) {
        const std::string login = "login=" + std::to_string(i);
        session.Set(login + "; token=abc", "t" + std::to_string(i));
        std::this_thread::yield();
        const auto now = session.Get();
        if (now.cookies.find(login) == std::string::npos) lost_update = true;
        if (now.token != "t" + std::to_string(i)) lost_update = true;
      }
    });
  }
  EXPECT_EQ(failures, 0);
  EXPECT_FALSE(lost_update);

  // Every cookie text that went out was whole: known names, none twice.
  {
    std::lock_guard lock(seen_mutex);
    ASSERT_EQ(cookie_headers.size(), std::size_t{kWorkers * kRequestsEach});
    for (const auto& header : cookie_headers) {
      std::map<std::string, std::string> items;
      ASSERT_TRUE(ParseCookies(header, items)) << header;
      EXPECT_EQ(items["token"], "abc") << header;
      for (const auto& [name, value] : items) {
        EXPECT_TRUE(name == "login" || name == "token" || name == "n" || name == "seen") << name;
      }
    }
  }

  HttpObjectParams last;
  last.url = url;
  ASSERT_EQ(HttpObjectRequest(last, session).status, 200);
  std::map<std::string, std::string> items;
  ASSERT_TRUE(ParseCookies(session.SessionCookies(), items));
  EXPECT_EQ(items["login"], "200");
  EXPECT_EQ(items["seen"], "1");
  EXPECT_EQ(items["n"], std::to_string(counter.load()));
}

TEST(SessionConcurrency, AStopFromAnotherThreadEndsEveryWaitingTransfer) {
  test::RawServer silent([](const std::string&) { return std::string(); });
  std::vector<TransportRequest> requests(8);
  for (auto& request : requests) {
    request.url = silent.Url("/");
    request.timeouts = TransportTimeouts::All(60s);
  }
  std::stop_source stop;
  // The stop comes once the first transfers wait on the silent server.
  std::jthread stopper([&] {
    testing::WaitUntil([&] { return !silent.Requests().empty(); }, 10s);
    stop.request_stop();
  });
  std::vector<TransportError> errors(requests.size(), TransportError::kNone);
  std::size_t calls = 0;
  PerformConcurrently(
      requests, 4,
      [&](std::size_t index, TransportResponse&& response) {
        ++calls;
        errors[index] = response.error;
      },
      stop.get_token());
  EXPECT_EQ(calls, requests.size());
  for (auto error : errors) EXPECT_EQ(error, TransportError::kStopped);
}

TEST(SessionConcurrency, PictureBatchesOnSeveralThreads) {
  httplib::Server server;
  server.Get(R"(/p/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::string(2048, static_cast<char>('a' + std::stoi(req.matches[1]) % 26)),
                    "image/png");
  });
  ServerRunner runner(server);
  std::vector<std::string> urls;
  for (int i = 0; i < 26; ++i) {
    urls.push_back("http://127.0.0.1:" + std::to_string(runner.port()) + "/p/" + std::to_string(i));
  }
  std::atomic<int> wrong{0};
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 3; ++t) {
      threads.emplace_back([&] {
        const auto pictures = PictureGetMany(urls);
        for (std::size_t i = 0; i < urls.size(); ++i) {
          if (pictures[i] != std::string(2048, static_cast<char>('a' + i))) ++wrong;
        }
        if (PictureGet(urls[3]) != std::string(2048, 'd')) ++wrong;
      });
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace qinghe
