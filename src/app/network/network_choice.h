#pragma once

// The monitoring tab's "网络方式" (内置浏览器 / 直接连接, kept in qinghe_settings) and the login
// button's "导出登录状态" (the login's cookies as a cookie file for a server's workers).

#include <filesystem>
#include <string>
#include <vector>

#include "market/browser_cookies.h"

class QComboBox;

namespace qinghe {

class Store;
class LoginLauncher;
class MainWindow;
class WindowTransport;

inline constexpr const char* kNetworkModeLabel = "网络方式";
inline constexpr const char* kExportLoginCaption = "导出登录状态";

// Adds the choice beside the other further controls, showing the transport's mode; a change
// switches the transport, is kept in `db` and said in the log.
QComboBox* InstallNetworkChoice(MainWindow& window, Store& db, WindowTransport& transport);

// Writes `cookies` to `path` as a cookie file readable by its owner only (mode 0600); false
// with `error` when there is no cookie to write or the file cannot be written.
bool ExportLoginState(const std::vector<BrowserCookie>& cookies, const std::filesystem::path& path,
                      std::string* error);

// The login button's context menu gets "导出登录状态": asks where, writes the login profile's
// cookies there, says in the log what was written.
void InstallExportLoginAction(MainWindow& window, LoginLauncher& login);

}  // namespace qinghe
