/*
 * Builds two further controls of the main window. InstallNetworkChoice puts a labelled combo box
 * into the monitoring tab's control row, and each item's data holds its NetworkMode. A change
 * switches the transport at once, writes the setting through the window's StoreWriter and logs the
 * new caption. InstallExportLoginAction adds a context-menu action to the login button. The action
 * asks for a file name and passes the login profile's cookies to ExportLoginState, which writes
 * them as an owner-only cookie file.
 */
#include "app/network/network_choice.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "app/login/login_profile.h"
#include "app/login/login_wiring.h"
#include "app/main_window.h"
#include "app/network/window_transport.h"
#include "app/store_writer.h"
#include "base/private_file.h"
#include "market/cookie_file.h"
#include "store/settings_store.h"
#include "store/store.h"

namespace qinghe {

QComboBox* InstallNetworkChoice(MainWindow& window, Store& db, WindowTransport& transport) {
  auto* row = new QWidget;
  row->setObjectName(QString::fromUtf8(kNetworkModeLabel));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel(QString::fromUtf8(kNetworkModeLabel)));
  auto* choice = new QComboBox;
  choice->setObjectName(QStringLiteral("网络方式选择"));
  // The items are added as kBrowser then kDirect, which is why index 0 stands for the browser
  // below.
  for (const NetworkMode mode : {NetworkMode::kBrowser, NetworkMode::kDirect}) {
    choice->addItem(QString::fromUtf8(NetworkModeCaption(mode)), static_cast<int>(mode));
  }
  // Set before the handler is connected, so showing the current mode writes no setting and no log
  // line.
  choice->setCurrentIndex(transport.Mode() == NetworkMode::kBrowser ? 0 : 1);
  choice->setToolTip(
      QStringLiteral("内置浏览器：每个请求都由登录窗口的浏览器发出（推荐）；"
                     "直接连接：程序自己发出请求，市场可能要求安全验证"));
  layout->addWidget(choice);
  window.AddMonitorControl(row);

  // The window is the context, so the handler lives as long as the window; db and transport are
  // used by reference for that whole time.
  QObject::connect(
      choice, &QComboBox::currentIndexChanged, &window,
      [&window, &db, &transport, choice](int index) {
        // The mode is read from the item's data rather than derived from the index.
        const auto mode = static_cast<NetworkMode>(choice->itemData(index).toInt());
        transport.SetMode(mode);
        // The setting goes through the window's StoreWriter; only the mode value is captured by
        // copy.
        StoreWriter::Of(window).Write(
            [&db, mode] { db.WriteSetting(kNetworkModeSettingKey, NetworkModeText(mode)); });
        window.WriteLog(std::string(kNetworkModeLabel) + "：" + NetworkModeCaption(mode));
      });
  return choice;
}

bool ExportLoginState(const std::vector<BrowserCookie>& cookies, const std::filesystem::path& path,
                      std::string* error) {
  const std::string text = FormatCookieFile(cookies);
  // Besides an empty list, a formatted text that contains no tab at all is also treated as holding
  // no login.
  if (cookies.empty() || text.find('\t') == std::string::npos) {
    *error = "浏览器里没有登录信息，请先登录";
    return false;
  }
  // On failure the error names the target path so the log shows where writing failed.
  if (!WritePrivateFile(path, text)) {
    *error = "无法写入 " + path.string();
    return false;
  }
  return true;
}

void InstallExportLoginAction(MainWindow& window, LoginLauncher& login) {
  QPushButton* button = window.LoginButton();
  auto* action = new QAction(QString::fromUtf8(kExportLoginCaption), button);
  button->addAction(action);
  // ActionsContextMenu makes a right-click on the login button list its actions, which here means
  // the export entry.
  button->setContextMenuPolicy(Qt::ActionsContextMenu);
  QObject::connect(action, &QAction::triggered, &window, [&window, &login] {
    const QString chosen = QFileDialog::getSaveFileName(
        &window, QString::fromUtf8(kExportLoginCaption), QStringLiteral("qinghe-login.txt"));
    // An empty name means the save dialog was cancelled, so nothing is written or logged.
    if (chosen.isEmpty()) return;
    std::string error;
    const std::filesystem::path path(chosen.toStdString());
    if (!ExportLoginState(login.Profile().Cookies(), path, &error)) {
      window.WriteLog(std::string(kExportLoginCaption) + "失败：" + error);
      return;
    }
    window.WriteLog(std::string(kExportLoginCaption) + "：已写入 " + path.string() +
                    "（仅本人可读），服务器上用 qinghe-cli --cookies-file 导入");
  });
}

}  // namespace qinghe
