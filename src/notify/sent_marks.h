#pragma once

#include <string>
#include <string_view>

namespace qinghe {

class LocalDb;

// Which alert went to which channel, in the store's own table
// qinghe_notify_marks(run, channel, state, claim, time), so an alert is sent once per channel
// even when the window and qinghe-cli, two windows, or workers sharing a server store follow the
// same run.
//
// A sender first claims (run, channel); only the one claim that lands may send. After sending it
// marks the claim sent, or releases it when sending failed, so a later try may send. A claim
// left by a process that died while sending is taken over after kStaleClaimMinutes.
inline constexpr int kStaleClaimMinutes = 10;

// True when this caller (identified by `claim`, unique per sender) may send.
bool ClaimSend(LocalDb& db, std::string_view run, std::string_view channel, std::string_view claim);
void MarkSent(LocalDb& db, std::string_view run, std::string_view channel, std::string_view claim);
void ReleaseClaim(LocalDb& db, std::string_view run, std::string_view channel,
                  std::string_view claim);
bool WasSent(LocalDb& db, std::string_view run, std::string_view channel);

// A claim text unique to this process and call.
std::string NewClaimToken();

}  // namespace qinghe
