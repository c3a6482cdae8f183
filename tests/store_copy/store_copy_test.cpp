#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "cli_harness/cli_process.h"
#include "pgstore/pg_connection.h"
#include "store/empty_store.h"
#include "store/item_store.h"
#include "store/local_db.h"
#include "store/sqlite_store.h"
#include "store/store.h"
#include "support/pg_server.h"

namespace qinghe {
namespace {

namespace fs = std::filesystem;

// Builds an sj.db as the program makes it, with `items` items in 100 shops and rows of our own
// tables. Texts include quotes, NULLs and empty strings, which a copy must keep apart.
// `now`: the time the readings count back from.
void MakeStore(const fs::path& file, int items, const DateTime& now = DateTime::Now()) {
  SqliteStore db;
  ASSERT_TRUE(OpenLocalStore(db, file));
  ASSERT_TRUE(db.Db().Execute("BEGIN"));
  for (int s = 0; s < 100; ++s) {
    const std::string id = std::to_string(5000 + s);
    ASSERT_TRUE(
        db.Db().Execute("INSERT INTO dpjk_dp (name, area, totalSold, id, logo, time, zdxz, sxtime) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                        {"店'" + id, s % 3 == 0 ? "" : "浙江", "1.2万", id, "//logo",
                         "2024-01-01 00:00:00", s % 2 == 0 ? "是" : "否", "2024-03-01 08:00:00"}));
  }
  for (int i = 0; i < items; ++i) {
    const std::string item = std::to_string(700000 + i);
    const std::string shop = std::to_string(5000 + i % 100);
    // Every third item has its details; the others keep NULL there.
    if (i % 3 == 0) {
      ASSERT_TRUE(db.Db().Execute(
          "INSERT INTO dpjk_cp VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {item, "http://img/" + item, "店'" + shop, shop, "标题 \"" + item + "\" 😀",
           "2024-02-28 10:00:00", "2024-02-28", "19.9", "2024-03-01 08:00:00", "15.0", "1万+", "12",
           "", "2024-03-01 09:00:00"}));
    } else {
      ASSERT_TRUE(db.Db().Execute(
          "INSERT INTO dpjk_cp (itemId, itemPic, name, id, title, time, sjtime, price, tjtime) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {item, "http://img/" + item, "店'" + shop, shop, "标题" + item, "2024-02-27 10:00:00",
           "2024-02-27", "9.9", "2024-03-01 08:00:00"}));
    }
  }
  ASSERT_TRUE(db.Db().Execute("COMMIT"));
  ASSERT_TRUE(db.Db().Execute("CREATE TABLE qinghe_settings(key TEXT PRIMARY KEY, value TEXT)"));
  ASSERT_TRUE(db.Db().Execute("INSERT INTO qinghe_settings VALUES ('auto_update', '1')"));
  ASSERT_TRUE(
      db.Db().Execute("CREATE TABLE qinghe_item_state(itemId TEXT PRIMARY KEY, gone INTEGER "
                      "NOT NULL DEFAULT 0, gone_time TEXT, reason TEXT)"));
  ASSERT_TRUE(
      db.Db().Execute("INSERT INTO qinghe_item_state VALUES ('700001', 1, "
                      "'2024-03-01 09:00:00', '已下架')"));
  // Readings as the details refreshes leave them, recent enough for the ranking and with a week
  // between the first and last of some for the trends: real numbers, NULLs and a gone reading.
  const auto day = [&](double days_ago) { return FullTimestamp(now.AddDays(-days_ago)); };
  const std::string favs[] = {"345", "346", ""};
  for (int i = 0; i < std::min(items, 30); ++i) {
    const std::string item = std::to_string(700000 + i);
    const std::string first = i % 2 == 0 ? day(8.5) : day(3.5);
    ASSERT_TRUE(db.StoreItemDetails(item, "15.00", "1.5万+", "12", favs[i % 3], first));
    ASSERT_TRUE(db.StoreItemDetails(item, "14.00", std::to_string(i) + ".5", "20",
                                    std::to_string(400 + i * 7), day(0.5)));
  }
  ASSERT_TRUE(db.MarkItemGone("700001", "已下架", day(0.25)));
  // A first walk on a list without listing times: its items are the shop's baseline, and the
  // shop's marketplace id and route are kept; one shop has only its id.
  for (int i = 0; i < std::min(items, 5); ++i) {
    ASSERT_TRUE(db.MarkBaselineItem(std::to_string(700000 + i), "5000", "2024-03-01 08:00:00"));
  }
  ASSERT_TRUE(db.SetShopMarketId("5000", "60005000"));
  ASSERT_TRUE(db.SetShopListRoute("5000", "current"));
  ASSERT_TRUE(db.SetShopMarketId("5001'", "60005001"));
}

