#pragma once

#include <string_view>

namespace qinghe {

// Texts of the alerts that the user sees, written once.
inline constexpr std::string_view kAlertHeldByOtherText = "：另一个进程正在发送这批提醒，本次跳过";
inline constexpr std::string_view kNoDigestItemsText = "没有新宝贝";

}  // namespace qinghe
