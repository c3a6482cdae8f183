/*
 * Edits a NotifyConfig: a channel list on the left, a form for the selected channel on the right,
 * a daily digest row and save or cancel. config_ is the working copy and current_ is the channel
 * row the form shows. StoreForm copies the form back into config_.channels[current_], and it must
 * run before anything changes the row, adds, removes, tests or saves; otherwise the edits are lost
 * or land on the wrong channel. Test messages go through a NotifyDispatcher created on first use,
 * whose results come back through the queued testFinished signal. Saving checks the names, then
 * calls save_, and closes only when that succeeds.
 */
#include "app/alerts/notify_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "notify/channel_kinds.h"
#include "notify/item_filter.h"
#include "notify/notify_dispatcher.h"

namespace qinghe {
namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// Every field except the password is read through this, so surrounding spaces never reach the
// config.
std::string S(const QString& text) {
  return text.trimmed().toStdString();
}

// The kind of the type box's entry `index` (the box lists ChannelKinds() in order).
const ChannelKindInfo& KindAt(int index) {
  // The clamp maps -1 (no current entry) or an index past the end onto the first or last kind.
  const auto kinds = ChannelKinds();
  return kinds[static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(kinds.size()) - 1))];
}
// Same order as the security box's three entries in BuildForm: box entry i is kSecurities[i].
constexpr MailSecurity kSecurities[] = {MailSecurity::kStartTls, MailSecurity::kImplicitTls,
                                        MailSecurity::kPlain};

int IndexOfKind(ChannelKind kind) {
  const auto kinds = ChannelKinds();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i].kind == kind) return static_cast<int>(i);
  }
  // A kind that is not in ChannelKinds() is shown as box entry 3.
  return 3;  // webhook
}

int IndexOfSecurity(MailSecurity security) {
  for (int i = 0; i < 3; ++i) {
    if (kSecurities[i] == security) return i;
  }
  // An unknown security shows as the first entry, STARTTLS.
  return 0;
}

// "a, b；c d" → {"a", "b", "c", "d"}: commas (either width), semicolons and spaces separate.
std::vector<std::string> Words(const QString& text) {
  // Every separator becomes an ASCII comma so that one split covers them all; empty parts and
  // parts that are blank after trimming are dropped. For example, "a,,  ,b" gives {"a", "b"}.
  QString normal = text;
  for (const QChar separator : {QChar(u'，'), QChar(u'；'), QChar(u';'), QChar(u' ')}) {
    normal.replace(separator, QChar(u','));
  }
  std::vector<std::string> words;
  for (const QString& part : normal.split(QChar(u','), Qt::SkipEmptyParts)) {
    const std::string word = S(part);
    if (!word.empty()) words.push_back(word);
  }
  return words;
}

// The inverse of Words for display: {"a", "b"} gives "a, b", which Words reads back as the same
// list.
QString Joined(const std::vector<std::string>& words) {
  QStringList list;
  for (const std::string& w : words) list << Q(w);
  return list.join(QStringLiteral(", "));
}

QString PriceText(const std::optional<double>& price) {
  // No price shows an empty box; otherwise QString::number's default form, e.g. 12.5 gives "12.5".
  return price ? QString::number(*price) : QString();
}

std::optional<double> PriceOfBox(const QLineEdit* box) {
  // A blank box means no bound; any other text gives whatever PriceOf returns for its trimmed
  // form.
  return box->text().trimmed().isEmpty() ? std::nullopt : PriceOf(S(box->text()));
}

QLineEdit* SecretLine(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromUtf8(name));
  // A robot address holds its key: shown while typed, hidden otherwise.
  edit->setEchoMode(QLineEdit::PasswordEchoOnEdit);
  return edit;
}

}  // namespace

