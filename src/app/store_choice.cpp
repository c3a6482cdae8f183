#include "app/store_choice.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <string>

#include "app/colour_button.h"
#include "app/main_window.h"
#include "pgstore/store_location.h"
#include "store/chosen_store.h"
#include "store/empty_store.h"
#include "store/settings_store.h"
#include "store/sqlite_store.h"
#include "store/store_file.h"

namespace qinghe {

namespace {

constexpr const char* kAddressPrompt =
    "共享数据库地址（postgresql://用户@主机:端口/库名），留空则使用本机 sj.db。\n"
    "密码请写在 ~/.pgpass，不要写在地址中。";

// The setting lives in sj.db, which every machine has, also when the window works on a server.
std::string StoredLocation(const std::filesystem::path& data_folder) {
  SqliteStore file;
  if (data_folder.empty() || !OpenLocalStore(file, data_folder / "sj.db")) return {};
  return file.ReadSetting(kStoreLocationSettingKey).value_or(std::string());
}

}  // namespace

WindowStoreOpening OpenWindowStore(ChosenStore& db, const std::filesystem::path& data_folder) {
  WindowStoreOpening opening;
  const auto failed = [&opening](const std::string& reason) {
    opening.log_lines.push_back("本地数据库连接失败：" + reason);
    return opening;
  };
  if (data_folder.empty()) return failed("没有可写的数据文件夹");
  // sj.db first: it holds the choice of store, and a file that cannot be opened is reported
  // once, with its reason, instead of being tried again for the choice and for the store.
  const std::filesystem::path file = data_folder / "sj.db";
  if (!OpenLocalStore(db.UseFile(), file)) return failed(StoreOpenProblem(file));
  const std::string location = db.ReadSetting(kStoreLocationSettingKey).value_or(std::string());
  if (IsServerStore(location)) {
    std::string error;
    if (OpenChosenStore(db, location, data_folder, &error)) {
      // sj.db is not the store of this run: only the shared one is named.
      opening.open = true;
      opening.log_lines.emplace_back("共享数据库连接成功");
      return opening;
    }
    opening.log_lines.push_back("共享数据库连接失败，改用本地数据库：" + error);
    if (!OpenLocalStore(db.UseFile(), file)) return failed(StoreOpenProblem(file));
  }
  opening.open = true;
  opening.log_lines.emplace_back("本地数据库连接成功");
  if (StoreIsReadOnly(db)) {
    opening.log_lines.push_back("本地数据库只能读取，新的数据不会保存：" + StoreFileName(db));
  }
  return opening;
}

void InstallStoreChoiceButton(MainWindow& window, const std::filesystem::path& data_folder) {
  auto* button = new QPushButton(QStringLiteral("数据存储"));
  button->setObjectName(QStringLiteral("数据存储按钮"));
  button->setToolTip(QStringLiteral("本机 sj.db 或多台机器共用的 PostgreSQL 数据库"));
  window.AddMonitorControl(button);
  QObject::connect(button, &QPushButton::clicked, &window, [&window, data_folder] {
    bool accepted = false;
    const QString entered = QInputDialog::getText(
        &window, QStringLiteral("数据存储"), QString::fromUtf8(kAddressPrompt), QLineEdit::Normal,
        QString::fromStdString(StoredLocation(data_folder)), &accepted);
    if (!accepted) return;
    const std::string location = entered.trimmed().toStdString();
    if (!location.empty() && !IsServerStore(location)) {
      window.WriteLog("数据存储未保存：地址需以 postgresql:// 开头");
      return;
    }
    if (ServerAddressHasPassword(location)) {
      window.WriteLog("数据存储未保存：地址中含有密码，请把密码写在 ~/.pgpass");
      return;
    }
    SqliteStore file;
    if (data_folder.empty() || !OpenLocalStore(file, data_folder / "sj.db") ||
        !file.WriteSetting(kStoreLocationSettingKey, location)) {
      window.WriteLog("数据存储未保存：本地数据库不可写");
      return;
    }
    window.WriteLog("数据存储已保存，重新启动程序后生效");
  });
}

}  // namespace qinghe
