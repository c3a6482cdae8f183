#include "app/login/login_wiring.h"

#include <QPushButton>
#include <utility>

#include "app/login/login_profile.h"
#include "app/login/login_window.h"
#include "app/main_window.h"

namespace qinghe {

LoginLauncher::LoginLauncher(Session& session, Endpoints endpoints, QObject* parent)
    : QObject(parent), session_(session), endpoints_(std::move(endpoints)) {}

LoginLauncher::~LoginLauncher() = default;

LoginProfile& LoginLauncher::Profile() {
  if (profile_ == nullptr) profile_ = new LoginProfile(this);
  return *profile_;
}

void LoginLauncher::Open() {
  OpenLoginWindow(Profile(), session_, endpoints_);
}

Endpoints EndpointsFor(const QString& market_url) {
  if (market_url.isEmpty()) return Endpoints{};
  return Endpoints::WithMarketBase(market_url.toStdString());
}

LoginLauncher* WireLoginButton(MainWindow& window, Session& session, Endpoints endpoints) {
  auto* launcher = new LoginLauncher(session, std::move(endpoints), &window);
  QObject::connect(window.LoginButton(), &QPushButton::clicked, launcher, &LoginLauncher::Open);
  return launcher;
}

}  // namespace qinghe
