#include <gtest/gtest.h>
#include <signal.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli_harness/cli_world.h"
#include "data/shop_list_file.h"
#include "store/sqlite_store.h"
#include "support/wait_until.h"
#include "workflows/import_shops_worker.h"

namespace qinghe::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::string> FileLines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Writes column A of a workbook's first sheet; an empty text leaves the cell out.
void WriteWorkbook(const fs::path& file, const std::vector<std::string>& column) {
  lxw_workbook* book = workbook_new(file.c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  for (std::size_t row = 0; row < column.size(); ++row) {
    if (!column[row].empty()) {
      worksheet_write_string(sheet, static_cast<lxw_row_t>(row), 0, column[row].c_str(), nullptr);
    }
    worksheet_write_string(sheet, static_cast<lxw_row_t>(row), 1, "备注", nullptr);
  }
  ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
}

// What an import of `rows` should do, by the list rules (trimmed, blanks and a first-row
// header skipped, each text once) and the shops the simulator knows.
struct Expected {
  ImportTally tally;
  std::size_t entries = 0;
};
Expected ExpectedImport(const std::vector<std::string>& rows, const std::set<std::string>& known,
                        const std::set<std::string>& monitored) {
  Expected expected;
  std::set<std::string> seen;
  bool first = true;
  for (const std::string& row : rows) {
    std::string text = row;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    if (text.empty()) continue;
    const bool header = first && text == "店铺名称";
    first = false;
    if (header || !seen.insert(text).second) continue;
    ++expected.entries;
    if (monitored.contains(text)) {
      ++expected.tally.already_monitored;
    } else if (known.contains(text)) {
      ++expected.tally.added;
    } else {
      expected.tally.not_found.push_back(text);
    }
  }
  return expected;
}

class ShopImportTest : public CliWorld {
 protected:
  void SetUp() override {
    timeout_ms_ = 10000;
    StartSim({"--no-specials", "--shops", "40", "--items", "1"});
    ASSERT_NE(sim_, nullptr);
    names_ = Names(RegularShops());
    ASSERT_EQ(names_.size(), 40U);
  }

  std::set<std::string> StoredShopNames() const {
    std::set<std::string> names;
    for (const StoredShop& shop : Store().shops) names.insert(shop.name);
    return names;
  }

  // Runs the import and checks its summary, the not-found file and the store.
  void ExpectImport(const fs::path& file, const std::vector<std::string>& rows,
                    const std::set<std::string>& monitored_before) {
    const Expected expected =
        ExpectedImport(rows, std::set<std::string>(names_.begin(), names_.end()), monitored_before);
    ASSERT_GT(expected.tally.added, 0);
    ASSERT_GT(expected.tally.already_monitored, 0);
    ASSERT_FALSE(expected.tally.not_found.empty());

    const CliResult r = Cli({"add", "--from-file", file.string()}, 300s);
    EXPECT_EQ(r.exit_code, 1) << "some names found no shop";
    EXPECT_TRUE(HasMessage(r.err, ImportSummaryText(expected.tally)))
        << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
    const std::string n = std::to_string(expected.entries);
    EXPECT_TRUE(r.err.find(std::string(kImportProgressLog) + "1/" + n + "：") != std::string::npos);
    EXPECT_TRUE(r.err.find(std::string(kImportProgressLog) + n + "/" + n + "：") !=
                std::string::npos);
    EXPECT_EQ(FileLines(NotFoundFileOf(file)), expected.tally.not_found);

    std::set<std::string> stored = StoredShopNames();
    EXPECT_EQ(stored.size(),
              monitored_before.size() + static_cast<std::size_t>(expected.tally.added));
    for (const std::string& name : stored) {
      EXPECT_TRUE(std::find(names_.begin(), names_.end(), name) != names_.end()) << name;
    }
    EXPECT_EQ(Store().Problems(), "");
  }

  std::vector<std::string> names_;
};

TEST_F(ShopImportTest, ACsvWithAHeaderBlanksRepeatsAndUnknownNames) {
  AddShops({names_[0], names_[1]});
  const fs::path file = dir_ / "店铺清单.csv";
  {
    std::ofstream out(file, std::ios::binary);
    out << "\xEF\xBB\xBF"
        << "店铺名称,备注\r\n"
        << names_[0] << ",已有\r\n"
        << "\r\n"
        << names_[2] << "\r\n"
        << "  " << names_[3] << "  ,前后空格\r\n"
        << names_[2] << ",重复\r\n"
        << "\"不存在的店,甲\",带逗号\r\n"
        << "\"没有\"\"这家\"\"店\"\r\n"
        << ",第一列为空\r\n"
        << names_[4] << "\r\n"
        << "没有这家店\n";
  }
  const std::vector<std::string> rows = {"店铺名称", names_[0],   names_[2],       names_[3],
                                         names_[2],  "",          "不存在的店,甲", "没有\"这家\"店",
                                         names_[4],  "没有这家店"};
  ExpectImport(file, rows, {names_[0], names_[1]});
}

TEST_F(ShopImportTest, ATwoThousandRowWorkbook) {
  AddShops({names_[5], names_[6], names_[7]});
  std::vector<std::string> rows = {"店铺名称"};
  for (int i = 0; i < 2000; ++i) {
    if (i % 10 == 9) {
      rows.emplace_back();  // a blank row
    } else if (i % 7 == 3) {
      rows.push_back("未知店铺" + std::to_string(i % 60));
    } else {
      rows.push_back(names_[static_cast<std::size_t>(i) % names_.size()]);
    }
  }
  const fs::path file = dir_ / "shops.xlsx";
  WriteWorkbook(file, rows);
  ExpectImport(file, rows, {names_[5], names_[6], names_[7]});

  // The same list again: every shop it names is monitored now; only the names that found no
  // shop are searched again.
  const std::vector<std::string> not_found = FileLines(NotFoundFileOf(file));
  ASSERT_TRUE(Control().ClearLog());
  const CliResult again = Cli({"add", "--from-file", file.string()}, 300s);
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_EQ(sim_->CountRequests("search"), static_cast<int>(not_found.size()));
  EXPECT_EQ(FileLines(NotFoundFileOf(file)), not_found);
}

// A list of names, shop links, seller links and item links, in each kind of file. Two shops are
// monitored before (one renamed in the store since); the list names them by link, names other
// shops by a name and a link each, and holds links that reach no shop.
class LinkImportTest : public ShopImportTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void WriteList(const fs::path& file, const std::vector<std::string>& rows) const {
    if (file.extension() == ".xlsx") return WriteWorkbook(file, rows);
    std::ofstream out(file, std::ios::binary);
    for (const std::string& row : rows) {
      out << row;
      // A second column, quoted as a link with a comma would be.
      if (file.extension() == ".csv" && !row.empty()) out << ",\"备注, 链接\"";
      out << "\r\n";
    }
  }
};

