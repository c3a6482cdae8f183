#pragma once

#include <string_view>

#include "answer.h"

namespace qinghe::sim {

// A small UTF-8 HTML page: the title is escaped, the body goes in as it is.
Answer HtmlPage(int status, std::string_view title, std::string_view body);

}  // namespace qinghe::sim
