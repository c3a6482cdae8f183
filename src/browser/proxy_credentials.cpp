#include "browser/proxy_credentials.h"

#include <QAuthenticator>
#include <QWebEnginePage>

namespace qinghe {
namespace {

constexpr int kMaxProxyAnswers = 3;

}  // namespace

void AnswerProxyCredentials(QWebEnginePage& page, const ProxyCredentials& credentials) {
  if (credentials.user.empty()) return;
  QObject::connect(&page, &QWebEnginePage::proxyAuthenticationRequired, &page,
                   [credentials, answers = 0](const QUrl& /*url*/, QAuthenticator* authenticator,
                                              const QString& /*host*/) mutable {
                     if (answers >= kMaxProxyAnswers) return;
                     ++answers;
                     authenticator->setUser(QString::fromStdString(credentials.user));
                     authenticator->setPassword(QString::fromStdString(credentials.password));
                   });
}

}  // namespace qinghe
