#pragma once

#include <QObject>
#include <QString>

#include "market/endpoints.h"

namespace qinghe {

class LoginProfile;
class MainWindow;
class Session;

// The login of the program: 加载按钮3 opens a login window on the run's browser profile, which is
// made at the first opening (WebEngine starts only when the user wants to log in) and kept until
// the program ends.
class LoginLauncher : public QObject {
  Q_OBJECT

 public:
  // `session` outlives the launcher.
  LoginLauncher(Session& session, Endpoints endpoints, QObject* parent = nullptr);
  ~LoginLauncher() override;

  // OpenLoginWindow: modal; returns when the window has closed.
  void Open();

  LoginProfile& Profile();
  const Endpoints& Hosts() const { return endpoints_; }

 private:
  Session& session_;
  Endpoints endpoints_;
  LoginProfile* profile_ = nullptr;
};

// The marketplace addresses of the run: every host replaced by `market_url` when it is given
// (--market, --demo), the marketplace's own hosts otherwise.
Endpoints EndpointsFor(const QString& market_url);

// Connects 加载按钮3 of `window` to a launcher owned by the window.
LoginLauncher* WireLoginButton(MainWindow& window, Session& session, Endpoints endpoints);

}  // namespace qinghe
