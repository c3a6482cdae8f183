#pragma once

// The embedded browser's stored profile: the login's cookies (session cookies too) and the
// sites' storage kept in one folder, readable by its owner only. The window and
// `qinghe-cli --browser` use the same folder, so a login made in the window serves the command
// line and the workers on the same machine.

#include <string>
#include <vector>

#include "market/browser_cookies.h"

class QObject;
class QWebEngineProfile;

namespace qinghe {

// Creates `folder` (owner-only) when it is missing; false when it cannot be used.
bool MakeProfileFolder(const std::string& folder);

// A profile stored in `folder` (which must exist), owned by `parent` (may be null: then the
// caller owns it). Made on the GUI thread.
QWebEngineProfile* MakeStoredProfile(const std::string& folder, QObject* parent);

// Stores `cookies` in the profile's cookie store, HttpOnly and Secure flags kept.
void ImportCookies(QWebEngineProfile& profile, const std::vector<BrowserCookie>& cookies);

}  // namespace qinghe
