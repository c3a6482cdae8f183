#pragma once

// The embedded browser for a program without a window (qinghe-cli --browser): Qt WebEngine on
// the offscreen platform, so no display is needed, with one persistent profile.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "browser/browser_transport.h"
#include "market/browser_cookies.h"

namespace qinghe {

struct BrowserHostOptions {
  std::string profile_dir;  // created owner-only when missing
  std::string page_origin;
  std::string user_agent;
  std::vector<BrowserCookie> import_cookies;  // stored in the profile before the first request
  BrowserTransportOptions transport;          // page_origin is filled in from above
};

// The work of a browser run: the transport, and how to give the browser another User-Agent.
using BrowserWork = std::function<int(
    Transport& transport, const std::function<void(const std::string&)>& set_user_agent)>;

// Starts the browser on the calling thread, which must be the program's main thread, runs
// `work` on a thread of its own and keeps the browser serving it; when work returns, closes the
// page and the profile and returns work's status (no page or renderer outlives the call).
// Run as root, Chromium refuses its sandbox: the browser then runs without it and says so in
// one line on `err`. Chromium's own background traffic (updates, pings) is switched off.
int RunWithBrowser(const BrowserHostOptions& options, const BrowserWork& work, std::FILE* err);

// The flags every embedded browser of the program starts Chromium with, added to
// QTWEBENGINE_CHROMIUM_FLAGS: no background traffic of its own, and a hidden page's renderer
// kept at full speed (Chromium otherwise treats it as a background tab and holds its tasks back
// for many seconds, answers included).
inline constexpr const char* kQuietChromiumFlags =
    "--disable-background-networking --disable-component-update --disable-domain-reliability "
    "--disable-sync --no-pings --disable-breakpad --disable-renderer-backgrounding "
    "--disable-background-timer-throttling --disable-backgrounding-occluded-windows "
    "--log-level=3";

// Makes every request of the embedded browser go through `proxy_server` (scheme://host:port);
// before the application object exists.
void UseProxyServer(const std::string& proxy_server);

// Prepares the process environment for Qt WebEngine before the application object exists:
// the quiet flags, and without the sandbox when run as root (returns true then).
bool PrepareBrowserEnvironment();

// The text of the line said when the browser runs without its sandbox.
inline constexpr const char* kNoSandboxLine =
    "以 root 身份运行：内置浏览器不使用 Chromium 沙箱（QTWEBENGINE_DISABLE_SANDBOX=1）";

}  // namespace qinghe
