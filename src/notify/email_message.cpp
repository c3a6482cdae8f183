/*
 * Builds the content of an alert mail: an HTML body listing up to kMailListedItems items, and an
 * XLSX attachment holding every item. The workbook is written to a temporary file, read back into
 * memory, and the file is then removed, so the mail carries the bytes themselves. MessageIdFor
 * forms a Message-ID from the alert id and the sender's domain, for the mail sender to use.
 */
#include "notify/email_message.h"

#include <unistd.h>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "notify/alert_id.h"
#include "notify/robot_messages.h"
#include "report/table_export.h"

namespace qinghe {
namespace {

// A fresh path in the temporary folder for the workbook on its way into the mail.
std::filesystem::path TemporaryWorkbookPath() {
  // The process id plus a process-wide atomic counter give each build its own path, even when
  // threads build mails at the same time.
  static std::atomic<unsigned> counter{0};
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  // If the temporary folder cannot be found, the current folder is used.
  if (ec) folder = ".";
  return folder / ("qinghe-mail-" + std::to_string(::getpid()) + "-" +
                   std::to_string(counter.fetch_add(1)) + ".xlsx");
}

ExportTable ItemTable(const NotifyBatch& batch) {
  ExportTable table;
  table.header = {"宝贝id", "宝贝标题", "店铺id", "店铺名称", "价格", "首次发现", "宝贝地址"};
  // Column 6 is the item address, the last of the seven header columns.
  table.link_column = 6;
  table.sheet_name = "上新宝贝";
  for (const NotifyItem& item : batch.items) {
    table.rows.push_back({item.item_id, item.title, item.shop_id, item.shop_name, item.price,
                          item.first_seen, item.url});
  }
  return table;
}

}  // namespace

std::optional<MailContent> BuildMail(const NotifyBatch& batch, std::string* error) {
  MailContent mail;
  mail.subject = AlertHeadline(batch);
  // Part number 1 is used because the mail is the alert's only message; an empty alert_base leaves
  // alert_id empty.
  if (!batch.alert_base.empty()) mail.alert_id = AlertId(batch.alert_base, 1);
  std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>\n<h2>" +
                     HtmlEscape(mail.subject) +
                     "</h2>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">\n"
                     "<tr><th>宝贝</th><th>店铺</th><th>价格</th><th>首次发现</th></tr>\n";
  for (const NotifyItem& item : batch.items) {
    if (mail.items_listed == kMailListedItems) break;
    // Only http and https addresses become links; a title with any other url is shown as plain
    // text.
    const bool linked = item.url.starts_with("https://") || item.url.starts_with("http://");
    html += "<tr><td>";
    html += linked ? "<a href=\"" + HtmlEscape(item.url) + "\">" + HtmlEscape(item.title) + "</a>"
                   : HtmlEscape(item.title);
    html += "</td><td>" + HtmlEscape(item.shop_name.empty() ? item.shop_id : item.shop_name) +
            "</td><td>" + HtmlEscape(item.price) + "</td><td>" + HtmlEscape(item.first_seen) +
            "</td></tr>\n";
    ++mail.items_listed;
  }
  html += "</table>\n";
  // items_listed never exceeds the item count. For example, 450 items give 300 listed and 150 left
  // out, and those 150 are pointed to the attachment.
  mail.items_left_out = batch.items.size() - mail.items_listed;
  if (batch.late_items > 0) html += "<p>" + LateNote(batch.late_items) + "</p>\n";
  if (mail.items_left_out > 0) {
    html += "<p>" + LeftOutNote(mail.items_left_out) + "（全部宝贝见附件）</p>\n";
  }
  html += "<p>全部宝贝见附件 Excel 表格。</p>\n</body></html>\n";
  mail.html = std::move(html);

  const std::filesystem::path path = TemporaryWorkbookPath();
  std::string write_error;
  const bool written = WriteXlsx(ItemTable(batch), path, &write_error);
  if (written) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    mail.attachment = bytes.str();
  }
  std::error_code ec;
  // The file is removed whether or not writing succeeded, and a removal error is ignored.
  std::filesystem::remove(path, ec);
  // An empty read-back also counts as a failure, so no mail is built without its attachment.
  if (!written || mail.attachment.empty()) {
    if (error) *error = "无法生成 Excel 附件：" + write_error;
    return std::nullopt;
  }
  // The first ten characters of run_time, with dashes turned into underscores, name the
  // attachment; an empty run_time gives new-items-today.xlsx.
  std::string day = batch.run_time.substr(0, 10);
  for (char& c : day) {
    if (c == '-') c = '_';
  }
  mail.attachment_name = "new-items-" + (day.empty() ? std::string("today") : day) + ".xlsx";
  return mail;
}

std::string MessageIdFor(const std::string& alert_id, const std::string& from) {
  std::string domain;
  const std::size_t at = from.rfind('@');
  if (at != std::string::npos) {
    for (char c : from.substr(at + 1)) {
      // A domain's letters only: the header must not take anything else from the address.
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') domain.push_back(c);
    }
  }
  // A sender without '@', or with no letters, digits, dots or dashes after it, gets the reserved
  // .invalid domain.
  if (domain.empty()) domain = "qinghe.invalid";
  return "<" + alert_id + "@" + domain + ">";
}

}  // namespace qinghe