// Every row of a table, cells joined by '|', NULL as "∅", in table order.
std::vector<std::string> SqliteRows(const fs::path& file, const std::string& sql) {
  LocalDb db;
  std::vector<std::string> rows;
  if (!db.Open(file)) return rows;
  ResultSet result = db.Query(sql);
  while (result.Next()) {
    std::string row;
    for (int c = 1; c <= result.ColumnCount(); ++c) {
      row += result.IsNull(c) ? "∅" : result.ReadText(c);
      row += '|';
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> PgRows(const std::string& url, const std::string& sql) {
  std::vector<std::string> rows;
  auto connection = PgConnection::Connect(url);
  if (!connection) return rows;
  const PgResult result = connection->Run(sql);
  for (int r = 0; r < result.Rows(); ++r) {
    std::string row;
    for (int c = 0; c < result.Columns(); ++c) {
      row += result.IsNull(r, c) ? "∅" : result.Text(r, c);
      row += '|';
    }
    rows.push_back(row);
  }
  return rows;
}

// The printed table: one line per table, "name copied source_rows target_rows sum sum skipped".
struct PrintedLine {
  std::string table;
  long copied = -1;
  long source_rows = -1;
  long target_rows = -1;
  std::string source_sum;
  std::string target_sum;
  long skipped = -1;
};

std::vector<PrintedLine> ParseOutput(const std::string& out) {
  std::vector<PrintedLine> lines;
  std::istringstream text(out);
  std::string line;
  std::getline(text, line);  // header
  while (std::getline(text, line)) {
    std::istringstream cells(line);
    PrintedLine p;
    cells >> p.table >> p.copied >> p.source_rows >> p.target_rows >> p.source_sum >>
        p.target_sum >> p.skipped;
    lines.push_back(p);
  }
  return lines;
}

class StoreCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qinghe-copy-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    testing::PgServer* server = testing::SharedPgServer();
    ASSERT_NE(server, nullptr);
    url_ = server->CreateDatabase();
    ASSERT_FALSE(url_.empty());
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  testing::CliResult Copy(const fs::path& file) {
    return testing::RunCli({"store", "copy", "--from", file.string(), "--to", url_}, dir_,
                           std::chrono::seconds(300));
  }

  fs::path dir_;
  std::string url_;
};

TEST_F(StoreCopyTest, AHundredThousandItemsArriveWithEqualCountsAndChecksums) {
  const fs::path file = dir_ / "sj.db";
  MakeStore(file, 100'000);
  const testing::CliResult first = Copy(file);
  ASSERT_EQ(first.exit_code, 0) << first.err;
  const auto lines = ParseOutput(first.out);
  ASSERT_EQ(lines.size(), 7u) << first.out;
  const std::vector<std::pair<std::string, long>> expected = {
      {"dpjk_dp", 100},         {"dpjk_cp", 100'000},        {"qinghe_settings", 1},
      {"qinghe_item_state", 1}, {"qinghe_item_history", 61}, {"qinghe_item_baseline", 5},
      {"qinghe_shop_route", 2}};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i].table);
    EXPECT_EQ(lines[i].table, expected[i].first);
    EXPECT_EQ(lines[i].copied, expected[i].second);
    EXPECT_EQ(lines[i].source_rows, expected[i].second);
    EXPECT_EQ(lines[i].target_rows, expected[i].second);
    EXPECT_EQ(lines[i].source_sum, lines[i].target_sum);
  }

  // Read back apart from the copy's own checksum: the same cells, NULLs and order.
  const char* kItems =
      R"(SELECT "itemId", "itemPic", "name", "id", "title", "time", "sjtime", "price", "tjtime",
                "priceText", "vagueSellCount", "totalCount", "favcount", "sxtime" FROM dpjk_cp)";
  EXPECT_EQ(PgRows(url_, std::string(kItems) + " ORDER BY qinghe_row"),
            SqliteRows(file, std::string(kItems) + " ORDER BY _ROWID_"));

  // Again: nothing to copy, the same result.
  const testing::CliResult second = Copy(file);
  ASSERT_EQ(second.exit_code, 0) << second.err;
  for (const PrintedLine& line : ParseOutput(second.out)) {
    EXPECT_EQ(line.copied, 0) << line.table;
    EXPECT_EQ(line.source_sum, line.target_sum) << line.table;
  }
}

