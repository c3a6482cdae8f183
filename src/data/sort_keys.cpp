#include "data/sort_keys.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/leading_number.h"
#include "base/text_helpers.h"

namespace qinghe {

namespace {

// Kinds of cell in ascending order of rank; empty cells are placed apart.
enum class CellKind : int { kText = 0, kNumber = 1, kDateTime = 2, kEmpty = 3 };

// The sort key of one row, compact so that sorting touches little memory. Text keys live in
// one shared buffer; `prefix` holds their first eight bytes, which decide most comparisons.
struct RowKey {
  CellKind kind = CellKind::kEmpty;
  int row = 0;
  double number = 0;         // kNumber: the value; kDateTime: seconds since 1970-01-01
  std::uint64_t prefix = 0;  // kText: first bytes of the collation key, big-endian
  std::uint32_t key_offset = 0;
  std::uint32_t key_length = 0;
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads 1 to max_digits decimal digits at s[i]; -1 when there are none.
int ReadInt(std::string_view s, std::size_t& i, std::size_t max_digits) {
  const std::size_t start = i;
  int v = 0;
  while (i < s.size() && IsDigit(s[i]) && i - start < max_digits) v = v * 10 + (s[i++] - '0');
  return i == start ? -1 : v;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
long long DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<long long>(era) * 146097 + doe - 719468;
}

// "yyyy-M-d", "yyyy/M/d", optionally followed by " H:mm" or " H:mm:ss"; anything after that is
// ignored. The key counts seconds, so it orders by the full date and time.
bool ReadDateTime(std::string_view s, double& seconds) {
  std::size_t i = 0;
  if (s.size() < 8 || !IsDigit(s[0])) return false;
  const int y = ReadInt(s, i, 4);
  if (i != 4 || i >= s.size() || (s[i] != '-' && s[i] != '/')) return false;
  const char sep = s[i++];
  const int m = ReadInt(s, i, 2);
  if (m < 1 || m > 12 || i >= s.size() || s[i] != sep) return false;
  ++i;
  const int d = ReadInt(s, i, 2);
  if (d < 1 || d > 31) return false;
  long long total = DaysFromCivil(y, m, d) * 86400;
  if (i < s.size() && (s[i] == ' ' || s[i] == 'T')) {
    std::size_t j = i + 1;
    while (j < s.size() && s[j] == ' ') ++j;
    const int h = ReadInt(s, j, 2);
    if (h >= 0 && h < 24 && j < s.size() && s[j] == ':') {
      ++j;
      const int mi = ReadInt(s, j, 2);
      if (mi >= 0 && mi < 60) {
        total += h * 3600 + mi * 60;
        if (j < s.size() && s[j] == ':') {
          ++j;
          const int sec = ReadInt(s, j, 2);
          if (sec >= 0 && sec < 61) total += sec;
        }
      }
    }
  }
  seconds = static_cast<double>(total);
  return true;
}

// Appends the collator's sort key of `text` to `keys`; without a collator the text's own bytes
// serve.
void AppendCollationKey(const std::string& text, const icu::Collator* collator, std::string& keys) {
  if (!collator) {
    keys += text;
    return;
  }
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  const std::size_t at = keys.size();
  keys.resize(at + 64);
  auto* out = reinterpret_cast<std::uint8_t*>(keys.data() + at);
  const std::int32_t len = collator->getSortKey(u, out, 64);
  if (len > 64) {
    keys.resize(at + static_cast<std::size_t>(len));
    collator->getSortKey(u, reinterpret_cast<std::uint8_t*>(keys.data() + at), len);
  }
  keys.resize(at + static_cast<std::size_t>(len));
}

RowKey MakeKey(const std::string& cell, int row, const icu::Collator* collator,
               std::string& text_keys) {
  RowKey key;
  key.row = row;
  const std::string trimmed = TrimText(cell);
  if (trimmed.empty()) return key;
  const std::string ascii = AsciiForms(trimmed);
  if (ReadDateTime(ascii, key.number)) {
    key.kind = CellKind::kDateTime;
  } else if (const auto number = ReadLeadingNumber(ascii)) {
    key.number = *number;
    key.kind = CellKind::kNumber;
  } else {
    key.kind = CellKind::kText;
    key.key_offset = static_cast<std::uint32_t>(text_keys.size());
    AppendCollationKey(trimmed, collator, text_keys);
    key.key_length = static_cast<std::uint32_t>(text_keys.size() - key.key_offset);
    for (std::uint32_t k = 0; k < 8; ++k) {
      const auto byte =
          k < key.key_length ? static_cast<unsigned char>(text_keys[key.key_offset + k]) : 0u;
      key.prefix = (key.prefix << 8) | byte;
    }
  }
  return key;
}

// -1, 0 or 1 as a sorts before, with or after b in ascending order (both non-empty).
int CompareAscending(const RowKey& a, const RowKey& b, const std::string& text_keys) {
  if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
  if (a.kind == CellKind::kText) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
    const std::string_view ka(text_keys.data() + a.key_offset, a.key_length);
    const std::string_view kb(text_keys.data() + b.key_offset, b.key_length);
    const int c = ka.compare(kb);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
}

}  // namespace

std::vector<int> SortListRows(std::span<const std::string> column, SortDirection direction) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale("zh"), status));
  if (U_FAILURE(status)) collator.reset();

  std::string text_keys;
  std::vector<RowKey> keys;
  keys.reserve(column.size());
  for (std::size_t i = 0; i < column.size(); ++i) {
    keys.push_back(MakeKey(column[i], static_cast<int>(i), collator.get(), text_keys));
  }

  // Equal keys fall back to the row's current place, which keeps the sort stable in both
  // directions.
  const bool descending = direction == SortDirection::kDescending;
  std::sort(keys.begin(), keys.end(), [&](const RowKey& a, const RowKey& b) {
    const bool a_empty = a.kind == CellKind::kEmpty;
    const bool b_empty = b.kind == CellKind::kEmpty;
    if (a_empty != b_empty) return b_empty;  // empty cells last either way
    if (!a_empty) {
      const int c = CompareAscending(a, b, text_keys);
      if (c != 0) return descending ? c > 0 : c < 0;
    }
    return a.row < b.row;
  });

  std::vector<int> order;
  order.reserve(keys.size());
  for (const RowKey& k : keys) order.push_back(k.row);
  return order;
}

std::string StripSortMarks(std::string_view title) {
  std::string out;
  out.reserve(title.size());
  std::size_t i = 0;
  while (i < title.size()) {
    const std::string_view rest = title.substr(i);
    if (rest.starts_with(kDescendingMark)) {
      i += kDescendingMark.size();
    } else if (rest.starts_with(kAscendingMark)) {
      i += kAscendingMark.size();
    } else {
      out += title[i++];
    }
  }
  return out;
}

SortClick ClickColumnHeader(std::span<const std::string> titles, int column) {
  SortClick click{SortDirection::kDescending, {}};
  click.titles.reserve(titles.size());
  for (std::size_t k = 0; k < titles.size(); ++k) {
    std::string bare = StripSortMarks(titles[k]);
    if (static_cast<int>(k) == column) {
      // A column sorted descending turns ascending; unmarked or ascending turns descending.
      if (titles[k].find(kDescendingMark) != std::string::npos) {
        click.direction = SortDirection::kAscending;
        bare += kAscendingMark;
      } else {
        bare += kDescendingMark;
      }
    }
    click.titles.push_back(std::move(bare));
  }
  return click;
}

}  // namespace qinghe
