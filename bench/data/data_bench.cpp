// Speed of the data helpers on answers and lists of realistic size:
//  - a 200 KiB item-details answer parsed and read at the five paths the details update reads;
//  - TextCodec::DecodeUtf8 over 1 MiB of text in which 5% of the words are references;
//  - the sort order of 100,000 list rows for counts, date-times and shop names.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/json_document.h"
#include "data/sort_keys.h"
#include "data/text_codec.h"

namespace qinghe {
namespace {

// A details answer of about `target` bytes: the inner document (price, item, sku lists) travels
// as a JSON string in data.apiStack[0].value, as the gateway sends it.
std::string DetailsAnswer(std::size_t target) {
  JsonDocument inner;
  inner.SetValue("price", "", true);
  inner.SetValue("price.transmitPrice", R"({"priceText":"19.9","priceTitle":"券后"})", true);
  inner.SetValue("item", R"({"vagueSellCount":"1.2万+","title":"夏季新款纯棉短袖T恤 男女同款"})",
                 true);
  inner.SetValue("skuCore", R"({"sku2info":{}})", true);
  JsonDocument outer;
  outer.SetValue("data",
                 R"({"item":{"itemId":"612345678901","favcount":"3562",)"
                 R"("title":"夏季新款纯棉短袖T恤"},"rate":{"totalCount":"1289"},)"
                 R"("props":{"groupProps":[]},"apiStack":[]})",
                 true);
  int sku = 0;
  // Half the bytes in sku entries of the inner text, half in outer property rows.
  while (inner.ToJson().size() < target / 2) {
    for (int k = 0; k < 50; ++k, ++sku) {
      inner.SetValue("skuCore.sku2info." + std::string("s") + std::to_string(sku),
                     R"({"price":{"priceMoney":1990,"priceText":"19.90"},"quantity":"200",)"
                     R"("quantityText":"有货","skuId":")" +
                         std::to_string(4000000000000 + sku) + "\"}",
                     true);
    }
  }
  int prop = 0;
  while (outer.ToJson().size() + inner.ToJson().size() * 1.1 < target) {
    for (int k = 0; k < 50; ++k, ++prop) {
      outer.AppendItem(R"({"基本信息":[{"品牌":"青禾"},{"材质":"棉95% 聚氨酯弹性纤维(氨纶)5%"},)"
                       R"({"尺码":"S M L XL XXL"},{"颜色分类":"白色 黑色 灰色 藏青"}]})",
                       "data.props.groupProps", true);
    }
  }
  // The inner text as a JSON string literal.
  std::string inner_text = inner.ToJson();
  std::string quoted = "\"";
  for (char c : inner_text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  outer.SetValue("data.apiStack", "[{\"name\":\"esi\",\"value\":" + quoted + "}]", true);
  return R"({"api":"mtop.taobao.detail.getdetail","v":"6.0","ret":["SUCCESS::调用成功"],)" +
         outer.ToJson().substr(1);
}

void BM_ParseDetailsAndReadFivePaths(benchmark::State& state) {
  const std::string answer = DetailsAnswer(200 * 1024);
  for (auto _ : state) {
    JsonDocument outer;
    outer.Clear();
    outer.Parse(answer);
    const std::string value = outer.GetText("data.apiStack[0].value");
    JsonDocument inner;
    inner.Clear();
    inner.Parse(value);
    benchmark::DoNotOptimize(inner.GetText("price.transmitPrice.priceText"));
    benchmark::DoNotOptimize(inner.GetText("item.vagueSellCount"));
    benchmark::DoNotOptimize(outer.GetText("data.item.favcount"));
    benchmark::DoNotOptimize(outer.GetText("data.rate.totalCount"));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer.size()));
  state.counters["answer_KiB"] = static_cast<double>(answer.size()) / 1024.0;
}
BENCHMARK(BM_ParseDetailsAndReadFivePaths)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// Reference: nlohmann/json's lexer alone over the same two texts (outer answer, inner value),
// with a handler that keeps nothing. The gap to the benchmark above is what building and reading
// the documents costs.
struct DiscardingHandler : nlohmann::json_sax<nlohmann::json> {
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }
};