NotifySettingsDialog::NotifySettingsDialog(NotifyConfig config, std::vector<ShopChoice> shops,
                                           SaveFunction save, QWidget* parent)
    : QDialog(parent),
      config_(std::move(config)),
      shops_(std::move(shops)),
      save_(std::move(save)) {
  setObjectName(QStringLiteral("通知设置"));
  setWindowTitle(QStringLiteral("通知设置"));
  // BuildForm must come first, because the lines below use the widgets it creates.
  BuildForm();
  for (const ChannelConfig& channel : config_.channels) channel_list_->addItem(Q(channel.name));
  // A negative digest_hour means no digest: the box is unchecked and the hour box shows 9 but is
  // disabled.
  digest_box_->setChecked(config_.digest_hour >= 0);
  digest_hour_->setValue(config_.digest_hour >= 0 ? config_.digest_hour : 9);
  digest_hour_->setEnabled(config_.digest_hour >= 0);
  ShowChannel(config_.channels.empty() ? -1 : 0);

  // testFinished is emitted directly for a setup problem and through a queued call for a sent
  // test; either way the test button is enabled again here.
  connect(this, &NotifySettingsDialog::testFinished, this, [this](bool ok, const QString& line) {
    test_result_->setText(ok ? QStringLiteral("测试消息已发送") : line);
    test_result_->setStyleSheet(ok ? QStringLiteral("color: #1a7f37")
                                   : QStringLiteral("color: #c62828"));
    test_button_->setEnabled(true);
  });
}

NotifySettingsDialog::~NotifySettingsDialog() {
  tester_.reset();  // stops and joins a test still sending, while the dialog is whole
}

