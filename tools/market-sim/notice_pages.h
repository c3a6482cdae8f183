#pragma once

#include <array>
#include <mutex>
#include <string>

#include "answer.h"

namespace qinghe::sim {

// The maker's two notice pages (/ruanjian/sxjk.html and /ruanjian/sxjk1.html). Their text is
// set at start by flags and can be changed at run time through the control endpoint.
class NoticePages {
 public:
  NoticePages();
  // page 0 is sxjk.html, page 1 sxjk1.html; the text is UTF-8 and served as GBK.
  void Set(int page, std::string text);
  Answer Serve(int page) const;

 private:
  mutable std::mutex mutex_;
  std::array<std::string, 2> pages_;
};

}  // namespace qinghe::sim