TEST_P(LinkImportTest, LinksToMonitoredShopsCountAsMonitoredAndEachShopCountsOnce) {
  const std::vector<nlohmann::json> shops = RegularShops();
  auto shop_link = [&](std::size_t i) {
    return "https://shop" + shops[i]["shopId"].get<std::string>() + ".taobao.com/";
  };
  auto seller_link = [&](std::size_t i) {
    return "https://store.taobao.com/shop/view_shop.htm?user_number_id=" +
           shops[i]["id"].get<std::string>();
  };
  auto item_link = [&](std::size_t i) {
    return "https://item.taobao.com/item.htm?spm=a1&id=" +
           shops[i]["items"][0]["itemId"].get<std::string>();
  };
  AddShops({names_[0], names_[1]});
  {
    // The shop was renamed since it was added: a link still reaches the monitored shop.
    SqliteStore db;
    ASSERT_TRUE(db.Open(dir_ / "sj.db"));
    ASSERT_TRUE(db.Db().Execute("update dpjk_dp set name='旧店名' where id=?",
                                {shops[1]["id"].get<std::string>()}));
  }
  const std::string unknown_shop = "https://shop987654321.taobao.com/";
  const std::string unknown_item = "https://item.taobao.com/item.htm?id=999999999999";
  const std::vector<std::string> rows = {
      "店铺",
      shop_link(0),  // monitored
      item_link(1),  // monitored, under its old name
      names_[2],
      shop_link(2),  // the same shop as the name before
      "",
      item_link(3),
      names_[3],  // the same shop as the item link before
      seller_link(4),
      shop_link(4),    // the same again
      seller_link(0),  // monitored, counted already
      unknown_shop,
      "不存在的店",
      unknown_item,
      "https://shop.jd.com/?user_id=5",
  };
  const fs::path file = dir_ / ("链接清单" + GetParam());
  WriteList(file, rows);
  ASSERT_TRUE(Control().ClearLog());

  const CliResult r = Cli({"add", "--from-file", file.string()}, 120s);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  ImportTally expected;
  expected.added = 3;
  expected.already_monitored = 2;
  expected.not_found = {unknown_shop, "不存在的店", unknown_item, "https://shop.jd.com/?user_id=5"};
  EXPECT_TRUE(HasMessage(r.err, ImportSummaryText(expected))) << r.err;
  EXPECT_TRUE(HasMessage(r.err, std::string(kImportProgressLog) + "13/13：" + rows.back()));
  for (const std::string& repeat : {shop_link(2), names_[3], shop_link(4), seller_link(0)}) {
    EXPECT_TRUE(HasMessage(r.err, "[" + repeat + "]" + std::string(kImportDuplicateLog))) << repeat;
  }
  EXPECT_EQ(FileLines(NotFoundFileOf(file)), expected.not_found);
  // A name the store knows (also from a link earlier in the list) costs no search; each shop
  // added by a link costs one, for the area its shop-info answer does not give.
  EXPECT_EQ(sim_->CountRequests("search"), 2 + 2);

  std::multiset<std::string> ids;
  for (const StoredShop& shop : Store().shops) ids.insert(shop.id);
  std::multiset<std::string> expected_ids;
  for (std::size_t i = 0; i < 5; ++i) expected_ids.insert(shops[i]["id"].get<std::string>());
  EXPECT_EQ(ids, expected_ids);
  EXPECT_EQ(StoredShopNames(),
            (std::set<std::string>{names_[0], "旧店名", names_[2], names_[3], names_[4]}));
}

