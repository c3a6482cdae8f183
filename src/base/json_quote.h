#pragma once

#include <string>
#include <string_view>

namespace qinghe {

// How a text is escaped inside a JSON string literal.
enum class JsonQuoting {
  // Only what JSON requires: '"', '\\' and the control characters below 0x20 (\n, \r and \t by
  // name, the others as \u00xx). Every other byte passes unchanged, valid UTF-8 or not, so the
  // literal holds the text's own bytes. Request data and the simulator's answers are written so.
  kRequired,
  // As a script engine's JSON.stringify writes a string, with the invisible made visible: \b and
  // \f by name too; DEL, the C1 controls and the invisible format and separator characters
  // (soft hyphen, zero-width and direction marks, line and paragraph separators, ...) as \u
  // escapes with lower-case hex; malformed UTF-8 as U+FFFD. Stored and exported JSON is so.
  kVisible,
};

// Appends `text` as a JSON string literal, quotes included.
void AppendJsonQuoted(std::string& out, std::string_view text,
                      JsonQuoting quoting = JsonQuoting::kRequired);

// `text` as a JSON string literal, quotes included. Ids and time texts from the marketplace's
// answers go into request data this way, so a quote or backslash in them stays part of the
// value instead of changing the request.
std::string JsonQuoted(std::string_view text, JsonQuoting quoting = JsonQuoting::kRequired);

}  // namespace qinghe
