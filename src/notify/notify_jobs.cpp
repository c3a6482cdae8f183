#include "notify/notify_jobs.h"

#include <algorithm>

#include "base/date_time.h"
#include "notify/run_items.h"
#include "report/new_item_summary.h"

namespace qinghe {
namespace {

bool AnyEnabled(const std::vector<ChannelConfig>& channels) {
  return std::any_of(channels.begin(), channels.end(),
                     [](const ChannelConfig& c) { return c.enabled; });
}

}  // namespace

std::optional<NotifyJob> UpdateRunJob(LocalDb& db, std::int64_t after_row,
                                      const std::vector<ChannelConfig>& channels,
                                      std::string_view item_page) {
  if (!AnyEnabled(channels)) return std::nullopt;
  const std::optional<std::int64_t> upto = LastItemRowId(db);
  if (!upto || *upto <= after_row) return std::nullopt;
  std::optional<std::vector<NotifyItem>> items = ReadItemsInRows(db, after_row, *upto, item_page);
  if (!items || items->empty()) return std::nullopt;
  NotifyJob job;
  job.run_key = "run:" + std::to_string(after_row) + "-" + std::to_string(*upto);
  job.batch.kind = BatchKind::kRun;
  job.batch.run_time = FullTimestamp(DateTime::Now());
  job.batch.items = std::move(*items);
  job.channels = channels;
  return job;
}

std::optional<NotifyJob> DigestJob(LocalDb& db, std::string_view day,
                                   const std::vector<ChannelConfig>& channels,
                                   std::string_view item_page) {
  if (!AnyEnabled(channels)) return std::nullopt;
  std::optional<std::vector<NotifyItem>> items = ReadItemsFirstSeenOn(db, day, item_page);
  if (!items || items->empty()) return std::nullopt;
  NotifyJob job;
  job.run_key = "digest:" + std::string(day);
  job.batch.kind = BatchKind::kDigest;
  job.batch.run_time = std::string(day) + " 00:00:00";
  job.batch.items = std::move(*items);
  job.channels = channels;
  return job;
}

NotifyJob TestJob(const ChannelConfig& channel) {
  NotifyJob job;
  job.batch.kind = BatchKind::kTest;
  job.batch.run_time = FullTimestamp(DateTime::Now());
  NotifyItem sample;
  sample.item_id = "0";
  sample.title = "测试宝贝（这是一条测试消息，设置正确时会收到）";
  sample.shop_id = "0";
  sample.shop_name = "青禾店铺上新监控";
  sample.price = "0.00";
  sample.first_seen = job.batch.run_time;
  sample.url = ItemPageUrl(kDefaultItemPage, sample.item_id);
  job.batch.items.push_back(std::move(sample));
  ChannelConfig enabled = channel;
  enabled.enabled = true;
  job.channels.push_back(std::move(enabled));
  return job;
}

bool DigestDue(int digest_hour, int hour) {
  return digest_hour >= 0 && hour >= digest_hour;
}

}  // namespace qinghe
