/*
 * Tests the four export formats of ExportTable. CSV is parsed back with test::ParseCsv, TSV and
 * short CSV cases are compared as exact strings, JSON goes through nlohmann, and XLSX files
 * written by ExportTableToFile are read back with test::ReadFirstSheet. TrickyTable supplies the
 * cells that are hard to encode. TempFolder gives each file test a private directory, so the tests
 * can also check what is left on disk after a replacement or a failed write.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "report/table_export.h"
#include "xlsx_sheet_reader.h"

namespace qinghe {
namespace {

namespace fs = std::filesystem;

class TempFolder {
 public:
  // The random suffix keeps concurrent or repeated runs out of each other's folders.
  TempFolder() {
    std::random_device random;
    path_ = fs::temp_directory_path() / ("qinghe-report-" + std::to_string(random()));
    fs::create_directories(path_);
  }
  ~TempFolder() {
    // The error_code overload stops remove_all from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Cells that break naive writers: separators, quotes, line breaks, Chinese, emoji, a digits-only
// id that must stay text, and an empty cell.
ExportTable TrickyTable() {
  ExportTable table;
  table.header = {"宝贝id", "宝贝标题", "原价", "图片地址"};
  // Column 3 (图片地址) is the column whose http(s) addresses become XLSX hyperlinks.
  table.link_column = 3;
  table.rows = {
      {"600123456789012", "春季新款, \"爆款\" 连衣裙", "39.90",
       "http://127.0.0.1:8080/pic/a.jpg_50x50.jpg"},
      {"000042", "第一行\r\n第二行\n第三行", "", "https://img.example/b.png_50x50.jpg"},
      {"7", "表情😀 ＆ <tag> & 'x'", "1.2万+", "/relative/not-a-link.jpg"},
      {"8", " 前后空格 ", "0", ""},
  };
  return table;
}

TEST(CsvExport, ParsesBackToTheSameCellsWithBomAndCrlf) {
  const ExportTable table = TrickyTable();
  const std::string csv = FormatCsv(table);
  ASSERT_TRUE(csv.starts_with("\xEF\xBB\xBF"));
  // Every record, the last one included, ends in CRLF.
  EXPECT_TRUE(csv.ends_with("\r\n"));

  bool well_formed = false;
  const auto records = test::ParseCsv(std::string_view(csv).substr(3), &well_formed);
  EXPECT_TRUE(well_formed);
  ASSERT_EQ(records.size(), table.rows.size() + 1);
  EXPECT_EQ(records[0], table.header);
  // Cells holding CR, LF, commas and quotes must come back identical, which requires the writer to
  // quote them.
  for (std::size_t r = 0; r < table.rows.size(); ++r) EXPECT_EQ(records[r + 1], table.rows[r]);
}

TEST(CsvExport, FormulaLikeCellsAreNeutralisedNumbersAreNot) {
  struct Case {
    std::string cell;
    std::string read_back;
  };
  // A cell starting with =, +, -, @ or a tab is read back with a leading apostrophe, including a
  // lone "=". A plain signed number such as "-12" or "+3.5" is left alone, and so is an "=" that
  // appears later in the cell.
  const Case cases[] = {
      {"=HYPERLINK(\"http://x\",\"点我\")", "'=HYPERLINK(\"http://x\",\"点我\")"},
      {"+86 138", "'+86 138"},
      {"-2+3+cmd|' /C calc'!A0", "'-2+3+cmd|' /C calc'!A0"},
      {"@SUM(A1:A2)", "'@SUM(A1:A2)"},
      {"\tTAB", "'\tTAB"},
      {"-12", "-12"},
      {"+3.5", "+3.5"},
      {"=", "'="},
      {"a=b", "a=b"},
      {"连衣裙=好看", "连衣裙=好看"},
  };
  for (const Case& c : cases) {
    ExportTable table;
    table.header = {"宝贝标题"};
    table.rows = {{c.cell}};
    const std::string csv = FormatCsv(table);
    bool well_formed = false;
    const auto records = test::ParseCsv(std::string_view(csv).substr(3), &well_formed);
    ASSERT_TRUE(well_formed) << c.cell;
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1], std::vector<std::string>{c.read_back}) << c.cell;
  }
}

TEST(CsvExport, ShortRowsArePaddedAndExtraCellsDropped) {
  ExportTable table;
  table.header = {"a", "b", "c"};
  table.rows = {{"1"}, {"1", "2", "3", "4"}};
  // The header sets the width of every row: {"1"} is padded to "1,,", and the fourth cell of
  // {"1","2","3","4"} is dropped.
  EXPECT_EQ(FormatCsv(table),
            "\xEF\xBB\xBF"
            "a,b,c\r\n1,,\r\n1,2,3\r\n");
}

TEST(TsvExport, OneLinePerRowWithSeparatorsInsideCellsFlattened) {
  ExportTable table;
  table.header = {"店铺名称", "发货地"};
  table.rows = {{"甲\t店", "浙江\r\n杭州"}, {"乙店", ""}};
  // TSV has no BOM and uses LF line ends. A tab inside a cell becomes one space, and the CR LF in
  // "浙江\r\n杭州" becomes two spaces. An empty last cell still leaves its separating tab.
  EXPECT_EQ(FormatTsv(table), "店铺名称\t发货地\n甲 店\t浙江  杭州\n乙店\t\n");
}

TEST(JsonExport, ObjectsKeyedByTitlesInColumnOrder) {
  ExportTable table = TrickyTable();
  // 0xFF on its own is not valid UTF-8.
  table.rows.push_back({"9", std::string("bad \xFF byte"), "1", ""});
  // ordered_json keeps keys in document order, so they can be compared against the header order.
  const auto parsed = nlohmann::ordered_json::parse(FormatJson(table));
  ASSERT_TRUE(parsed.is_array());
  ASSERT_EQ(parsed.size(), table.rows.size());
  for (std::size_t r = 0; r + 1 < table.rows.size(); ++r) {
    std::vector<std::string> keys;
    std::vector<std::string> values;
    for (const auto& [key, value] : parsed[r].items()) {
      keys.push_back(key);
      values.push_back(value.get<std::string>());
    }
    EXPECT_EQ(keys, table.header);
    EXPECT_EQ(values, table.rows[r]);
  }
  // The invalid byte comes out as U+FFFD, encoded in UTF-8 as EF BF BD.
  EXPECT_EQ(parsed.back()["宝贝标题"], "bad \xEF\xBF\xBD byte");

  // The initialiser fills header, rows, link_column and sheet_name in that order. No rows gives an
  // empty JSON array.
  EXPECT_EQ(nlohmann::json::parse(FormatJson(ExportTable{{"a"}, {}, -1, ""})),
            nlohmann::json::array());
}

TEST(XlsxExport, SheetHoldsTheRowsAsTextWithAddressesAsLinks) {
  TempFolder folder;
  const fs::path file = folder.path() / "宝贝.xlsx";
  ExportTable table = TrickyTable();
  table.sheet_name = "宝贝列表";
  std::string error;
  ASSERT_TRUE(ExportTableToFile(table, file, ExportFormat::kXlsx, &error)) << error;

  const auto sheet = test::ReadFirstSheet(file);
  ASSERT_TRUE(sheet.has_value());
  ASSERT_EQ(sheet->rows.size(), table.rows.size() + 1);
  EXPECT_EQ(sheet->rows[0], table.header);
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    std::vector<std::string> expected = table.rows[r];
    // Trailing empty cells are not written.
    while (!expected.empty() && expected.back().empty()) expected.pop_back();
    EXPECT_EQ(sheet->rows[r + 1], expected) << "row " << r + 1;
  }
  // Every cell is text: "000042" keeps its zeros, the long id keeps its digits.
  for (const std::string& type : sheet->cell_types) {
    // Only string cell types count, since a numeric cell would lose the zeros of "000042" and the
    // precision of the 15-digit id.
    EXPECT_TRUE(type == "s" || type == "inlineStr") << type;
  }
  // http(s) addresses of the link column are links; a relative path is not.
  const std::map<std::string, std::string> links = {
      {"D2", "http://127.0.0.1:8080/pic/a.jpg_50x50.jpg"},
      {"D3", "https://img.example/b.png_50x50.jpg"}};
  EXPECT_EQ(sheet->links, links);

  const auto workbook = test::UnzipMember(file, "xl/workbook.xml");
  ASSERT_TRUE(workbook.has_value());
  EXPECT_NE(workbook->find("name=\"宝贝列表\""), std::string::npos);
  // A pane with ySplit="1" keeps the header row frozen while scrolling.
  EXPECT_NE(sheet->sheet_xml.find("<pane ySplit=\"1\""), std::string::npos);  // header frozen
}

TEST(XlsxExport, AnOverlongCellIsCutToTheSpreadsheetLimit) {
  TempFolder folder;
  const fs::path file = folder.path() / "long.xlsx";
  std::string long_title;
  // 33000 copies of a 3-byte UTF-8 character are 99000 bytes. The expected 32767 × 3 = 98301 bytes
  // shows the cut is made at 32767 characters, not bytes.
  for (int i = 0; i < 33000; ++i) long_title += "长";
  ExportTable table{{"宝贝标题"}, {{long_title}}, -1, ""};
  std::string error;
  ASSERT_TRUE(ExportTableToFile(table, file, ExportFormat::kXlsx, &error)) << error;
  const auto sheet = test::ReadFirstSheet(file);
  ASSERT_TRUE(sheet.has_value());
  ASSERT_EQ(sheet->rows.size(), 2u);
  EXPECT_EQ(sheet->rows[1][0].size(), 32767u * 3);
}

TEST(ExportToFile, FormatsByExtensionAndName) {
  // Extensions are matched without regard to case, and a directory part in the path does not
  // matter.
  EXPECT_EQ(ExportFormatOfPath("a/b.CSV"), ExportFormat::kCsv);
  EXPECT_EQ(ExportFormatOfPath("b.xlsx"), ExportFormat::kXlsx);
  EXPECT_EQ(ExportFormatOfPath("b.json"), ExportFormat::kJson);
  EXPECT_EQ(ExportFormatOfPath("b.tsv"), ExportFormat::kTsv);
  EXPECT_EQ(ExportFormatOfPath("b.xls"), std::nullopt);
  EXPECT_EQ(ExportFormatOfPath("noextension"), std::nullopt);
  // Format names are also matched without regard to case.
  EXPECT_EQ(ExportFormatOfName("Json"), ExportFormat::kJson);
  EXPECT_EQ(ExportFormatOfName("text"), std::nullopt);
}

TEST(ExportToFile, ReplacesAnOldFileWholeAndLeavesNothingBehind) {
  TempFolder folder;
  const fs::path file = folder.path() / "list.csv";
  { std::ofstream(file) << "old content that is much longer than the new one\n"; }
  ExportTable table{{"a"}, {{"1"}}, -1, ""};
  std::string error;
  ASSERT_TRUE(ExportTableToFile(table, file, ExportFormat::kCsv, &error)) << error;
  EXPECT_EQ(ReadFile(file), FormatCsv(table));
  // Exactly one directory entry means no temporary file was left next to the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(ExportToFile, AFailedWriteReportsAndKeepsTheOldFile) {
  TempFolder folder;
  ExportTable table{{"a"}, {{"1"}}, -1, ""};
  for (const ExportFormat format : {ExportFormat::kCsv, ExportFormat::kXlsx}) {
    std::string error;
    // With a missing parent folder, both the CSV and the XLSX writer must fail and fill in an
    // error message.
    EXPECT_FALSE(ExportTableToFile(table, folder.path() / "missing" / "x.csv", format, &error));
    EXPECT_FALSE(error.empty());
  }
  // The target is a folder: the rename fails, the folder stays and no partial file is left.
  const fs::path occupied = folder.path() / "occupied.csv";
  fs::create_directories(occupied / "inside");
  std::string error;
  EXPECT_FALSE(ExportTableToFile(table, occupied, ExportFormat::kCsv, &error));
  EXPECT_TRUE(fs::is_directory(occupied / "inside"));
  // The only entry is still the occupied folder, so the failed attempt left no stray file.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace qinghe
