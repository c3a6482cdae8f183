/*
 * Implements the proxy dialog and the button that opens it. The dialog shows the stored address
 * for editing, together with a masked password field. 保存 passes both to ChangeProxySetting and
 * keeps the result. It closes the dialog only when the change succeeded; otherwise it shows the
 * error and stays open. InstallProxyButton keeps the current setting text in a shared string, so
 * each new dialog starts from the last saved address. When a dialog is accepted, that text is
 * written to the store and the change is logged.
 */
#include "app/network/proxy_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "app/main_window.h"
#include "app/store_writer.h"
#include "store/settings_store.h"
#include "store/store.h"

namespace qinghe {

ProxyDialog::ProxyDialog(const std::string& stored, SecretStore& secrets, QWidget* parent)
    : QDialog(parent), secrets_(secrets) {
  setObjectName(QStringLiteral("代理设置"));
  setWindowTitle(QString::fromUtf8(kProxyCaption));
  // The stored text never holds a password (see ProxySettingText), so only the address is
  // prefilled and the password field starts empty.
  address_ = new QLineEdit(QString::fromStdString(stored));
  address_->setObjectName(QStringLiteral("代理地址"));
  address_->setPlaceholderText(QStringLiteral("http://用户名@主机:端口 或 socks5://主机:端口"));
  address_->setMinimumWidth(320);
  password_ = new QLineEdit;
  password_->setObjectName(QStringLiteral("代理密码"));
  password_->setEchoMode(QLineEdit::Password);
  password_->setPlaceholderText(QStringLiteral("留空：保留已保存的密码"));
  problem_ = new QLabel;
  problem_->setObjectName(QStringLiteral("代理提示"));
  problem_->setWordWrap(true);
  problem_->setStyleSheet(QStringLiteral("color: #c0392b"));

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("地址"), address_);
  form->addRow(QStringLiteral("密码"), password_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("保存"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
  // Save, not QDialog::accept, handles the button: it checks the input first and accepts only on
  // success.
  connect(buttons, &QDialogButtonBox::accepted, this, &ProxyDialog::Save);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(new QLabel(QStringLiteral(
      "留空地址表示不使用代理。密码存放在系统钥匙串（或数据文件夹中仅本人可读的文件），"
      "不写入数据库。重新启动后生效。")));
  layout->addWidget(problem_);
  layout->addWidget(buttons);
}

// The password field is cleared whether or not the check passes, so a typed password does not stay
// in the widget; leaving it empty on a retry keeps the password already saved.
void ProxyDialog::Save() {
  std::string error;
  change_ = ChangeProxySetting(address_->text().toStdString(), password_->text().toStdString(),
                               secrets_, &error);
  password_->clear();
  // On failure change_ is empty and the dialog stays open with the reason shown in 代理提示.
  if (!change_) {
    problem_->setText(QString::fromStdString(error));
    return;
  }
  accept();
}

QPushButton* InstallProxyButton(MainWindow& window, Store& db, SecretStore& secrets,
                                std::string stored) {
  auto* button = new QPushButton(QString::fromUtf8(kProxyCaption));
  button->setObjectName(QStringLiteral("代理按钮"));
  button->setToolTip(QStringLiteral("市场请求经过的代理（内置浏览器和直接连接都用它）"));
  window.AddMonitorControl(button);
  // Shared by the click handler and each dialog's accepted handler, so a saved change updates the
  // address the next dialog opens with.
  auto current = std::make_shared<std::string>(std::move(stored));
  QObject::connect(button, &QPushButton::clicked, &window, [&window, &db, &secrets, current] {
    auto* dialog = new ProxyDialog(*current, secrets, &window);
    // WA_DeleteOnClose frees the dialog once it closes; open() shows it window-modal without
    // blocking in a local loop as exec would.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // accepted is only emitted after Save has succeeded, so Change() holds a value when it is
    // dereferenced here.
    QObject::connect(dialog, &QDialog::accepted, &window, [&window, &db, current, dialog] {
      const ProxyChange& change = *dialog->Change();
      *current = change.stored;
      // The init-capture copies change.stored into the writer's task, because the dialog and its
      // change are deleted once it closes.
      StoreWriter::Of(window).Write(
          [&db, stored = change.stored] { db.WriteSetting(kProxySettingKey, stored); });
      window.WriteLog(change.log_line);
    });
    dialog->open();
  });
  return button;
}

}  // namespace qinghe
