#pragma once

#include <string>
#include <string_view>

#include "notify/channel_config.h"
#include "notify/channel_result.h"
#include "notify/email_message.h"

namespace qinghe {

// Sends one mail over SMTP with libcurl: implicit TLS (smtps://) or STARTTLS required
// (smtp:// with the upgrade), plain only to a loopback server; login when a user name is set.
// The body is the HTML part, the workbook an attachment, both base64 encoded. Connection
// failures and time-outs are retried like the robots' network errors.
ChannelResult SendMail(const ChannelConfig& channel, const MailContent& mail,
                       const SendOptions& options);

// "=?UTF-8?B?...?=" for a header text that is not plain ASCII; ASCII text unchanged.
std::string EncodedHeaderWord(std::string_view text);

}  // namespace qinghe
