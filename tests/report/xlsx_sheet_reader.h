#pragma once

// Reads back the first sheet of an .xlsx file for tests: the workbook is unpacked with the
// `unzip` program and the sheet's cells, shared strings and hyperlinks are picked out of the
// XML. Enough for the workbooks the export writes (text cells, inline or shared strings).

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace qinghe::test {

// The bytes of one member of a zip file; nothing when unzip fails or the member is missing.
inline std::optional<std::string> UnzipMember(const std::filesystem::path& zip,
                                              const std::string& member) {
  const testing::ProgramRun run =
      testing::RunProgram({"/usr/bin/unzip", "-p", zip.string(), member});
  if (!run.started || !run.end.Succeeded()) return std::nullopt;
  return run.out;
}

inline std::string XmlUnescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out.push_back(text[i]);
      continue;
    }
    const std::size_t end = text.find(';', i);
    const std::string entity = text.substr(i + 1, end - i - 1);
    if (entity == "amp")
      out += '&';
    else if (entity == "lt")
      out += '<';
    else if (entity == "gt")
      out += '>';
    else if (entity == "quot")
      out += '"';
    else if (entity == "apos")
      out += '\'';
    else if (entity.starts_with("#x"))
      out += static_cast<char>(std::stoi(entity.substr(2), nullptr, 16));
    else if (entity.starts_with("#"))
      out += static_cast<char>(std::stoi(entity.substr(1)));
    i = end;
  }
  return out;
}

// Undoes the spreadsheet's escape of control characters: "_x000D_" is CR.
inline std::string DecodeControlEscapes(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "_x") == 0 && i + 6 < text.size() && text[i + 6] == '_' &&
        text.substr(i + 2, 4).find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 2, 4), nullptr, 16)));
      i += 6;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// One element <name ...>inner</name> or <name .../> found in XML text.
struct XmlElement {
  std::string attributes;
  std::string inner;
};

// Every element named `name` in `xml`, in order (not nested in each other). Plain string search:
// std::regex recurses per character and overflows the stack on long cells.
inline std::vector<XmlElement> ElementsOf(const std::string& xml, const std::string& name) {
  std::vector<XmlElement> elements;
  const std::string open = "<" + name;
  const std::string close = "</" + name + ">";
  std::size_t at = 0;
  while ((at = xml.find(open, at)) != std::string::npos) {
    const std::size_t after_name = at + open.size();
    if (after_name >= xml.size() ||
        (xml[after_name] != ' ' && xml[after_name] != '>' && xml[after_name] != '/')) {
      at = after_name;
      continue;
    }
    const std::size_t tag_end = xml.find('>', after_name);
    XmlElement element;
    if (xml[tag_end - 1] == '/') {
      element.attributes = xml.substr(after_name, tag_end - 1 - after_name);
      at = tag_end + 1;
    } else {
      element.attributes = xml.substr(after_name, tag_end - after_name);
      const std::size_t end = xml.find(close, tag_end);
      element.inner = xml.substr(tag_end + 1, end - tag_end - 1);
      at = end + close.size();
    }
    elements.push_back(std::move(element));
  }
  return elements;
}

// The value of attribute `name` in an attribute text; empty when absent.
inline std::string AttributeOf(const std::string& attributes, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const std::size_t at = (" " + attributes).find(key);
  if (at == std::string::npos) return {};
  const std::size_t begin = at + key.size() - 1;
  return attributes.substr(begin, attributes.find('"', begin) - begin);
}

// The concatenated <t> texts of an XML fragment (a shared or inline string).
inline std::string TextsOf(const std::string& fragment) {
  std::string text;
  for (const XmlElement& t : ElementsOf(fragment, "t")) {
    text += DecodeControlEscapes(XmlUnescape(t.inner));
  }
  return text;
}

inline int ColumnIndexOf(const std::string& ref) {
  int column = 0;
  for (const char c : ref) {
    if (c < 'A' || c > 'Z') break;
    column = column * 26 + (c - 'A' + 1);
  }
  return column - 1;
}

inline int RowIndexOf(const std::string& ref) {
  const std::size_t digits = ref.find_first_of("0123456789");
  return std::stoi(ref.substr(digits)) - 1;
}

struct SheetContent {
  std::vector<std::vector<std::string>> rows;  // every row up to the last, cells in order
  std::map<std::string, std::string> links;    // cell reference ("L2") → link target
  std::vector<std::string> cell_types;         // the t= attribute of every cell, in order
  std::string sheet_xml;
};

inline std::optional<SheetContent> ReadFirstSheet(const std::filesystem::path& xlsx) {
  const std::optional<std::string> sheet = UnzipMember(xlsx, "xl/worksheets/sheet1.xml");
  if (!sheet) return std::nullopt;
  std::vector<std::string> shared;
  if (const auto strings = UnzipMember(xlsx, "xl/sharedStrings.xml")) {
    for (const XmlElement& si : ElementsOf(*strings, "si")) shared.push_back(TextsOf(si.inner));
  }
  SheetContent content;
  content.sheet_xml = *sheet;
  for (const XmlElement& cell : ElementsOf(*sheet, "c")) {
    const std::string ref = AttributeOf(cell.attributes, "r");
    const std::string type = AttributeOf(cell.attributes, "t");
    content.cell_types.push_back(type);
    const std::vector<XmlElement> values = ElementsOf(cell.inner, "v");
    std::string text;
    if (type == "s") {
      if (!values.empty()) text = shared.at(std::stoul(values[0].inner));
    } else if (type == "inlineStr" || type == "str") {
      text = TextsOf(cell.inner);
    } else if (!values.empty()) {
      text = values[0].inner;
    }
    const auto row = static_cast<std::size_t>(RowIndexOf(ref));
    const auto column = static_cast<std::size_t>(ColumnIndexOf(ref));
    if (content.rows.size() <= row) content.rows.resize(row + 1);
    if (content.rows[row].size() <= column) content.rows[row].resize(column + 1);
    content.rows[row][column] = text;
  }
  if (const auto rels = UnzipMember(xlsx, "xl/worksheets/_rels/sheet1.xml.rels")) {
    std::map<std::string, std::string> targets;
    for (const XmlElement& r : ElementsOf(*rels, "Relationship")) {
      targets[AttributeOf(r.attributes, "Id")] = XmlUnescape(AttributeOf(r.attributes, "Target"));
    }
    for (const XmlElement& link : ElementsOf(*sheet, "hyperlink")) {
      content.links[AttributeOf(link.attributes, "ref")] =
          targets[AttributeOf(link.attributes, "r:id")];
    }
  }
  return content;
}

// Parses CSV text (RFC 4180: quoted fields with doubled quotes, CRLF record ends) into records.
// Sets `well_formed` false when a record ends in a bare LF or a quote is left open.
inline std::vector<std::vector<std::string>> ParseCsv(std::string_view text, bool* well_formed) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  bool ok = true;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field.push_back('"');
        i += 2;
      } else if (c == '"') {
        quoted = false;
        ++i;
      } else {
        field.push_back(c);
        ++i;
      }
    } else if (c == '"' && field.empty()) {
      quoted = true;
      ++i;
    } else if (c == ',') {
      record.push_back(std::move(field));
      field.clear();
      ++i;
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      record.push_back(std::move(field));
      field.clear();
      records.push_back(std::move(record));
      record.clear();
      i += 2;
    } else {
      if (c == '\n' || c == '\r') ok = false;
      field.push_back(c);
      ++i;
    }
  }
  if (quoted || !field.empty() || !record.empty()) ok = false;
  if (well_formed != nullptr) *well_formed = ok;
  return records;
}

}  // namespace qinghe::test
