#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

namespace qinghe {

// What a send to one channel is told, and how it went: shared by the robots' sender
// (channel_send.h) and the mail sender (smtp_send.h).

struct SendOptions {
  std::stop_token stop;       // ends a transfer or a back-off wait within about a second
  std::string extra_ca_file;  // one more trusted CA (tests with a local TLS server)
  // Unix time in milliseconds for the robots' signatures; empty: the system clock.
  std::function<std::int64_t()> clock_ms;
  // Messages of this alert the channel accepted before (an earlier try of the same batch):
  // they are not sent again.
  std::size_t first_part = 0;
  // Told after each message the channel accepted, with the count accepted so far.
  std::function<void(std::size_t parts_done)> on_part;
};

// How sending one alert to one channel went.
struct ChannelResult {
  bool ok = false;
  std::size_t messages = 0;  // messages the channel accepted
  std::size_t items = 0;     // items that passed the channel's filter
  std::size_t left_out = 0;  // of those, items that did not fit into the messages
  std::size_t parts = 0;     // messages of the whole alert (earlier tries included)
  int attempts = 0;          // requests made, retries included
  // A message went out but no answer came within the time-out, so the channel may have it: the
  // alert counts as sent ("可能已送达"); its id lets the receiver drop a repeat.
  bool maybe_delivered = false;
  std::string detail;  // why it failed; secrets of the channel already removed
};

}  // namespace qinghe
