#include "notice_pages.h"

#include "base/encoding.h"

namespace qinghe::sim {

NoticePages::NoticePages() {
  // A version that never equals the program's, so a default simulator does not close it.
  const std::string text = "<html><body>青禾店铺上新监控 bb=0.9///tzdz=///</body></html>";
  pages_ = {text, text};
}

void NoticePages::Set(int page, std::string text) {
  std::lock_guard lock(mutex_);
  pages_[page == 1 ? 1 : 0] = std::move(text);
}

Answer NoticePages::Serve(int page) const {
  Answer a;
  a.content_type = "text/html;charset=gbk";
  std::lock_guard lock(mutex_);
  a.body = Utf8ToGbk(pages_[page == 1 ? 1 : 0]);
  return a;
}

}  // namespace qinghe::sim
