#pragma once

#include <string_view>

namespace qinghe {

// Log lines of an update worker on a shared store (qinghe-cli worker).
inline constexpr std::string_view kWorkerClaimedLog = "领取待更新店铺：";  // + count
inline constexpr std::string_view kWorkerNothingDueLog = "暂无待更新店铺";
inline constexpr std::string_view kWorkerLeaseLostLog = "店铺租约已被其他进程接管：";  // + id
inline constexpr std::string_view kWorkerShopFailedLog = "店铺更新失败，稍后重试：";   // + id
inline constexpr std::string_view kWorkerStoreFailedLog = "共享数据库不可用";
inline constexpr std::string_view kWorkerPausedLog = "账号需要登录或验证，已交还店铺并暂停";
inline constexpr std::string_view kWorkerPausedKeepingLeasesLog = "账号需要登录或验证，已暂停";
inline constexpr std::string_view kWorkerReleasedLog = "已交还全部店铺租约";
inline constexpr std::string_view kWorkerReleaseFailedLog =
    "共享数据库未确认交还店铺租约，租约到期后其他进程可接手";
// Timed checks outside their active hours wait; said once per wait. + "HH:MM-HH:MM"
inline constexpr std::string_view kOutsideActiveHoursLog = "不在运行时段，等待到运行时段再更新：";

}  // namespace qinghe
