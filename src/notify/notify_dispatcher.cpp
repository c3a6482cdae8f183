/*
 * Runs notification jobs on one background thread. Submit queues job makers under the mutex and
 * wakes the loop. The loop takes one maker at a time and runs the jobs it returns, staying busy
 * meanwhile so that WaitIdle can tell an empty queue from work in progress. Each job starts one
 * thread per enabled channel and joins them all before the next job. Stop clears the queue and
 * requests the thread's stop, which also reaches every send through SendOptions.stop.
 */
#include "notify/notify_dispatcher.h"

#include <vector>

#include "notify/alert_sender.h"
#include "notify/notify_jobs.h"
#include "store/alert_ledger.h"
#include "store/store.h"

namespace qinghe {

NotifyDispatcher::NotifyDispatcher(Store* db, LogLine log, SendOptions options, ResultSink results)
    : db_(db),
      log_(std::move(log)),
      options_(std::move(options)),
      results_(std::move(results)),
      thread_([this](const std::stop_token& stop) { Loop(stop); }) {}

NotifyDispatcher::~NotifyDispatcher() {
  Stop();
  thread_ = {};  // joins
}

void NotifyDispatcher::Submit(NotifyJob job) {
  // The job is wrapped in a maker that returns it alone, so both Submit forms share one queue.
  Submit(JobMaker([job = std::move(job)] { return std::vector<NotifyJob>{job}; }));
}

void NotifyDispatcher::Submit(JobMaker make_jobs) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(make_jobs));
  }
  wake_.notify_all();
}

bool NotifyDispatcher::WaitIdle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // Idle means nothing is queued and no maker is running; the result is false if that does not
  // happen within limit.
  return idle_.wait_for(lock, limit, [this] { return queue_.empty() && !busy_; });
}

void NotifyDispatcher::Stop() {
  {
    std::lock_guard lock(mutex_);
    // Queued makers are dropped without running; the maker in progress checks the stop before each
    // of its jobs.
    queue_.clear();
  }
  thread_.request_stop();
  wake_.notify_all();
}

void NotifyDispatcher::Loop(const std::stop_token& stop) {
  for (;;) {
    JobMaker make_jobs;
    {
      std::unique_lock lock(mutex_);
      // On stop with an empty queue the wait returns false and the loop ends; Stop clears the
      // queue before requesting the stop.
      if (!wake_.wait(lock, stop, [this] { return !queue_.empty(); })) break;
      make_jobs = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
    }
    // The maker runs without the lock, so Submit and WaitIdle are not blocked while jobs run.
    for (const NotifyJob& job : make_jobs()) {
      if (stop.stop_requested()) break;
      RunJob(job, stop);
    }
    {
      std::lock_guard lock(mutex_);
      busy_ = false;
    }
    idle_.notify_all();
  }
  {
    std::lock_guard lock(mutex_);
    busy_ = false;
  }
  idle_.notify_all();
}

void NotifyDispatcher::RunJob(const NotifyJob& job, const std::stop_token& stop) {
  if (job.kind == NotifyJob::Kind::kStartChannels) {
    if (db_ == nullptr) return;
    std::vector<std::string> names;
    for (const ChannelConfig& channel : job.channels) names.push_back(channel.name);
    std::string error;
    if (!db_->StartAlertChannels(names, &error) && log_) {
      std::lock_guard lock(log_mutex_);
      log_("通知：提醒记录无法写入：" + error);
    }
    return;
  }
  std::vector<std::jthread> senders;
  for (const ChannelConfig& channel : job.channels) {
    if (!channel.enabled) {
      // A switched-off channel misses what is stored meanwhile.
      if (job.kind == NotifyJob::Kind::kNewItems && db_ != nullptr) {
        std::string ignored;
        db_->SkipAlertChannel(channel.name, &ignored);
      }
      continue;
    }
    // job and channel are captured by reference; the jthreads in senders join when RunJob returns,
    // before those references end.
    senders.emplace_back([this, &job, &channel, stop] { SendOne(job, channel, stop); });
  }
  // The senders join here; each is bounded by its channel's limits and by the stop.
}

void NotifyDispatcher::SendOne(const NotifyJob& job, const ChannelConfig& channel,
                               std::stop_token stop) {
  SendOptions options = options_;
  options.stop = std::move(stop);
  const AlertLogLine log = [this](const std::string& line) {
    if (!log_) return;
    std::lock_guard lock(log_mutex_);
    log_(line);
  };
  ChannelResult result;
  // Without a store, only test jobs run; new-item and digest jobs return without reporting a
  // result.
  if (job.kind == NotifyJob::Kind::kTest || db_ == nullptr) {
    if (job.kind != NotifyJob::Kind::kTest) return;
    result = SendToChannel(channel, TestBatch(channel), options);
    log(ResultLine(channel, result));
  } else if (job.kind == NotifyJob::Kind::kDigest) {
    result = SendDigest(*db_, channel, job.day, job.item_page, options, log);
  } else {
    result = SendNewItems(*db_, channel, job.item_page, options, log);
  }
  if (results_) results_(job.kind, channel, result);
}

}  // namespace qinghe