// The commands that read the history give the same answers on the copy as on the file.
TEST_F(StoreCopyTest, HistoryTrendsAndRankingReadTheSameOnTheCopy) {
  const fs::path file = dir_ / "sj.db";
  MakeStore(file, 40);
  ASSERT_EQ(Copy(file).exit_code, 0);
  const std::vector<std::vector<std::string>> commands = {
      {"history", "700001"},
      {"top", "--by", "favs"},
      {"top", "--by", "sales", "--shop", "5002"},
      {"items", "--no-refresh", "--from", "2024-02-01"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command.front() + " " + command.back());
    std::vector<std::string> on_file = {"--data-dir", dir_.string()};
    std::vector<std::string> on_server = {"--store", url_};
    on_file.insert(on_file.end(), command.begin(), command.end());
    on_server.insert(on_server.end(), command.begin(), command.end());
    const testing::CliResult a = testing::RunCli(on_file, dir_);
    const testing::CliResult b = testing::RunCli(on_server, dir_);
    ASSERT_EQ(a.exit_code, 0) << a.err;
    ASSERT_EQ(b.exit_code, 0) << b.err;
    EXPECT_GE(std::count(a.out.begin(), a.out.end(), '\n'), 2) << "a header and rows: " << a.out;
    EXPECT_EQ(b.out, a.out);
  }
}

