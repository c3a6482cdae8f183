#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "notify/channel_json.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;

namespace qinghe {

class NotifyDispatcher;
struct ChannelResult;

// The "通知设置" dialog: the alert channels (add, edit, remove), each channel's filter, a
// "发送测试消息" button that sends a test message to the channel as currently filled in, and the
// hour of the daily digest. The dialog edits a copy; "保存" hands it to `save`.
class NotifySettingsDialog : public QDialog {
  Q_OBJECT

 public:
  struct ShopChoice {
    std::string id;
    std::string name;
  };
  // Stores the edited set-up; false with a reason when it could not be stored.
  using SaveFunction = std::function<bool(const NotifyConfig& config, std::string* error)>;

  NotifySettingsDialog(NotifyConfig config, std::vector<ShopChoice> shops, SaveFunction save,
                       QWidget* parent = nullptr);
  ~NotifySettingsDialog() override;

  // The set-up as edited so far (the open channel's form included).
  NotifyConfig EditedConfig();

  // Controls, for tests (each also has the object name given).
  QListWidget* ChannelList() const { return channel_list_; }    // 通知通道列表
  QPushButton* AddButton() const { return add_button_; }        // 添加通道
  QPushButton* RemoveButton() const { return remove_button_; }  // 删除通道
  QLineEdit* NameEdit() const { return name_edit_; }            // 通道名称
  QComboBox* KindBox() const { return kind_box_; }              // 通道类型
  QLineEdit* UrlEdit() const { return url_edit_; }              // 机器人地址
  QLineEdit* SecretEdit() const { return secret_edit_; }        // 签名密钥
  QLineEdit* KeywordEdit() const { return keyword_edit_; }      // 标题关键词
  QPushButton* TestButton() const { return test_button_; }      // 发送测试消息
  QLabel* TestResult() const { return test_result_; }           // 测试结果
  QCheckBox* DigestBox() const { return digest_box_; }          // 每日汇总
  QSpinBox* DigestHour() const { return digest_hour_; }         // 汇总时间

 signals:
  // A test message ended; `ok` tells how, `line` is the log line (without secrets).
  void testFinished(bool ok, const QString& line);

 private:
  void BuildForm();
  void ShowChannel(int row);
  void StoreForm();  // the form into config_.channels[current_]
  void AddChannel();
  void RemoveChannel();
  void SendTest();
  void SaveAndClose();
  void UpdateKindPage();

  NotifyConfig config_;
  std::vector<ShopChoice> shops_;
  SaveFunction save_;
  int current_ = -1;
  std::unique_ptr<NotifyDispatcher> tester_;

  QListWidget* channel_list_ = nullptr;
  QPushButton* add_button_ = nullptr;
  QPushButton* remove_button_ = nullptr;
  QWidget* form_ = nullptr;
  QLineEdit* name_edit_ = nullptr;
  QComboBox* kind_box_ = nullptr;
  QCheckBox* enabled_box_ = nullptr;
  QStackedWidget* kind_pages_ = nullptr;
  QLineEdit* url_edit_ = nullptr;
  QLineEdit* secret_edit_ = nullptr;
  QLineEdit* smtp_host_edit_ = nullptr;
  QSpinBox* smtp_port_box_ = nullptr;
  QComboBox* security_box_ = nullptr;
  QLineEdit* user_edit_ = nullptr;
  QLineEdit* password_edit_ = nullptr;
  QLineEdit* from_edit_ = nullptr;
  QLineEdit* to_edit_ = nullptr;
  QListWidget* shop_list_ = nullptr;
  QLineEdit* min_price_edit_ = nullptr;
  QLineEdit* max_price_edit_ = nullptr;
  QLineEdit* keyword_edit_ = nullptr;
  QPushButton* test_button_ = nullptr;
  QLabel* test_result_ = nullptr;
  QCheckBox* digest_box_ = nullptr;
  QSpinBox* digest_hour_ = nullptr;
};

}  // namespace qinghe
