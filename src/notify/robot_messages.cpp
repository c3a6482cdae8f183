/*
 * Builds the request bodies of one alert for each channel kind: WeCom and DingTalk markdown, a
 * Feishu post and the generic webhook JSON. Each builder renders every item as a line, paragraph
 * or object and measures its cost in bytes as it will be sent. PageByCost then splits the items
 * into pages within a byte budget and a message cap, and the items that do not fit are counted as
 * left out and named on the last page. Each page carries the headline, with a page marker when
 * there are several, the late-items note on the first page, and the alert id of its part.
 */
#include "notify/robot_messages.h"

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "notify/alert_id.h"
#include "notify/message_pages.h"

namespace qinghe {
namespace {

using nlohmann::json;

// Texts are shortened before they are measured, so one item never fills a message alone.
constexpr std::size_t kTitleBytes = 240;
constexpr std::size_t kShopBytes = 90;
// An address longer than this is dropped, not cut, because a cut address would be a broken link;
// the title is then shown without a link.
constexpr std::size_t kUrlBytes = 300;
// Room kept on every page for the headline's page marker, the late-items note, the left-out
// note and the message id line.
constexpr std::size_t kPageRoom = 280;

// The shortened texts of one item, with a pointer back to the batch's item for its price and time,
// so it must not outlive the batch.
struct ShortItem {
  std::string title;
  std::string shop;
  std::string url;
  const NotifyItem* item;
};

std::vector<ShortItem> ShortItems(const NotifyBatch& batch) {
  std::vector<ShortItem> out;
  out.reserve(batch.items.size());
  for (const NotifyItem& item : batch.items) {
    // An empty shop name falls back to the shop id.
    out.push_back({ShortenUtf8(item.title, kTitleBytes),
                   ShortenUtf8(item.shop_name.empty() ? item.shop_id : item.shop_name, kShopBytes),
                   item.url.size() <= kUrlBytes ? item.url : std::string(), &item});
  }
  return out;
}

// Markdown link text: brackets would end the link early.
std::string LinkText(const std::string& text) {
  // Works byte by byte, which is sound because '[', ']' and newlines are ASCII and never occur
  // inside a multibyte UTF-8 character. Newlines become spaces so each item stays on one markdown
  // line.
  std::string out;
  for (char c : text) {
    if (c == '[') {
      out += "【";
    } else if (c == ']') {
      out += "】";
    } else if (c == '\n' || c == '\r') {
      out += ' ';
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string PriceText(const NotifyItem& item) {
  // Example: "129.00" gives "¥129.00", and an empty price gives "价格未知".
  return item.price.empty() ? std::string("价格未知") : "¥" + item.price;
}

// Gives "- [title](url)  ¥129.00 · shop · first_seen\n". Only the link text and shop are escaped,
// not the address.
std::string MarkdownLine(const ShortItem& s) {
  std::string line = "- ";
  line += s.url.empty() ? LinkText(s.title) : "[" + LinkText(s.title) + "](" + s.url + ")";
  line += "  " + PriceText(*s.item) + " · " + LinkText(s.shop);
  if (!s.item->first_seen.empty()) line += " · " + s.item->first_seen;
  return line + "\n";
}

std::string PageMarker(std::size_t page, std::size_t pages) {
  // A single page gets no marker; page index 0 of 3 shows "（1/3）".
  if (pages <= 1) return {};
  return "（" + std::to_string(page + 1) + "/" + std::to_string(pages) + "）";
}

// The line naming the message's id, or nothing when the alert has none.
std::string IdLine(const NotifyBatch& batch, std::size_t page) {
  // Parts are numbered from 1, the same number the webhook sends as "part".
  if (batch.alert_base.empty()) return {};
  return "消息编号：" + AlertId(batch.alert_base, page + 1);
}

// Uses the same dump settings as Dump, so a measured size equals the size sent. For a string the
// size includes the quotes and escapes, and invalid UTF-8 is replaced instead of throwing.
std::size_t JsonSize(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace).size();
}

std::string Dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Markdown pages for the robots that take markdown. `wrap` turns a page's text into its body;
// `budget` is what the item lines of one page may take.
template <typename Wrap>
ChannelMessages MarkdownMessages(const NotifyBatch& batch, std::size_t budget,
                                 std::size_t line_overhead, Wrap wrap) {
  const std::vector<ShortItem> items = ShortItems(batch);
  std::vector<std::string> lines;
  // Only whether line_overhead is zero matters: zero measures plain bytes, and any other value
  // measures the line as an escaped JSON string.
  std::vector<std::size_t> costs;
  for (const ShortItem& s : items) {
    lines.push_back(MarkdownLine(s));
    // In a JSON body a line costs its escaped size; in WeCom's content its plain size.
    costs.push_back(line_overhead == 0 ? lines.back().size() : JsonSize(lines.back()));
  }
  const std::string headline = AlertHeadline(batch);
  // The headline and the room for the markers and notes are taken off each page's budget. When
  // they exceed the budget, 1 is passed rather than letting the subtraction wrap below zero.
  const std::size_t fixed = headline.size() + kPageRoom;
  const ItemPages pages = PageByCost(costs, budget > fixed ? budget - fixed : 1, kMaxRobotMessages);
  ChannelMessages out;
  out.items_left_out = pages.left_out;
  for (std::size_t p = 0; p < pages.pages.size(); ++p) {
    std::string text = "**" + headline + PageMarker(p, pages.pages.size()) + "**\n\n";
    // The late note appears only on the first page and the left-out note only on the last; both
    // come out of kPageRoom.
    if (p == 0 && batch.late_items > 0) text += LateNote(batch.late_items) + "\n\n";
    for (std::size_t i = pages.pages[p].begin; i < pages.pages[p].end; ++i) text += lines[i];
    if (p + 1 == pages.pages.size() && pages.left_out > 0) {
      text += "\n" + LeftOutNote(pages.left_out) + "\n";
    }
    if (const std::string id = IdLine(batch, p); !id.empty()) text += "\n" + id + "\n";
    out.items_listed += pages.pages[p].end - pages.pages[p].begin;
    // `wrap` receives the headline without the page marker, so DingTalk's title is the same on
    // every page.
    out.bodies.push_back(wrap(headline, text));
  }
  return out;
}

// Unlike the robot texts, every field is sent at full length.
json WebhookItem(const NotifyItem& item) {
  return {{"id", item.item_id},     {"title", item.title}, {"shop_id", item.shop_id},
          {"shop", item.shop_name}, {"price", item.price}, {"first_seen", item.first_seen},
          {"url", item.url}};
}

// kRun, and any value the switch does not name, maps to "new_items".
std::string_view EventName(BatchKind kind) {
  switch (kind) {
    case BatchKind::kDigest:
      return "daily_digest";
    case BatchKind::kTest:
      return "test";
    case BatchKind::kRun:
      break;
  }
  return "new_items";
}

}  // namespace

std::string AlertHeadline(const NotifyBatch& batch) {
  // A digest counts its day's items; the late ones of the day before have their own note.
  const std::size_t late = std::min(batch.late_items, batch.items.size());
  const std::vector<NotifyItem> own(batch.items.begin() + static_cast<std::ptrdiff_t>(late),
                                    batch.items.end());
  const std::string counts =
      std::to_string(ShopCountOf(own)) + " 家店铺上新 " + std::to_string(own.size()) + " 件宝贝";
  switch (batch.kind) {
    case BatchKind::kDigest:
      // substr(0, 10) keeps the "yyyy-MM-dd" part of run_time; a shorter run_time is kept whole.
      return "今日上新汇总（" + batch.run_time.substr(0, 10) + "）：" + counts;
    case BatchKind::kTest:
      return "青禾测试消息：" + counts;
    case BatchKind::kRun:
      break;
  }
  return "店铺上新提醒：" + counts;
}

std::string LateNote(std::size_t late_items) {
  return "另有 " + std::to_string(late_items) + " 件为昨日汇总后上新";
}

std::string LeftOutNote(std::size_t left_out) {
  return "另有 " + std::to_string(left_out) + " 件宝贝未列出";
}

ChannelMessages WeComMessages(const NotifyBatch& batch) {
  // WeCom's limit applies to the content alone, so lines are measured as plain text against the
  // full 4096 bytes.
  return MarkdownMessages(batch, kWeComContentLimit, 0, [](const std::string&, std::string text) {
    return Dump({{"msgtype", "markdown"}, {"markdown", {{"content", std::move(text)}}}});
  });
}

ChannelMessages DingTalkMessages(const NotifyBatch& batch) {
  // The body adds the members' names and the escaped title around the text.
  constexpr std::size_t kEnvelope = 128;
  // The headline appears again as the body's title, so its escaped size is taken off the budget
  // too. Example: a 60-byte escaped title leaves 20000 - 128 - 60 = 19812 bytes, from which
  // MarkdownMessages takes the headline and kPageRoom once more.
  const std::size_t title_size = JsonSize(AlertHeadline(batch));
  return MarkdownMessages(
      batch, kDingTalkBodyLimit - kEnvelope - title_size, 1,
      [](const std::string& headline, std::string text) {
        return Dump({{"msgtype", "markdown"},
                     {"markdown", {{"title", headline}, {"text", std::move(text)}}}});
      });
}

ChannelMessages FeishuMessages(const NotifyBatch& batch) {
  const std::vector<ShortItem> items = ShortItems(batch);
  std::vector<json> paragraphs;
  std::vector<std::size_t> costs;
  for (const ShortItem& s : items) {
    json paragraph = json::array();
    if (s.url.empty()) {
      paragraph.push_back({{"tag", "text"}, {"text", s.title}});
    } else {
      paragraph.push_back({{"tag", "a"}, {"text", s.title}, {"href", s.url}});
    }
    std::string rest = "  " + PriceText(*s.item) + " · " + s.shop;
    if (!s.item->first_seen.empty()) rest += " · " + s.item->first_seen;
    paragraph.push_back({{"tag", "text"}, {"text", rest}});
    // The extra byte is the comma between paragraphs in the content array.
    costs.push_back(JsonSize(paragraph) + 1);
    paragraphs.push_back(std::move(paragraph));
  }
  const std::string headline = AlertHeadline(batch);
  // The 160 bytes cover the fixed keys of the post envelope, and the title's page marker comes out
  // of kPageRoom.
  const std::size_t fixed = 160 + kFeishuSignRoom + JsonSize(headline) + kPageRoom;
  const ItemPages pages = PageByCost(costs, kFeishuBodyLimit - fixed, kMaxRobotMessages);
  ChannelMessages out;
  out.items_left_out = pages.left_out;
  for (std::size_t p = 0; p < pages.pages.size(); ++p) {
    json content = json::array();
    if (p == 0 && batch.late_items > 0) {
      // The note paragraphs are not in `costs`; like the id line, they take from kPageRoom.
      content.push_back(json::array({{{"tag", "text"}, {"text", LateNote(batch.late_items)}}}));
    }
    for (std::size_t i = pages.pages[p].begin; i < pages.pages[p].end; ++i) {
      content.push_back(paragraphs[i]);
    }
    if (p + 1 == pages.pages.size() && pages.left_out > 0) {
      content.push_back(json::array({{{"tag", "text"}, {"text", LeftOutNote(pages.left_out)}}}));
    }
    if (const std::string id = IdLine(batch, p); !id.empty()) {
      content.push_back(json::array({{{"tag", "text"}, {"text", id}}}));
    }
    out.items_listed += pages.pages[p].end - pages.pages[p].begin;
    const json body = {
        {"msg_type", "post"},
        {"content",
         {{"post",
           {{"zh_cn",
             {{"title", headline + PageMarker(p, pages.pages.size())}, {"content", content}}}}}}}};
    out.bodies.push_back(Dump(body));
  }
  return out;
}

ChannelMessages WebhookMessages(const NotifyBatch& batch) {
  std::vector<json> items;
  std::vector<std::size_t> costs;
  // An item's cost is its object, a comma, and its shop's name and id as JSON strings plus 40
  // bytes for a "shops" entry. This is counted for every item even when its shop repeats, so the
  // estimate errs high.
  for (const NotifyItem& item : batch.items) {
    items.push_back(WebhookItem(item));
    // The item's shop may add one more entry to "shops".
    costs.push_back(JsonSize(items.back()) + 1 + JsonSize(item.shop_name) + JsonSize(item.shop_id) +
                    40);
  }
  constexpr std::size_t kEnvelope = 512;
  const ItemPages pages = PageByCost(costs, kWebhookBodyLimit - kEnvelope, kMaxWebhookMessages);
  ChannelMessages out;
  out.items_left_out = pages.left_out;
  for (std::size_t p = 0; p < pages.pages.size(); ++p) {
    json page_items = json::array();
    // Shops of this message, in order of first appearance, with their item counts.
    std::vector<std::string> shop_order;
    std::map<std::string, std::pair<std::string, int>> shops;
    for (std::size_t i = pages.pages[p].begin; i < pages.pages[p].end; ++i) {
      page_items.push_back(items[i]);
      const NotifyItem& item = batch.items[i];
      // The map is keyed by shop id, and try_emplace keeps the name of the first item of each
      // shop; later items of that shop only raise its count.
      auto [it, added] = shops.try_emplace(item.shop_id, item.shop_name, 0);
      if (added) shop_order.push_back(item.shop_id);
      ++it->second.second;
    }
    json shop_list = json::array();
    for (const std::string& id : shop_order) {
      // shops[id] always finds its entry, since every id in shop_order was emplaced above.
      shop_list.push_back({{"id", id}, {"name", shops[id].first}, {"items", shops[id].second}});
    }
    out.items_listed += pages.pages[p].end - pages.pages[p].begin;
    // total_items counts the whole batch, not this page, and left_out is the same on every part.
    json body = {{"event", EventName(batch.kind)},
                 {"run_time", batch.run_time},
                 {"part", p + 1},
                 {"parts", pages.pages.size()},
                 {"total_items", batch.items.size()},
                 {"left_out", pages.left_out},
                 {"shops", shop_list},
                 {"items", page_items}};
    if (!batch.alert_base.empty()) body["alert_id"] = AlertId(batch.alert_base, p + 1);
    // late_items is sent only in digests.
    if (batch.kind == BatchKind::kDigest) body["late_items"] = batch.late_items;
    out.bodies.push_back(Dump(body));
  }
  return out;
}

}  // namespace qinghe
