#include "app/login/login_profile.h"

#include <QWebEngineProfile>

#include "browser/browser_profile.h"
#include "browser/cookie_mirror.h"

namespace qinghe {

LoginProfile::LoginProfile(QObject* parent, const std::string& stored_folder) : QObject(parent) {
  // A profile made without a storage name is off the record: nothing reaches the disk.
  profile_ = MakeProfileFolder(stored_folder) ? MakeStoredProfile(stored_folder, this)
                                              : new QWebEngineProfile(this);
  cookies_ = new CookieMirror(profile_, this);
  connect(cookies_, &CookieMirror::changed, this, &LoginProfile::cookiesChanged);
}

LoginProfile::~LoginProfile() = default;

void LoginProfile::SetUserAgent(const QString& user_agent) {
  profile_->setHttpUserAgent(user_agent);
}

const std::vector<BrowserCookie>& LoginProfile::Cookies() const {
  return cookies_->Cookies();
}

}  // namespace qinghe
