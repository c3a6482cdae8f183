// Wraps PCRE2 to compile a pattern, record the byte spans of its matches over a stored copy of the
// subject, and answer later queries from those spans. Search resets all state, compiles with
// ANYCRLF line breaks and an end-only dollar, and fills matches_ with begin/end offsets of each
// match and group. valid_ turns true only when compiling and every match attempt succeed.
// ReplaceAll, MatchText and SubMatchText slice subject_ with those offsets, so they reflect only
// the latest Search.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "web/regex_object.h"

#include <pcre2.h>

#include <memory>

namespace qinghe {
namespace {

constexpr std::string_view kQuotePlaceholder = "#引号";

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct CompileContextDeleter {
  void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};

// Copies the pattern piece by piece and writes one double quote for each placeholder occurrence;
// with no occurrence the result equals the input.
std::string ReplacePlaceholder(std::string_view pattern) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at; (at = pattern.find(kQuotePlaceholder, from)) != std::string_view::npos;) {
    out.append(pattern.substr(from, at - from));
    out.push_back('"');
    from = at + kQuotePlaceholder.size();
  }
  out.append(pattern.substr(from));
  return out;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

bool RegexObject::Search(std::string_view pattern, std::string_view subject, bool case_sensitive,
                         bool multi_line, bool global, bool quote_placeholder) {
  pattern_ = quote_placeholder ? ReplacePlaceholder(pattern) : std::string(pattern);
  subject_.assign(subject);
  matches_.clear();
  // State is cleared before compiling, so a failed search leaves no matches from the previous one
  // and makes ReplaceAll return empty.
  valid_ = false;

  // Byte mode (no PCRE2_UTF): \w, \d, \s and case folding are ASCII. CR, LF and CRLF are line
  // breaks, so the dot crosses none of them and ^/$ in multi-line mode stop at each.
  std::unique_ptr<pcre2_compile_context, CompileContextDeleter> context(
      pcre2_compile_context_create(nullptr));
  if (!context) return false;
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANYCRLF);
  std::uint32_t options = PCRE2_DOLLAR_ENDONLY;
  if (!case_sensitive) options |= PCRE2_CASELESS;
  if (multi_line) options |= PCRE2_MULTILINE;
  int error = 0;
  PCRE2_SIZE error_offset = 0;
  std::unique_ptr<pcre2_code, CodeDeleter> code(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(), options, &error,
                    &error_offset, context.get()));
  if (!code) return false;
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
      pcre2_match_data_create_from_pattern(code.get(), nullptr));
  if (!data) return false;
  std::uint32_t group_count = 0;
  // The capture count sizes each match's group list, so every match has the same number of groups,
  // set or not.
  pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &group_count);

  // Matches are collected the way the script engines do it: after a match the next search
  // starts at its end, one byte further when the match was empty.
  const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject_.data());
  std::size_t from = 0;
  // The condition uses <= so an empty match at the very end is still tried. For "x*" over "ab" the
  // loop finds empty matches at 0, 1 and 2 and stops with from at 3.
  while (from <= subject_.size()) {
    const int rc = pcre2_match(code.get(), bytes, subject_.size(), from, 0, data.get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) break;
    // A pattern that runs out of its match or depth limit has no usable result.
    if (rc < 0) {
      matches_.clear();
      return false;
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    Match match;
    match.whole = {ovector[0], ovector[1], true};
    match.groups.resize(group_count);
    // pcre2_match returns one more than the highest group that took part.
    const auto highest = static_cast<std::size_t>(rc);
    for (std::size_t g = 1; g <= group_count; ++g) {
      // Example: rc of 2 with two groups means group 1 took part and group 2 did not, so only
      // group 1 gets a set span.
      if (highest > g && ovector[2 * g] != PCRE2_UNSET) {
        match.groups[g - 1] = {ovector[2 * g], ovector[2 * g + 1], true};
      }
    }
    matches_.push_back(std::move(match));
    if (!global) break;
    from = ovector[1] > ovector[0] ? ovector[1] : ovector[1] + 1;
  }
  valid_ = true;
  return true;
}

std::string RegexObject::GetPattern() const {
  return pattern_;
}

std::string RegexObject::ReplaceAll(std::string_view replacement) const {
  if (!valid_) return {};
  std::string out;
  std::size_t copied = 0;
  for (const Match& match : matches_) {
    out.append(subject_, copied, match.whole.begin - copied);
    for (std::size_t i = 0; i < replacement.size(); ++i) {
      const char c = replacement[i];
      // A "$" at the very end of the replacement, or one followed by an unknown character, is
      // written as is.
      if (c != '$' || i + 1 == replacement.size()) {
        out.push_back(c);
        continue;
      }
      const char next = replacement[i + 1];
      if (next == '$') {
        out.push_back('$');
        ++i;
      } else if (next == '&') {
        out.append(subject_, match.whole.begin, match.whole.end - match.whole.begin);
        ++i;
      } else if (next == '`') {
        out.append(subject_, 0, match.whole.begin);
        ++i;
      } else if (next == '\'') {
        out.append(subject_, match.whole.end);
        ++i;
      } else if (IsDigit(next)) {
        // Two digits when they name a group, else one; "$0" and unknown groups stay literal.
        const std::size_t groups = match.groups.size();
        std::size_t number = static_cast<std::size_t>(next - '0');
        std::size_t used = 1;
        // Example with one group: "$12" treats 12 as too many, so it writes group 1 and then a
        // literal 2. "$0" fails the check below, which writes "$" and leaves the 0 for the next
        // round.
        if (i + 2 < replacement.size() && IsDigit(replacement[i + 2])) {
          const std::size_t two = number * 10 + static_cast<std::size_t>(replacement[i + 2] - '0');
          if (two >= 1 && two <= groups) {
            number = two;
            used = 2;
          }
        }
        if (number < 1 || number > groups) {
          out.push_back(c);
          continue;
        }
        const Span& group = match.groups[number - 1];
        if (group.set) out.append(subject_, group.begin, group.end - group.begin);
        i += used;
      } else {
        out.push_back(c);
      }
    }
    copied = match.whole.end;
  }
  // After the last match the rest of the subject is appended, so with no match the subject comes
  // back whole.
  out.append(subject_, copied);
  return out;
}

int RegexObject::MatchCount() const {
  return static_cast<int>(matches_.size());
}

std::string RegexObject::MatchText(int i, std::int64_t* position) const {
  if (position) *position = -1;
  // An out-of-range i, including 0 or a negative one, returns empty with position left at -1.
  if (i < 1 || static_cast<std::size_t>(i) > matches_.size()) return {};
  const Span& whole = matches_[static_cast<std::size_t>(i) - 1].whole;
  if (position) *position = static_cast<std::int64_t>(whole.begin);
  return subject_.substr(whole.begin, whole.end - whole.begin);
}

std::string RegexObject::SubMatchText(int i, int j, std::int64_t* position) const {
  if (position) *position = -1;
  if (i < 1 || static_cast<std::size_t>(i) > matches_.size()) return {};
  const Match& match = matches_[static_cast<std::size_t>(i) - 1];
  if (j < 1 || static_cast<std::size_t>(j) > match.groups.size()) return {};
  const Span& group = match.groups[static_cast<std::size_t>(j) - 1];
  if (!group.set) return {};
  if (position) *position = static_cast<std::int64_t>(group.begin);
  return subject_.substr(group.begin, group.end - group.begin);
}

int RegexObject::SubMatchCount() const {
  // Only the first match is read, since all matches share the same group count.
  return matches_.empty() ? 0 : static_cast<int>(matches_.front().groups.size());
}

}  // namespace qinghe
