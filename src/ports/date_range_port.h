#pragma once

#include <string>

namespace qinghe {

// The two date boxes of the analysis tab (近期数据日期框1 start, 近期数据日期框2 end).
struct DateRange {
  std::string start;  // "yyyy-MM-dd HH:mm:ss", local time
  std::string end;    // "yyyy-MM-dd HH:mm:ss", local time
};

// Thread safety and the stop rule are those of ShopListPort (a stopped worker reads empty texts).
class DateRangePort {
 public:
  virtual ~DateRangePort() = default;

  virtual DateRange ReadDateRange() = 0;
};

}  // namespace qinghe
