#pragma once

// The monitoring tab's "代理" button and its dialog: the proxy's address (with the user, if the
// proxy wants one) and its password, checked before anything is kept.

#include <QDialog>
#include <optional>
#include <string>

#include "app/network/proxy_setting.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace qinghe {

class Store;
class MainWindow;
class SecretStore;

class ProxyDialog : public QDialog {
  Q_OBJECT

 public:
  // `stored` is the setting's text now; `secrets` outlives the dialog.
  ProxyDialog(const std::string& stored, SecretStore& secrets, QWidget* parent = nullptr);

  // The change kept by 保存 (after accepted()).
  const std::optional<ProxyChange>& Change() const { return change_; }

 private:
  void Save();

  SecretStore& secrets_;
  QLineEdit* address_ = nullptr;   // 代理地址
  QLineEdit* password_ = nullptr;  // 代理密码
  QLabel* problem_ = nullptr;      // 代理提示: why 保存 kept nothing
  std::optional<ProxyChange> change_;
};

// Adds "代理" beside the other further controls. A saved change is written to `db` through the
// window's store writer and said in the log; it takes effect at the next start. `stored` is the
// setting read at start-up; `secrets` outlives the window.
QPushButton* InstallProxyButton(MainWindow& window, Store& db, SecretStore& secrets,
                                std::string stored);

}  // namespace qinghe
