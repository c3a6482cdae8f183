#pragma once

// The credentials a page of the embedded browser answers a proxy's request for them with.

#include <string>

class QWebEnginePage;

namespace qinghe {

struct ProxyCredentials {
  std::string user;  // empty: the page answers nothing and the request fails with the refusal
  std::string password;
};

// Answers every request of `page`'s proxy for credentials with `credentials`, at most three
// times: Chromium keeps credentials that worked, and ones refused again and again are not
// offered forever (left unanswered, the request fails with the proxy's refusal).
void AnswerProxyCredentials(QWebEnginePage& page, const ProxyCredentials& credentials);

}  // namespace qinghe