TEST_F(StoreCopyTest, AnInterruptedCopyResumesWhereItStopped) {
  // A copy stopped after its first batches left a prefix of the file on the server: the same
  // store with fewer items, copied first.
  const fs::path part = dir_ / "part" / "sj.db";
  const fs::path whole = dir_ / "whole" / "sj.db";
  fs::create_directories(part.parent_path());
  fs::create_directories(whole.parent_path());
  const DateTime now = DateTime::Now();
  MakeStore(part, 1'200, now);
  MakeStore(whole, 3'000, now);
  ASSERT_EQ(Copy(part).exit_code, 0);

  const testing::CliResult resumed = Copy(whole);
  ASSERT_EQ(resumed.exit_code, 0) << resumed.err;
  const auto lines = ParseOutput(resumed.out);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[1].table, "dpjk_cp");
  EXPECT_EQ(lines[1].copied, 1'800);
  EXPECT_EQ(lines[1].target_rows, 3'000);
  EXPECT_EQ(lines[1].source_sum, lines[1].target_sum) << "order or content differs";
  EXPECT_EQ(lines[0].copied, 0) << "the shops were all there";
}

TEST_F(StoreCopyTest, AStoreWithoutOurOwnTablesCopiesComplete) {
  const fs::path file = dir_ / "sj.db";
  SqliteStore db;
  ASSERT_TRUE(OpenLocalStore(db, file));
  ASSERT_TRUE(db.Db().Execute("INSERT INTO dpjk_dp (name, id) VALUES ('店', '1')"));
  db.Close();
  const testing::CliResult copied = Copy(file);
  EXPECT_EQ(copied.exit_code, 0) << copied.err;
  EXPECT_EQ(ParseOutput(copied.out).size(), 7u) << copied.out;
}

TEST_F(StoreCopyTest, ATargetThatDisagreesIsReportedNotOverwritten) {
  const fs::path file = dir_ / "sj.db";
  MakeStore(file, 10);
  auto connection = PgConnection::Connect(url_);
  ASSERT_TRUE(connection);
  ASSERT_TRUE(Copy(file).exit_code == 0);
  ASSERT_TRUE(
      connection->Run(R"(UPDATE dpjk_cp SET "title" = 'changed' WHERE "itemId" = $1)", {"700003"})
          .Ok());
  const testing::CliResult again = Copy(file);
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.err.find("dpjk_cp differs"), std::string::npos) << again.err;
  EXPECT_EQ(connection->Run(R"(SELECT "title" FROM dpjk_cp WHERE "itemId" = '700003')").Text(0, 0),
            "changed");
}

// A row the server cannot take is named and skipped; every other row arrives, and a second run
// copies nothing more and names the same row instead of failing on the same batch again.
TEST_F(StoreCopyTest, ABadRowIsNamedAndSkippedAndTheRestArrive) {
  struct Case {
    const char* name;
    const char* bad_row;  // the statement that adds it to sj.db
    const char* table;
    const char* key;
  };
  const Case cases[] = {
      {"a title that is not UTF-8",
       "INSERT INTO dpjk_cp (itemId, name, id, title) "
       "VALUES ('800001', '店', '5000', CAST(X'41FF42' AS TEXT))",
       "dpjk_cp", "itemId=800001"},
      // The server's texts cannot hold a NUL, and libpq would pass the text cut at it.
      {"a NUL byte in a title",
       "INSERT INTO dpjk_cp (itemId, name, id, title) "
       "VALUES ('800002', '店', '5000', CAST(X'410042' AS TEXT))",
       "dpjk_cp", "itemId=800002"},
      {"a reading whose sales are not a number",
       "INSERT INTO qinghe_item_history (itemId, time, sales, gone) "
       "VALUES ('700005', '2024-03-01 00:00:00', 'many', 0)",
       "qinghe_item_history", "itemId=700005, time=2024-03-01 00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir_ / std::to_string(&c - cases) / "sj.db";
    fs::create_directories(file.parent_path());
    // Far more rows than one batch: the bad row sits among good ones.
    MakeStore(file, 1'200);
    {
      LocalDb db;
      ASSERT_TRUE(db.Open(file));
      ASSERT_TRUE(db.Execute(c.bad_row));
    }
    url_ = testing::SharedPgServer()->CreateDatabase();
    ASSERT_FALSE(url_.empty());

    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(run == 0 ? "first run" : "second run");
      const testing::CliResult copied = Copy(file);
      EXPECT_EQ(copied.exit_code, 1) << copied.err;
      EXPECT_NE(copied.err.find(std::string(c.table) + " row " + c.key + " skipped: "),
                std::string::npos)
          << copied.err;
      EXPECT_NE(copied.err.find("1 row could not be copied"), std::string::npos) << copied.err;
      const auto lines = ParseOutput(copied.out);
      ASSERT_EQ(lines.size(), 7u) << copied.out << copied.err;
      for (const PrintedLine& line : lines) {
        SCOPED_TRACE(line.table);
        // Every other row is there, in order and unchanged.
        EXPECT_EQ(line.source_rows, line.target_rows);
        EXPECT_EQ(line.source_sum, line.target_sum);
        EXPECT_EQ(line.skipped, line.table == c.table ? 1 : 0);
        if (run == 1) {
          EXPECT_EQ(line.copied, 0);
        }
      }
    }
  }
}

TEST_F(StoreCopyTest, AFileThatIsNoStoreIsRefusedBeforeTheServerIsTouched) {
  struct Case {
    const char* name;
    std::string bytes;  // the file as written, or
    const char* sql;    // an SQLite file made with this
    const char* words;  // what the refusal says
  };
  const Case cases[] = {
      {"an empty file", "", nullptr, "is empty"},
      {"a text file", "not a database\n", nullptr, "本地数据库连接失败"},
      {"another program's SQLite file", "", "CREATE TABLE notes (text TEXT)",
       "has no table dpjk_dp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir_ / "from.db";
    fs::remove(file);
    if (c.sql != nullptr) {
      LocalDb db;
      ASSERT_TRUE(db.Open(file, true));
      ASSERT_TRUE(db.Execute(c.sql));
    } else {
      std::FILE* out = std::fopen(file.c_str(), "wb");
      ASSERT_NE(out, nullptr);
      std::fwrite(c.bytes.data(), 1, c.bytes.size(), out);
      std::fclose(out);
    }
    const testing::CliResult copied = Copy(file);
    EXPECT_EQ(copied.exit_code, 1) << copied.err;
    EXPECT_NE(copied.err.find(c.words), std::string::npos) << copied.err;
    EXPECT_TRUE(PgRows(url_, "SELECT 1 FROM pg_tables WHERE tablename = 'dpjk_cp'").empty())
        << "the server was changed";
  }
}

TEST_F(StoreCopyTest, TablesThisProgramDoesNotKnowAreNamed) {
  const fs::path file = dir_ / "sj.db";
  MakeStore(file, 10);
  {
    LocalDb db;
    ASSERT_TRUE(db.Open(file));
    ASSERT_TRUE(db.Execute("CREATE TABLE my_notes (text TEXT)"));
    ASSERT_TRUE(db.Execute("CREATE TABLE later_feature (id TEXT)"));
  }
  const testing::CliResult copied = Copy(file);
  EXPECT_EQ(copied.exit_code, 0) << copied.err;
  EXPECT_NE(copied.err.find("tables this program does not know: later_feature, my_notes"),
            std::string::npos)
      << copied.err;
}

}  // namespace
}  // namespace qinghe
