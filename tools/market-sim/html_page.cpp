/*
 * Wraps a status, an escaped title and an unescaped body into a complete UTF-8 HTML document;
 * callers pass the body as ready markup.
 */
#include "html_page.h"

#include <string>

#include "text_util.h"

namespace qinghe::sim {

Answer HtmlPage(int status, std::string_view title, std::string_view body) {
  Answer a;
  a.status = status;
  a.content_type = "text/html;charset=utf-8";
  a.body = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + HtmlEscape(title) +
           "</title></head><body>" + std::string(body) + "</body></html>\n";
  return a;
}

}  // namespace qinghe::sim
