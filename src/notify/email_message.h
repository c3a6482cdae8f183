#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "notify/notify_item.h"

#include "base/text_helpers.h"

namespace qinghe {

// At most this many items are listed in a mail's body; the attachment holds them all.
inline constexpr std::size_t kMailListedItems = 300;

struct MailContent {
  std::string subject;  // plain UTF-8; the sender encodes it for the header
  std::string html;     // the body
  std::string attachment_name;
  std::string attachment;  // the XLSX workbook's bytes
  std::size_t items_listed = 0;
  std::size_t items_left_out = 0;  // left out of the body (they are in the attachment)
  std::string alert_id;            // the alert's id (the mail is its one message); may be empty
};

// The Message-ID header value of a mail with alert id `alert_id` sent from `from`:
// "<alert_id@domain of from>", so a retry of the same alert is the same message to the server
// and to the reader's mail program.
std::string MessageIdFor(const std::string& alert_id, const std::string& from);

// The mail of an alert: the headline as subject, an HTML table of the items (title linked to
// the item page, shop, price, first seen) and every item in an XLSX attachment written by the
// report layer's workbook writer. Nothing with `error` set when the workbook cannot be written.
std::optional<MailContent> BuildMail(const NotifyBatch& batch, std::string* error);

}  // namespace qinghe
