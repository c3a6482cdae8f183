#pragma once

// The shop rows the shop search appends, recorded. (The events of the marketplace client go to
// the tests' EventRecorder, support/event_recorder.h.)

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ports/shop_row_sink.h"

namespace qinghe::testing {

class RecordingShopRows : public ShopRowSink {
 public:
  void AppendShopRow(const ShopListRow& row, std::string_view picture) override {
    std::lock_guard lock(mutex_);
    rows_.push_back({row, std::string(picture)});
  }
  std::vector<std::pair<ShopListRow, std::string>> Rows() const {
    std::lock_guard lock(mutex_);
    return rows_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<ShopListRow, std::string>> rows_;
};

}  // namespace qinghe::testing