void BM_LexerOnlyReference(benchmark::State& state) {
  const std::string answer = DetailsAnswer(200 * 1024);
  JsonDocument outer;
  outer.Parse(answer);
  const std::string value = outer.GetText("data.apiStack[0].value");
  for (auto _ : state) {
    DiscardingHandler handler;
    benchmark::DoNotOptimize(nlohmann::json::sax_parse(answer.begin(), answer.end(), &handler));
    benchmark::DoNotOptimize(nlohmann::json::sax_parse(value.begin(), value.end(), &handler));
  }
}
BENCHMARK(BM_LexerOnlyReference)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// 1 MiB of shop-search style text: Chinese and ASCII words, 5% of them character references.
std::string ReferenceText(std::size_t target) {
  const char* words[] = {"青禾", "旗舰店", "shop", "浙江", "杭州",    "2019",
                         "新品", "title",  "<b>",  "店铺", "fashion", "金冠"};
  const char* refs[] = {"&amp;",  "&quot;",   "&#20013;", "&lt;",
                        "&nbsp;", "&#x4E2D;", "&gt;",     "&hellip;"};
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> pct(0, 99);
  std::string text;
  while (text.size() < target) {
    if (pct(rng) < 5) {
      text += refs[rng() % std::size(refs)];
    } else {
      text += words[rng() % std::size(words)];
    }
    text += ' ';
  }
  return text;
}

// The new-arrival walk reads each row of a list answer by index. Every row of a 100,000-row list
// must cost about the same as a row of a short one.
void BM_ReadEveryRowOfALongList(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  std::string text = R"({"data":{"list":[)";
  for (int r = 0; r < rows; ++r) {
    if (r) text += ',';
    text += R"({"firstItem":{"itemId":")" + std::to_string(600000000000 + r) +
            R"(","title":"夏季新款纯棉短袖T恤","price":"19.90"}})";
  }
  text += "]}}";
  JsonDocument doc;
  doc.Parse(text);
  for (auto _ : state) {
    const int count = doc.GetCount("data.list");
    for (int r = 0; r < count; ++r) {
      benchmark::DoNotOptimize(
          doc.GetText("data.list[" + std::to_string(r) + "].firstItem.itemId"));
    }
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ReadEveryRowOfALongList)->Arg(30)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_DecodeUtf8(benchmark::State& state) {
  const std::string text = ReferenceText(1 << 20);
  TextCodec codec;
  for (auto _ : state) {
    codec.DecodeUtf8(text);
    benchmark::DoNotOptimize(codec.GetUtf8());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeUtf8)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

std::vector<std::string> Column(int kind, int rows) {
  std::mt19937 rng(7);
  const char* surnames[] = {"张", "李", "王", "赵", "刘", "陈", "杨", "黄", "周", "吴", "徐", "孙"};
  const char* shops[] = {"旗舰店", "专营店", "小铺", "服饰", "家居", "数码", "工作室", "母婴"};
  std::vector<std::string> column;
  column.reserve(static_cast<std::size_t>(rows));
  for (int i = 0; i < rows; ++i) {
    const unsigned r = rng();
    switch (kind) {
      case 0:  // counts as the details give them
        column.push_back(r % 3 == 0 ? std::to_string(r % 10000)
                         : r % 3 == 1
                             ? std::to_string(r % 100) + "." + std::to_string(r % 10) + "万+"
                             : std::to_string(r % 1000) + "+");
        break;
      case 1: {  // stored time stamps
        char buf[32];
        std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", 2015 + r % 10, 1 + r % 12,
                      1 + (r >> 4) % 28, (r >> 8) % 24, (r >> 12) % 60, (r >> 18) % 60);
        column.push_back(buf);
        break;
      }
      default:  // shop names
        column.push_back(std::string(surnames[r % std::size(surnames)]) +
                         surnames[(r >> 5) % std::size(surnames)] +
                         shops[(r >> 10) % std::size(shops)] + std::to_string(r % 97));
    }
  }
  return column;
}

void BM_SortListRows(benchmark::State& state) {
  const std::vector<std::string> column = Column(static_cast<int>(state.range(0)), 100000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(SortListRows(column, SortDirection::kDescending));
  }
  state.SetLabel(state.range(0) == 0 ? "counts" : state.range(0) == 1 ? "date-times" : "names");
}
BENCHMARK(BM_SortListRows)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace qinghe

BENCHMARK_MAIN();
