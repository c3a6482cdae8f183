#include "notify/notify_dispatcher.h"

#include <vector>

#include "notify/sent_marks.h"

namespace qinghe {

NotifyDispatcher::NotifyDispatcher(LocalDb* db, LogLine log, SendOptions options,
                                   ResultSink results)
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
  return idle_.wait_for(lock, limit, [this] { return queue_.empty() && !busy_; });
}

void NotifyDispatcher::Stop() {
  {
    std::lock_guard lock(mutex_);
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
      if (!wake_.wait(lock, stop, [this] { return !queue_.empty(); })) break;
      make_jobs = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
    }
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
  std::vector<std::jthread> senders;
  for (const ChannelConfig& channel : job.channels) {
    if (!channel.enabled) continue;
    senders.emplace_back([this, &job, &channel, stop] { SendOne(job, channel, stop); });
  }
  // The senders join here; each is bounded by its channel's limits and by the stop.
}

void NotifyDispatcher::SendOne(const NotifyJob& job, const ChannelConfig& channel,
                               std::stop_token stop) {
  const bool marked = db_ != nullptr && !job.run_key.empty();
  const std::string claim = NewClaimToken();
  if (marked && !ClaimSend(*db_, job.run_key, channel.name, claim)) {
    return;  // sent already, or being sent by another sender
  }
  SendOptions options = options_;
  options.stop = std::move(stop);
  const ChannelResult result = SendToChannel(channel, job.batch, options);
  if (marked) {
    if (result.ok) {
      MarkSent(*db_, job.run_key, channel.name, claim);
    } else {
      ReleaseClaim(*db_, job.run_key, channel.name, claim);
    }
  }
  if (log_) {
    std::lock_guard lock(log_mutex_);
    log_(ResultLine(channel, result));
  }
  if (results_) results_(job.run_key, channel, result);
}

}  // namespace qinghe
