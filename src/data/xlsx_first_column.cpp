// Reads the first column of an .xlsx workbook's first sheet: the zip through minizip, the XML
// parts through libxml2.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <minizip/unzip.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/shop_list_file.h"

namespace qinghe {

namespace {

// A part larger than this is no list of shops (and guards against a zip bomb).
constexpr unsigned long kLargestPart = 64UL << 20U;

struct ZipCloser {
  void operator()(void* zip) const { unzClose(zip); }
};
struct DocFreer {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Zip = std::unique_ptr<void, ZipCloser>;
using Doc = std::unique_ptr<xmlDoc, DocFreer>;

// The uncompressed bytes of one part; nothing when it is missing, too large or damaged.
std::optional<std::string> ReadPart(void* zip, const std::string& name) {
  if (unzLocateFile(zip, name.c_str(), 0) != UNZ_OK) return std::nullopt;
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
      info.uncompressed_size > kLargestPart) {
    return std::nullopt;
  }
  if (unzOpenCurrentFile(zip) != UNZ_OK) return std::nullopt;
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.uncompressed_size));
  char buffer[16384];
  int read = 0;
  while ((read = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) {
    bytes.append(buffer, static_cast<std::size_t>(read));
    if (bytes.size() > kLargestPart) break;
  }
  // A CRC mismatch shows here, when the whole entry has been read.
  const bool whole = unzCloseCurrentFile(zip) == UNZ_OK && read == 0;
  if (!whole || bytes.size() > kLargestPart) return std::nullopt;
  return bytes;
}

Doc ParseXml(const std::string& bytes) {
  // No network, no entity expansion, no DTD loading: the parts are data, nothing more.
  return Doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

bool NameIs(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE &&
         xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

std::string Attribute(const xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (value == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// An attribute in a namespace (r:id of the relationships namespace).
std::string NsAttribute(const xmlNode* node, const char* name, const char* ns) {
  xmlChar* value = xmlGetNsProp(node, reinterpret_cast<const xmlChar*>(name),
                                reinterpret_cast<const xmlChar*>(ns));
  if (value == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

std::string Content(const xmlNode* node) {
  xmlChar* value = xmlNodeGetContent(node);
  if (value == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// The text of a string item (<si> or <is>): its <t> and the <t> of its runs, without the
// phonetic runs (<rPh>).
std::string StringItemText(const xmlNode* item) {
  std::string text;
  for (const xmlNode* child = item->children; child != nullptr; child = child->next) {
    if (NameIs(child, "t")) {
      text += Content(child);
    } else if (NameIs(child, "r")) {
      for (const xmlNode* t = child->children; t != nullptr; t = t->next) {
        if (NameIs(t, "t")) text += Content(t);
      }
    }
  }
  return text;
}

std::vector<std::string> SharedStrings(void* zip) {
  std::vector<std::string> strings;
  const std::optional<std::string> part = ReadPart(zip, "xl/sharedStrings.xml");
  if (!part) return strings;
  const Doc doc = ParseXml(*part);
  if (!doc) return strings;
  for (const xmlNode* si = xmlDocGetRootElement(doc.get())->children; si != nullptr;
       si = si->next) {
    if (NameIs(si, "si")) strings.push_back(StringItemText(si));
  }
  return strings;
}

// The part name of the workbook's first sheet, from workbook.xml and its relationships.
std::string FirstSheetPart(void* zip) {
  constexpr const char* kFallback = "xl/worksheets/sheet1.xml";
  const std::optional<std::string> workbook = ReadPart(zip, "xl/workbook.xml");
  const std::optional<std::string> rels = ReadPart(zip, "xl/_rels/workbook.xml.rels");
  if (!workbook || !rels) return kFallback;
  const Doc book = ParseXml(*workbook);
  const Doc links = ParseXml(*rels);
  if (!book || !links) return kFallback;
  std::string id;
  for (const xmlNode* part = xmlDocGetRootElement(book.get())->children;
       part != nullptr && id.empty(); part = part->next) {
    if (!NameIs(part, "sheets")) continue;
    for (const xmlNode* sheet = part->children; sheet != nullptr; sheet = sheet->next) {
      if (NameIs(sheet, "sheet")) {
        id = NsAttribute(sheet, "id",
                         "http://schemas.openxmlformats.org/officeDocument/2006/relationships");
        break;
      }
    }
  }
  for (const xmlNode* link = xmlDocGetRootElement(links.get())->children; link != nullptr;
       link = link->next) {
    if (!NameIs(link, "Relationship") || Attribute(link, "Id") != id) continue;
    std::string target = Attribute(link, "Target");
    if (target.starts_with("/")) return target.substr(1);
    return "xl/" + target;
  }
  return kFallback;
}

// The column letters of a cell reference ("AB12" -> "AB").
std::string ColumnOf(const std::string& reference) {
  std::string letters;
  for (const char c : reference) {
    if (c < 'A' || c > 'Z') break;
    letters.push_back(c);
  }
  return letters;
}

std::string CellText(const xmlNode* cell, const std::vector<std::string>& shared) {
  const std::string type = Attribute(cell, "t");
  for (const xmlNode* child = cell->children; child != nullptr; child = child->next) {
    if (type == "inlineStr" && NameIs(child, "is")) return StringItemText(child);
    if (!NameIs(child, "v")) continue;
    std::string value = Content(child);
    if (type != "s") return value;
    char* end = nullptr;
    const unsigned long index = std::strtoul(value.c_str(), &end, 10);
    return (end != value.c_str() && index < shared.size()) ? shared[index] : std::string();
  }
  return {};
}

}  // namespace

bool ReadXlsxFirstColumn(const std::filesystem::path& file, std::vector<std::string>* cells,
                         std::string* error) {
  const std::u8string path = file.u8string();
  const Zip zip(unzOpen64(reinterpret_cast<const char*>(path.c_str())));
  if (!zip) {
    *error = kListNotZipText;
    return false;
  }
  const std::vector<std::string> shared = SharedStrings(zip.get());
  const std::optional<std::string> sheet_part = ReadPart(zip.get(), FirstSheetPart(zip.get()));
  const Doc sheet = sheet_part ? ParseXml(*sheet_part) : nullptr;
  const xmlNode* root = sheet ? xmlDocGetRootElement(sheet.get()) : nullptr;
  if (root == nullptr || !NameIs(root, "worksheet")) {
    *error = kListBadSheetText;
    return false;
  }
  for (const xmlNode* part = root->children; part != nullptr; part = part->next) {
    if (!NameIs(part, "sheetData")) continue;
    for (const xmlNode* row = part->children; row != nullptr; row = row->next) {
      if (!NameIs(row, "row")) continue;
      std::string first;
      for (const xmlNode* cell = row->children; cell != nullptr; cell = cell->next) {
        // A cell without a reference follows the one before it; the first is column A.
        const std::string reference = Attribute(cell, "r");
        if (NameIs(cell, "c") && (reference.empty() || ColumnOf(reference) == "A")) {
          first = CellText(cell, shared);
          break;
        }
      }
      cells->push_back(first);
    }
  }
  return true;
}

}  // namespace qinghe