void NotifySettingsDialog::BuildForm() {
  auto* outer = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  outer->addLayout(columns);

  auto* left = new QVBoxLayout;
  channel_list_ = new QListWidget(this);
  channel_list_->setObjectName(QStringLiteral("通知通道列表"));
  channel_list_->setMinimumWidth(150);
  left->addWidget(channel_list_);
  auto* list_buttons = new QHBoxLayout;
  add_button_ = new QPushButton(QStringLiteral("添加"), this);
  add_button_->setObjectName(QStringLiteral("添加通道"));
  remove_button_ = new QPushButton(QStringLiteral("删除"), this);
  remove_button_->setObjectName(QStringLiteral("删除通道"));
  list_buttons->addWidget(add_button_);
  list_buttons->addWidget(remove_button_);
  left->addLayout(list_buttons);
  columns->addLayout(left);

  form_ = new QWidget(this);
  auto* form = new QFormLayout(form_);
  name_edit_ = new QLineEdit(form_);
  name_edit_->setObjectName(QStringLiteral("通道名称"));
  form->addRow(QStringLiteral("名称"), name_edit_);
  kind_box_ = new QComboBox(form_);
  kind_box_->setObjectName(QStringLiteral("通道类型"));
  // The entries follow ChannelKinds() order, which KindAt and IndexOfKind rely on.
  for (const ChannelKindInfo& kind : ChannelKinds()) {
    kind_box_->addItem(
        QString::fromUtf8(kind.caption.data(), static_cast<int>(kind.caption.size())));
  }
  form->addRow(QStringLiteral("类型"), kind_box_);
  enabled_box_ = new QCheckBox(QStringLiteral("启用"), form_);
  enabled_box_->setObjectName(QStringLiteral("通道启用"));
  form->addRow(QString(), enabled_box_);

  kind_pages_ = new QStackedWidget(form_);
  // Together with the Ignored policy that UpdateKindPage gives hidden pages, this keeps the stack
  // as tall as its shown page only.
  kind_pages_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* robot_page = new QWidget(kind_pages_);
  auto* robot_form = new QFormLayout(robot_page);
  robot_form->setContentsMargins(0, 0, 0, 0);
  url_edit_ = SecretLine(robot_page, "机器人地址");
  url_edit_->setPlaceholderText(QStringLiteral("https://…（群机器人或 Webhook 的完整地址）"));
  robot_form->addRow(QStringLiteral("地址"), url_edit_);
  secret_edit_ = SecretLine(robot_page, "签名密钥");
  secret_edit_->setPlaceholderText(QStringLiteral("钉钉、飞书的加签密钥（可不填）"));
  robot_form->addRow(QStringLiteral("签名密钥"), secret_edit_);
  // The robot page is index 0 and the mail page index 1; UpdateKindPage switches between them by
  // that index.
  kind_pages_->addWidget(robot_page);

  auto* mail_page = new QWidget(kind_pages_);
  auto* mail_form = new QFormLayout(mail_page);
  mail_form->setContentsMargins(0, 0, 0, 0);
  smtp_host_edit_ = new QLineEdit(mail_page);
  smtp_host_edit_->setObjectName(QStringLiteral("邮件服务器"));
  mail_form->addRow(QStringLiteral("SMTP 服务器"), smtp_host_edit_);
  smtp_port_box_ = new QSpinBox(mail_page);
  smtp_port_box_->setObjectName(QStringLiteral("邮件端口"));
  smtp_port_box_->setRange(0, 65535);
  // Port 0 is shown as "默认" rather than 0 and is stored as 0.
  smtp_port_box_->setSpecialValueText(QStringLiteral("默认"));
  mail_form->addRow(QStringLiteral("端口"), smtp_port_box_);
  security_box_ = new QComboBox(mail_page);
  security_box_->setObjectName(QStringLiteral("邮件加密"));
  security_box_->addItems({QStringLiteral("STARTTLS（587）"), QStringLiteral("SSL/TLS（465）"),
                           QStringLiteral("不加密（仅本机）")});
  mail_form->addRow(QStringLiteral("加密"), security_box_);
  user_edit_ = new QLineEdit(mail_page);
  user_edit_->setObjectName(QStringLiteral("邮件用户名"));
  mail_form->addRow(QStringLiteral("用户名"), user_edit_);
  password_edit_ = new QLineEdit(mail_page);
  password_edit_->setObjectName(QStringLiteral("邮件密码"));
  password_edit_->setEchoMode(QLineEdit::Password);
  mail_form->addRow(QStringLiteral("密码"), password_edit_);
  from_edit_ = new QLineEdit(mail_page);
  from_edit_->setObjectName(QStringLiteral("发件人"));
  mail_form->addRow(QStringLiteral("发件人"), from_edit_);
  to_edit_ = new QLineEdit(mail_page);
  to_edit_->setObjectName(QStringLiteral("收件人"));
  to_edit_->setPlaceholderText(QStringLiteral("多个地址用逗号分隔"));
  mail_form->addRow(QStringLiteral("收件人"), to_edit_);
  kind_pages_->addWidget(mail_page);
  form->addRow(kind_pages_);

  auto* filter_group = new QGroupBox(QStringLiteral("筛选（不符合的宝贝不发送）"), form_);
  auto* filter_form = new QFormLayout(filter_group);
  shop_list_ = new QListWidget(filter_group);
  shop_list_->setObjectName(QStringLiteral("筛选店铺"));
  shop_list_->setMinimumHeight(60);
  shop_list_->setToolTip(QStringLiteral("不勾选任何店铺：全部店铺"));
  for (const ShopChoice& shop : shops_) {
    // A shop shows its name, or its id when the name is empty; the id sits in UserRole, where
    // ShowChannel and StoreForm read it back.
    auto* item = new QListWidgetItem(Q(shop.name.empty() ? shop.id : shop.name), shop_list_);
    item->setData(Qt::UserRole, Q(shop.id));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  filter_form->addRow(QStringLiteral("店铺"), shop_list_);
  auto* price_row = new QHBoxLayout;
  min_price_edit_ = new QLineEdit(filter_group);
  min_price_edit_->setObjectName(QStringLiteral("最低价"));
  max_price_edit_ = new QLineEdit(filter_group);
  max_price_edit_->setObjectName(QStringLiteral("最高价"));
  price_row->addWidget(min_price_edit_);
  price_row->addWidget(new QLabel(QStringLiteral("至"), filter_group));
  price_row->addWidget(max_price_edit_);
  filter_form->addRow(QStringLiteral("价格"), price_row);
  keyword_edit_ = new QLineEdit(filter_group);
  keyword_edit_->setObjectName(QStringLiteral("标题关键词"));
  keyword_edit_->setPlaceholderText(QStringLiteral("标题含任一关键词即发送；留空为全部"));
  filter_form->addRow(QStringLiteral("关键词"), keyword_edit_);
  form->addRow(filter_group);

  auto* test_row = new QHBoxLayout;
  test_button_ = new QPushButton(QStringLiteral("发送测试消息"), form_);
  test_button_->setObjectName(QStringLiteral("发送测试消息"));
  test_result_ = new QLabel(form_);
  test_result_->setObjectName(QStringLiteral("测试结果"));
  test_result_->setWordWrap(true);
  test_row->addWidget(test_button_);
  test_row->addWidget(test_result_, 1);
  form->addRow(test_row);
  columns->addWidget(form_, 1);

  auto* digest_row = new QHBoxLayout;
  digest_box_ = new QCheckBox(QStringLiteral("每日汇总：每天"), this);
  digest_box_->setObjectName(QStringLiteral("每日汇总"));
  digest_hour_ = new QSpinBox(this);
  digest_hour_->setObjectName(QStringLiteral("汇总时间"));
  digest_hour_->setRange(0, 23);
  digest_hour_->setSuffix(QStringLiteral(" 点"));
  digest_row->addWidget(digest_box_);
  digest_row->addWidget(digest_hour_);
  digest_row->addWidget(new QLabel(QStringLiteral("发送当天所有店铺的上新汇总"), this));
  digest_row->addStretch(1);
  outer->addLayout(digest_row);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* save = buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole);
  save->setObjectName(QStringLiteral("保存通知设置"));
  buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
  outer->addWidget(buttons);

  connect(channel_list_, &QListWidget::currentRowChanged, this, [this](int row) {
    // When RemoveChannel takes an item out, current_ is already -1, so StoreForm writes nothing
    // into the channel that moved into that row.
    if (row == current_) return;
    StoreForm();
    ShowChannel(row);
  });
  connect(name_edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // Renaming updates the list entry at once; the config gets the new name only on StoreForm.
    if (QListWidgetItem* item = channel_list_->item(current_)) item->setText(text.trimmed());
  });
  connect(kind_box_, &QComboBox::currentIndexChanged, this, [this] { UpdateKindPage(); });
  connect(add_button_, &QPushButton::clicked, this, [this] { AddChannel(); });
  connect(remove_button_, &QPushButton::clicked, this, [this] { RemoveChannel(); });
  connect(test_button_, &QPushButton::clicked, this, [this] { SendTest(); });
  // Unchecking only disables the hour box; EditedConfig stores -1 in that case.
  connect(digest_box_, &QCheckBox::toggled, digest_hour_, &QSpinBox::setEnabled);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { SaveAndClose(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void NotifySettingsDialog::UpdateKindPage() {
  const bool mail = KindAt(kind_box_->currentIndex()).mail;
  // Mail kinds show page 1, all others the robot page 0.
  kind_pages_->setCurrentIndex(mail ? 1 : 0);
  // Only the shown page counts for the size, so the robot page leaves no gap of the mail page's
  // height below it.
  for (int i = 0; i < kind_pages_->count(); ++i) {
    const QSizePolicy::Policy policy =
        i == kind_pages_->currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored;
    kind_pages_->widget(i)->setSizePolicy(policy, policy);
  }
  // Makes the layout re-read the size hints after the policies changed.
  kind_pages_->updateGeometry();
}

void NotifySettingsDialog::ShowChannel(int row) {
  // Any row out of range, including -1, gives -1: the form is disabled and shows a default
  // ChannelConfig.
  current_ = row >= 0 && row < static_cast<int>(config_.channels.size()) ? row : -1;
  form_->setEnabled(current_ >= 0);
  remove_button_->setEnabled(current_ >= 0);
  test_result_->clear();
  if (channel_list_->currentRow() != current_) {
    // Blocked so that setting the row does not run the list's change handler while the form is
    // being refilled.
    const QSignalBlocker quiet(channel_list_);
    channel_list_->setCurrentRow(current_);
  }
  // A copy, so refilling the widgets cannot change config_ through their signals.
  const ChannelConfig c = current_ >= 0 ? config_.channels[current_] : ChannelConfig{};
  name_edit_->setText(Q(c.name));
  kind_box_->setCurrentIndex(IndexOfKind(c.kind));
  enabled_box_->setChecked(c.enabled);
  url_edit_->setText(Q(c.url));
  secret_edit_->setText(Q(c.secret));
  smtp_host_edit_->setText(Q(c.smtp_host));
  smtp_port_box_->setValue(c.smtp_port);
  security_box_->setCurrentIndex(IndexOfSecurity(c.security));
  user_edit_->setText(Q(c.username));
  password_edit_->setText(Q(c.password));
  from_edit_->setText(Q(c.mail_from));
  to_edit_->setText(Joined(c.mail_to));
  const std::set<std::string> chosen(c.filter.shop_ids.begin(), c.filter.shop_ids.end());
  for (int i = 0; i < shop_list_->count(); ++i) {
    QListWidgetItem* item = shop_list_->item(i);
    // Exactly the shops in the channel's filter are checked; every other shop is cleared.
    item->setCheckState(chosen.contains(S(item->data(Qt::UserRole).toString())) ? Qt::Checked
                                                                                : Qt::Unchecked);
  }
  min_price_edit_->setText(PriceText(c.filter.min_price));
  max_price_edit_->setText(PriceText(c.filter.max_price));
  keyword_edit_->setText(Joined(c.filter.keywords));
  // Called last so the shown page matches the kind just set, since kind_box_ signals only when its
  // index really changes.
  UpdateKindPage();
}

void NotifySettingsDialog::StoreForm() {
  // Nothing to store while no channel is shown.
  if (current_ < 0 || current_ >= static_cast<int>(config_.channels.size())) return;
  ChannelConfig& c = config_.channels[current_];
  c.name = S(name_edit_->text());
  c.kind = KindAt(kind_box_->currentIndex()).kind;
  c.enabled = enabled_box_->isChecked();
  c.url = S(url_edit_->text());
  c.secret = S(secret_edit_->text());
  c.smtp_host = S(smtp_host_edit_->text());
  c.smtp_port = smtp_port_box_->value();
  // max guards against -1 when the box has no current entry.
  c.security = kSecurities[std::max(0, security_box_->currentIndex())];
  c.username = S(user_edit_->text());
  c.password = password_edit_->text().toStdString();  // a password keeps its spaces
  c.mail_from = S(from_edit_->text());
  c.mail_to = Words(to_edit_->text());
  // Shops chosen earlier that are not in the list (no longer monitored) stay chosen.
  std::set<std::string> listed;
  // Checked shops come first in list order, then earlier choices that are not listed. For example,
  // filter {A, Z} with list A, B, where only B is checked, gives {B, Z}.
  std::vector<std::string> chosen;
  for (int i = 0; i < shop_list_->count(); ++i) {
    const QListWidgetItem* item = shop_list_->item(i);
    const std::string id = S(item->data(Qt::UserRole).toString());
    listed.insert(id);
    if (item->checkState() == Qt::Checked) chosen.push_back(id);
  }
  for (const std::string& id : c.filter.shop_ids) {
    if (!listed.contains(id)) chosen.push_back(id);
  }
  c.filter.shop_ids = std::move(chosen);
  c.filter.min_price = PriceOfBox(min_price_edit_);
  c.filter.max_price = PriceOfBox(max_price_edit_);
  c.filter.keywords = Words(keyword_edit_->text());
}

NotifyConfig NotifySettingsDialog::EditedConfig() {
  // Flushes the form first, so the result includes edits not yet stored; the digest hour is -1
  // when the digest is off.
  StoreForm();
  NotifyConfig config = config_;
  config.digest_hour = digest_box_->isChecked() ? digest_hour_->value() : -1;
  return config;
}

void NotifySettingsDialog::AddChannel() {
  StoreForm();
  std::set<std::string> names;
  for (const ChannelConfig& c : config_.channels) names.insert(c.name);
  ChannelConfig channel;
  // A new channel starts as kWeCom with an otherwise default ChannelConfig.
  channel.kind = ChannelKind::kWeCom;
  // Numbering starts at the channel count plus one and climbs past names already taken. For
  // example, with two channels, one named "通道3", the new one is "通道4".
  int n = static_cast<int>(config_.channels.size()) + 1;
  do {
    channel.name = "通道" + std::to_string(n++);
  } while (names.contains(channel.name));
  config_.channels.push_back(channel);
  // The list item must exist before ShowChannel selects its row.
  channel_list_->addItem(Q(channel.name));
  ShowChannel(static_cast<int>(config_.channels.size()) - 1);
  name_edit_->setFocus();
  name_edit_->selectAll();
}

void NotifySettingsDialog::RemoveChannel() {
  if (current_ < 0) return;
  const int row = current_;
  config_.channels.erase(config_.channels.begin() + row);
  // Cleared before takeItem, whose row-change signal would otherwise store the form into the
  // channel that shifted into this row.
  current_ = -1;
  delete channel_list_->takeItem(row);
  // Shows the channel that took the removed row's place, or the new last one. Example: removing
  // row 2 of 3 gives min(2, 1) = 1; removing the only channel gives -1.
  ShowChannel(std::min(row, static_cast<int>(config_.channels.size()) - 1));
}

void NotifySettingsDialog::SendTest() {
  // The test sends the form as it stands, so it is stored first.
  StoreForm();
  if (current_ < 0) return;
  // A copy, so later edits in the form do not change the job that is submitted.
  const ChannelConfig channel = config_.channels[current_];
  if (const std::string problem = ChannelProblem(channel); !problem.empty()) {
    // Reported through the same signal, synchronously; the button was never disabled.
    emit testFinished(false, Q("设置不完整：" + problem));
    return;
  }
  test_button_->setEnabled(false);
  test_result_->setText(QStringLiteral("正在发送…"));
  test_result_->setStyleSheet(QString());
  // Created once and reused for later tests; the destructor resets it before the dialog's widgets
  // go away.
  if (!tester_) {
    // Results come back on a sender thread; the queued signal carries them to this dialog.
    tester_ = std::make_unique<NotifyDispatcher>(
        nullptr, nullptr, SendOptions{},
        [this](NotifyJob::Kind, const ChannelConfig& sent, const ChannelResult& result) {
          const QString line = Q(ResultLine(sent, result));
          // With this as the context object, the lambda runs on the dialog's thread; ok and line
          // are captured by value, so the queued call does not use the callback's arguments.
          QMetaObject::invokeMethod(
              this, [this, ok = result.ok, line] { emit testFinished(ok, line); },
              Qt::QueuedConnection);
        });
  }
  tester_->Submit(TestJob(channel));
}

void NotifySettingsDialog::SaveAndClose() {
  const NotifyConfig config = EditedConfig();
  std::set<std::string> names;
  for (const ChannelConfig& c : config.channels) {
    // insert(...).second is false for a name already seen; an empty or repeated name keeps the
    // dialog open with the edits intact.
    if (c.name.empty() || !names.insert(c.name).second) {
      QMessageBox::warning(this, windowTitle(),
                           c.name.empty() ? QStringLiteral("通道名称不能为空")
                                          : QStringLiteral("通道名称重复：") + Q(c.name));
      return;
    }
  }
  std::string error;
  // With no save_ the dialog simply accepts; a failed save shows the error and keeps the dialog
  // open.
  if (save_ && !save_(config, &error)) {
    QMessageBox::warning(this, windowTitle(), QStringLiteral("无法保存：") + Q(error));
    return;
  }
  accept();
}

}  // namespace qinghe
