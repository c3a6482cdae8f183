#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qinghe {

// One regular expression run over one subject, with access to its matches. PCRE2 in byte mode
// with these rules, the ones the page patterns are written for: \w is ASCII letters,
// digits and "_", case folding is ASCII only, the dot never matches CR or LF, and $ without the
// multi-line flag means the very end. Byte mode lets a page cut inside a UTF-8 character still
// be searched. No operation reports an error: a failed search gives false, texts come back
// empty and counts 0.
class RegexObject {
 public:
  // Compiles `pattern` (with every "#引号" replaced by a double quote when `quote_placeholder`
  // is set) and collects its matches in `subject`: all of them when `global` is set, otherwise
  // the first. True when the pattern is valid, even with no match.
  bool Search(std::string_view pattern, std::string_view subject, bool case_sensitive = false,
              bool multi_line = true, bool global = true, bool quote_placeholder = false);

  // The pattern of the last search, after the placeholder replacement; empty before the first.
  std::string GetPattern() const;

  // The subject with each match replaced by `replacement`, in which $$ is "$", $& the match,
  // $` the text before it, $' the text after it and $1..$99 a capture group (empty when the
  // group took no part; "$n" stays as written when the pattern has no group n).
  std::string ReplaceAll(std::string_view replacement) const;

  int MatchCount() const;
  // Match i (1-based); `position`, when given, receives its 0-based byte offset in the
  // subject, or -1 when there is no such match.
  std::string MatchText(int i, std::int64_t* position = nullptr) const;
  // Capture group j (1-based) of match i (1-based); `position` as above, -1 also when the group
  // took no part in the match.
  std::string SubMatchText(int i, int j, std::int64_t* position = nullptr) const;
  // The number of capture groups of the first match; 0 when nothing matched.
  int SubMatchCount() const;

 private:
  struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool set = false;
  };
  struct Match {
    Span whole;
    std::vector<Span> groups;
  };

  std::string pattern_;
  std::string subject_;
  std::vector<Match> matches_;
  bool valid_ = false;
};

}  // namespace qinghe
