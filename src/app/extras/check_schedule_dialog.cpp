/*
 * Builds a modal dialog for the timed-update interval and an optional daily window of whole hours.
 * The constructor creates a combo box of fixed interval choices, each item carrying its minutes as
 * data, and two hour spin boxes that are enabled only while the limit box is ticked. It then calls
 * Choose to show the values passed in. Interval reads the chosen item's minutes back. Hours
 * returns nothing while the box is unticked, and otherwise parses the two hours as a "from-to"
 * text.
 */
#include "app/extras/check_schedule_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <array>

namespace qinghe {

namespace {

// Minutes, in ascending order; Choose relies on that order to pick the first choice at or above a
// given interval.
constexpr std::array<int, 9> kIntervalChoices = {10, 15, 30, 60, 120, 180, 360, 720, 1440};

// Below an hour the caption counts minutes, otherwise whole hours by integer division; every
// choice from 60 up is a multiple of 60, so nothing is lost (120 shows as 2 hours).
QString IntervalCaption(int minutes) {
  return minutes < 60 ? QStringLiteral("%1 分钟").arg(minutes)
                      : QStringLiteral("%1 小时").arg(minutes / 60);
}

}  // namespace

CheckScheduleDialog::CheckScheduleDialog(std::chrono::minutes interval,
                                         const std::optional<ActiveHours>& hours, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("定时设置"));
  setWindowTitle(QStringLiteral("定时设置"));
  interval_ = new QComboBox(this);
  interval_->setObjectName(QStringLiteral("更新间隔"));
  // The item data holds the minutes, which Interval and Choose read back; the caption is only what
  // the user sees.
  for (const int minutes : kIntervalChoices) interval_->addItem(IntervalCaption(minutes), minutes);

  limit_hours_ = new QCheckBox(QStringLiteral("只在以下时段运行"), this);
  limit_hours_->setObjectName(QStringLiteral("只在以下时段运行"));
  from_hour_ = new QSpinBox(this);
  from_hour_->setObjectName(QStringLiteral("开始时间"));
  // The start hour runs 0 to 23 and the end hour 1 to 24, so a window can end at midnight (24:00).
  from_hour_->setRange(0, 23);
  from_hour_->setSuffix(QStringLiteral(":00"));
  to_hour_ = new QSpinBox(this);
  to_hour_->setObjectName(QStringLiteral("结束时间"));
  to_hour_->setRange(1, 24);
  to_hour_->setSuffix(QStringLiteral(":00"));
  // toggled fires only on a change of state, which is why Choose also sets the enabled state
  // itself.
  connect(limit_hours_, &QCheckBox::toggled, from_hour_, &QWidget::setEnabled);
  connect(limit_hours_, &QCheckBox::toggled, to_hour_, &QWidget::setEnabled);

  auto* hours_row = new QHBoxLayout();
  hours_row->addWidget(from_hour_);
  hours_row->addWidget(new QLabel(QStringLiteral("至"), this));
  hours_row->addWidget(to_hour_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("自动更新间隔"), interval_);
  form->addRow(limit_hours_);
  form->addRow(QStringLiteral("运行时段"), hours_row);
  form->addRow(buttons);
  // Runs last, once every control exists, so the controls start from the given schedule.
  Choose(interval, hours);
}

void CheckScheduleDialog::Choose(std::chrono::minutes interval,
                                 const std::optional<ActiveHours>& hours) {
  // The nearest choice at or above the interval (a value set elsewhere may lie between).
  int index = interval_->count() - 1;
  // Example: an interval of 45 stops at 60 (index 3); 2000 exceeds every choice, so the default,
  // the last index (1440), stays.
  for (int i = 0; i < interval_->count(); ++i) {
    if (interval_->itemData(i).toInt() >= interval.count()) {
      index = i;
      break;
    }
  }
  interval_->setCurrentIndex(index);
  // If the box already has this state (unticked at construction, no hours), no toggled signal
  // follows, so the next two lines set the spin boxes' state explicitly.
  limit_hours_->setChecked(hours.has_value());
  from_hour_->setEnabled(hours.has_value());
  to_hour_->setEnabled(hours.has_value());
  // Minutes truncate to whole hours, e.g. 510 gives 8; with no window the spin boxes show 8 to 23.
  from_hour_->setValue(hours ? hours->from_minute / 60 : 8);
  // An end minute of 0 is read as the end of the day and shown as 24; otherwise 1380 gives 23.
  to_hour_->setValue(hours ? (hours->to_minute == 0 ? 24 : hours->to_minute / 60) : 23);
}

std::chrono::minutes CheckScheduleDialog::Interval() const {
  // The current item's data, which is in minutes; with no current item toInt yields 0.
  return std::chrono::minutes(interval_->currentData().toInt());
}

std::optional<ActiveHours> CheckScheduleDialog::Hours() const {
  if (!limit_hours_->isChecked()) return std::nullopt;
  // The same reading as a typed "8-23", so an empty window (from = to) means no limit.
  return ParseActiveHours(std::to_string(from_hour_->value()) + "-" +
                          std::to_string(to_hour_->value()));
}

}  // namespace qinghe
