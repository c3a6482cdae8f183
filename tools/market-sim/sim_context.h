#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "challenge_book.h"
#include "dataset.h"
#include "faults.h"
#include "growth.h"
#include "notice_pages.h"
#include "pictures.h"
#include "request_log.h"
#include "sim_options.h"
#include "token_book.h"

namespace qinghe::sim {

// Everything the handlers share. The data set and the pre-rendered answers are built once
// before the server accepts its first connection and are read-only afterwards; the log, the
// faults, the notice pages, the token and challenge books and the counters carry their own
// synchronisation.
struct SimContext {
  uint64_t seed = 1;
  std::string host_port;  // "127.0.0.1:PORT", as written into picture and page addresses
  std::string origin;     // "http://127.0.0.1:PORT" (https with --tls)
  std::vector<std::string> app_keys;  // the application keys signed calls may name
  bool browser_only = false;          // --browser-only: see browser_guard.h

  Dataset data;
  // Per shop, per item: the item's JSON object as the new-arrival list carries it.
  std::vector<std::vector<std::string>> list_item_json;
  // Per shop, per item: the "data" member of the item's details answer.
  std::vector<std::vector<std::string>> details_data_json;
  // What /__sim/dataset answers; made on first use (it is large for big data sets and most
  // runs never ask for it).
  std::once_flag dataset_json_once;
  std::string dataset_json;

  // How the details change from day to day, and the day they answer for: whole days the clock
  // has moved on since the start (POST /__sim/clock). Day 0 answers the pre-rendered details.
  std::unordered_map<std::string, ItemGrowth> growth;
  std::atomic<int> details_day{0};

  PictureStore pictures;
  NoticePages notices;
  FaultSet faults;
  RequestLog log{20000};

  // Which calls answer: the classic ones (mobile search page, newarrival.list, detail 6.0),
  // today's ones (PC search, shop.simple.item.fetch, pcdetail, shop.simple.fetch), or both.
  ApiSet api_set = ApiSet::kBoth;
  // The API name today's item list answers under (renamed by --current-list-api).
  std::string current_list_api = "mtop.taobao.shop.simple.item.fetch";
  // Per shop: how many of its reserve items have been released onto its lists.
  std::unique_ptr<std::atomic<int>[]> released;

  TokenBook tokens;
  ChallengeBook challenges;
  std::atomic<uint64_t> logins{0};
};

}  // namespace qinghe::sim
