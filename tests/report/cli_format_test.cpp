// qinghe-cli shops|items --format: the printed table in each format, read back.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <random>

#include "base/date_time.h"
#include "cli/cli_app.h"
#include "store/empty_store.h"
#include "store/item_store.h"
#include "store/sqlite_store.h"
#include "xlsx_sheet_reader.h"

namespace qinghe {
namespace {

namespace fs = std::filesystem;

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

CliRun RunCli(const std::vector<std::string>& args) {
  CliRun run;
  char* out_buffer = nullptr;
  char* err_buffer = nullptr;
  std::size_t out_size = 0;
  std::size_t err_size = 0;
  std::FILE* out = open_memstream(&out_buffer, &out_size);
  std::FILE* err = open_memstream(&err_buffer, &err_size);
  run.status = RunQingheCli(args, out, err);
  // Both streams must be closed before the buffers are read, because open_memstream only sets
  // out_buffer and out_size when the stream is flushed or closed.
  std::fclose(out);
  std::fclose(err);
  run.out.assign(out_buffer, out_size);
  run.err.assign(err_buffer, err_size);
  // The memstream buffers are allocated by the C library, so they are released with free rather
  // than delete.
  std::free(out_buffer);
  std::free(err_buffer);
  return run;
}

class CliFormat : public ::testing::Test {
 protected:
  // Each test gets its own randomly named temp folder, seeded with two shops and one item so that
  // the CLI has real rows to print.
  void SetUp() override {
    std::random_device random;
    folder_ = fs::temp_directory_path() / ("qinghe-cli-format-" + std::to_string(random()));
    fs::create_directories(folder_);
    SqliteStore db;
    ASSERT_TRUE(OpenLocalStore(db, folder_ / "sj.db"));
    const std::string now = FullTimestamp(DateTime::Now());
    ASSERT_TRUE(db.InsertShop("好物, \"精选\"店", "浙江 杭州", "1200", "101",
                              "http://127.0.0.1/l.jpg", now));
    ASSERT_TRUE(db.InsertShop("第二家", "上海", "5", "102", "", now));
    ASSERT_TRUE(InsertNewItem(db, "9001", "//127.0.0.1/p/1.jpg", "第二家", "102", "=1+2 新款\n两行",
                              now, "39.90", now));
    // The store is closed so that the CLI run opens the database file on its own.
    db.Close();
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // Every run is pointed at the seeded folder through --data-dir, placed ahead of the command
  // words.
  std::vector<std::string> Args(std::initializer_list<std::string> rest) const {
    std::vector<std::string> args = {"--data-dir", folder_.string()};
    args.insert(args.end(), rest);
    return args;
  }

  fs::path folder_;
};

TEST_F(CliFormat, ShopsAsCsvReadBackCellForCell) {
  const CliRun tsv = RunCli(Args({"shops"}));
  ASSERT_EQ(tsv.status, 0) << tsv.err;
  const CliRun csv = RunCli(Args({"shops", "--format", "csv"}));
  ASSERT_EQ(csv.status, 0) << csv.err;
  // The CSV opens with the 3-byte UTF-8 BOM, which substr(3) strips before parsing.
  ASSERT_TRUE(csv.out.starts_with("\xEF\xBB\xBF"));
  bool well_formed = false;
  const auto records = test::ParseCsv(std::string_view(csv.out).substr(3), &well_formed);
  ASSERT_TRUE(well_formed);
  // Three records: the header plus the two shops.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].at(0), "店铺名称");
  EXPECT_EQ(records[0].at(11), "上次刷新时间");
  // The same rows as the tab-separated default, in the same order.
  std::vector<std::string> tsv_lines;
  std::size_t at = 0;
  // The TSV is split on LF. The comparison below holds only because no shop cell contains a tab or
  // line break, which the TSV would flatten.
  for (std::size_t end; (end = tsv.out.find('\n', at)) != std::string::npos; at = end + 1) {
    tsv_lines.push_back(tsv.out.substr(at, end - at));
  }
  ASSERT_EQ(tsv_lines.size(), records.size());
  for (std::size_t r = 0; r < records.size(); ++r) {
    std::string joined;
    // Rejoining each CSV record with tabs must give back the TSV line exactly.
    for (std::size_t c = 0; c < records[r].size(); ++c) joined += (c ? "\t" : "") + records[r][c];
    EXPECT_EQ(joined, tsv_lines[r]);
  }
  EXPECT_EQ(records[1][0], "好物, \"精选\"店");
  EXPECT_EQ(records[1][3], "101");
}

TEST_F(CliFormat, ItemsAsJsonKeepTheCellsUnflattened) {
  // The "--format=json" spelling is accepted as well as "--format json".
  const CliRun run = RunCli(Args({"items", "--no-refresh", "--format=json"}));
  ASSERT_EQ(run.status, 0) << run.err;
  const auto items = nlohmann::json::parse(run.out);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["宝贝id"], "9001");
  // JSON keeps the leading "=" and the line break as they are, whereas CSV prefixes an apostrophe
  // and TSV flattens breaks.
  EXPECT_EQ(items[0]["宝贝标题"], "=1+2 新款\n两行");
  EXPECT_EQ(items[0]["原价"], "39.90");
  EXPECT_EQ(items[0]["图片地址"], "http://127.0.0.1/p/1.jpg_50x50.jpg");
}

TEST_F(CliFormat, BadFormatsAreUsageErrors) {
  // An unsupported format, a --format with no value, and a stray positional word must each end
  // with kExitUsage and print nothing on stdout.
  for (const auto& args : {Args({"shops", "--format", "xlsx"}), Args({"shops", "--format"}),
                           Args({"items", "--format", "html"}), Args({"shops", "extra"})}) {
    const CliRun run = RunCli(args);
    // args.back() names the failing case in the message.
    EXPECT_EQ(run.status, kExitUsage) << args.back();
    EXPECT_TRUE(run.out.empty());
  }
}

}  // namespace
}  // namespace qinghe
