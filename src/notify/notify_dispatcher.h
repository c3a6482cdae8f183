#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "notify/channel_send.h"
#include "notify/notify_jobs.h"

namespace qinghe {

class Store;

// Sends alerts on its own thread, so the caller — an update run's end, the window — is never
// held up: Submit returns at once. Within a job every channel is sent on a thread of its own,
// so a channel that never answers delays no other; each is bounded by its time-out, tries and
// back-off. New items and digests go through the store's alert ledger (alert_sender.h), so
// each item reaches each channel once whichever process sends.
class NotifyDispatcher {
 public:
  using LogLine = std::function<void(const std::string& line)>;
  // Told of each channel's result after its log lines; on the dispatcher's threads.
  using ResultSink = std::function<void(NotifyJob::Kind kind, const ChannelConfig& channel,
                                        const ChannelResult& result)>;

  // `db` may be null (test messages only). `log` receives the channels' lines.
  NotifyDispatcher(Store* db, LogLine log, SendOptions options = {}, ResultSink results = {});
  // Stops: transfers and back-off waits end within about a second; then joins.
  ~NotifyDispatcher();
  NotifyDispatcher(const NotifyDispatcher&) = delete;
  NotifyDispatcher& operator=(const NotifyDispatcher&) = delete;

  void Submit(NotifyJob job);
  // Builds the jobs on the dispatcher's thread (reading the store there), then sends them.
  using JobMaker = std::function<std::vector<NotifyJob>()>;
  void Submit(JobMaker make_jobs);
  // Waits until every submitted job has ended, at most `limit`; false when some still run.
  bool WaitIdle(std::chrono::milliseconds limit);
  // Requests the stop of everything running and drops the jobs not yet begun.
  void Stop();

 private:
  void Loop(const std::stop_token& stop);
  void RunJob(const NotifyJob& job, const std::stop_token& stop);
  void SendOne(const NotifyJob& job, const ChannelConfig& channel, std::stop_token stop);

  Store* db_;
  LogLine log_;
  SendOptions options_;
  ResultSink results_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::condition_variable idle_;
  std::deque<JobMaker> queue_;
  bool busy_ = false;
  std::mutex log_mutex_;
  std::jthread thread_;  // last: started when everything else exists
};

}  // namespace qinghe
