/*
 * Builds the four kinds of notify jobs and the sample batch of a test message, and decides when
 * the daily digest is due. The jobs carry only a kind, channels and parameters for the dispatcher
 * to act on; TestBatch makes the items a test job sends.
 */
#include "notify/notify_jobs.h"

#include "base/clock.h"
#include "base/date_time.h"
#include "notify/alert_id.h"

namespace qinghe {

NotifyJob NewItemsJob(std::vector<ChannelConfig> channels, std::string item_page) {
  NotifyJob job;
  job.kind = NotifyJob::Kind::kNewItems;
  job.channels = std::move(channels);
  job.item_page = std::move(item_page);
  return job;
}

NotifyJob DigestJob(std::string day, std::vector<ChannelConfig> channels, std::string item_page) {
  NotifyJob job;
  job.kind = NotifyJob::Kind::kDigest;
  job.day = std::move(day);
  job.channels = std::move(channels);
  job.item_page = std::move(item_page);
  return job;
}

NotifyJob StartChannelsJob(std::vector<ChannelConfig> channels) {
  NotifyJob job;
  job.kind = NotifyJob::Kind::kStartChannels;
  job.channels = std::move(channels);
  return job;
}

NotifyJob TestJob(const ChannelConfig& channel) {
  NotifyJob job;
  job.kind = NotifyJob::Kind::kTest;
  // Only the job's copy is forced to enabled, so a disabled channel still gets its test and the
  // caller's config is left as it was.
  ChannelConfig enabled = channel;
  enabled.enabled = true;
  job.channels.push_back(std::move(enabled));
  return job;
}

NotifyBatch TestBatch(const ChannelConfig& channel) {
  NotifyBatch batch;
  batch.kind = BatchKind::kTest;
  // Read once, so the item's first_seen and the alert id below use the same moment.
  batch.run_time = FullTimestamp(SystemClock().Now());
  NotifyItem sample;
  sample.item_id = "0";
  sample.title = "测试宝贝（这是一条测试消息，设置正确时会收到）";
  sample.shop_id = "0";
  sample.shop_name = "青禾店铺上新监控";
  sample.price = "0.00";
  sample.first_seen = batch.run_time;
  // TestBatch gets no item page, so the sample link is always built on kDefaultItemPage.
  sample.url = ItemPageUrl(kDefaultItemPage, sample.item_id);
  batch.items.push_back(std::move(sample));
  // Each test message is a message of its own: its time tells it apart.
  batch.alert_base = AlertIdBase(BatchKind::kTest, channel.name, "0", "0", batch.run_time);
  return batch;
}

bool DigestDue(int digest_hour, int hour) {
  // Example: digest_hour 8 is due at hours 8 through 23 and not at 7; -1, or any negative hour, is
  // never due. Whether today's digest has already gone out is not checked here.
  return digest_hour >= 0 && hour >= digest_hour;
}

}  // namespace qinghe
