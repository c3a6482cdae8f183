#pragma once

#include <QDialog>
#include <chrono>
#include <optional>

#include "workflows/check_schedule.h"

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace qinghe {

// "定时设置": the interval of timed updates (10 minutes to 24 hours) and, when "只在以下时段运行"
// is checked, the hours in which they run.
class CheckScheduleDialog : public QDialog {
  Q_OBJECT

 public:
  CheckScheduleDialog(std::chrono::minutes interval, const std::optional<ActiveHours>& hours,
                      QWidget* parent = nullptr);

  std::chrono::minutes Interval() const;
  std::optional<ActiveHours> Hours() const;

  // Sets the controls as a user would (tests).
  void Choose(std::chrono::minutes interval, const std::optional<ActiveHours>& hours);

 private:
  QComboBox* interval_ = nullptr;
  QCheckBox* limit_hours_ = nullptr;
  QSpinBox* from_hour_ = nullptr;
  QSpinBox* to_hour_ = nullptr;
};

}  // namespace qinghe