INSTANTIATE_TEST_SUITE_P(EachFileKind, LinkImportTest, ::testing::Values(".txt", ".csv", ".xlsx"),
                         [](const auto& param_info) { return param_info.param.substr(1); });

TEST_F(ShopImportTest, AFileThatIsNotWhatItClaimsIsRefusedAndNothingIsAdded) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"list.xlsx", names_[0] + "\n" + names_[1] + "\n", kListNotZipText},
      {"list.csv", std::string("PK\x03\x04\0\0binary", 12) + names_[0], kListBinaryText},
      {"list.txt", "\xB5\xEA\xC6\xCC\xC3\xFB\xB3\xC6\n", kListEncodingText},  // GBK
      {"list.pdf", names_[0], kListUnknownTypeText},
      {"missing.csv", {}, kListCannotReadText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir_ / c.name;
    if (!c.bytes.empty()) std::ofstream(file, std::ios::binary) << c.bytes;
    ASSERT_TRUE(Control().ClearLog());
    const CliResult r = Cli({"add", "--from-file", file.string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(c.error + file.string()), std::string::npos) << r.err;
    EXPECT_EQ(sim_->CountRequests("search"), 0);
    EXPECT_FALSE(fs::exists(NotFoundFileOf(file)));
  }
  EXPECT_EQ(StoredShopNames(), std::set<std::string>{});
}

TEST_F(ShopImportTest, CtrlCMidImportStopsPromptlyAndKeepsWhatWasAdded) {
  const fs::path file = dir_ / "shops.txt";
  {
    std::ofstream out(file, std::ios::binary);
    for (const std::string& name : names_) out << name << '\n';
  }
  pace_ms_ = 1500;  // the stop lands in a pace wait or a search
  const auto run = StartCli({"add", "--from-file", file.string()});
  ASSERT_NE(run, nullptr);
  ASSERT_TRUE(WaitUntil(
      [&] {
        return run->ErrSoFar().find(std::string(kImportProgressLog) + "3/40") != std::string::npos;
      },
      60s, 20ms));
  const auto interrupted_at = std::chrono::steady_clock::now();
  run->Signal(SIGINT);
  const CliResult stopped = run->Wait(10s);
  const auto took = std::chrono::steady_clock::now() - interrupted_at;
  EXPECT_EQ(stopped.exit_code, 130) << stopped.err;
  EXPECT_LT(took, 5s);  // loose: a loaded machine; the figure is printed
  std::printf(
      "qinghe-cli add --from-file ended %lld ms after SIGINT\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_NE(stopped.err.find(kImportStoppedLog), std::string::npos);
  const int added = CountMessagesEndingWith(stopped.err, "]已监控");
  EXPECT_GE(added, 2);
  EXPECT_LT(added, 40);
  EXPECT_EQ(StoredShopNames().size(), static_cast<std::size_t>(added));
  EXPECT_EQ(Store().Problems(), "");
}

}  // namespace
}  // namespace qinghe::testing
