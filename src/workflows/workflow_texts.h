#pragma once

#include <string_view>

namespace qinghe {

// Captions of the two worker buttons; a worker runs exactly while its button shows the running
// caption. Colours are in ports/button_port.h.
inline constexpr std::string_view kAddShopIdleCaption = "添加店铺监控";     // teal
inline constexpr std::string_view kAddShopRunningCaption = "停止添加店铺";  // red
inline constexpr std::string_view kUpdateIdleCaption = "更新数据";          // orange
inline constexpr std::string_view kUpdateRunningCaption = "停止获取";       // red

// Message boxes and questions of the workflows.
inline constexpr std::string_view kEnterShopNamesMessage = "请输入店铺名称  一行一个可以批量添加";
inline constexpr std::string_view kStopUpdateForAddQuestion =
    "正在执行更新数据线程 如果添加店铺需要关闭 是否关闭更新数据";
inline constexpr std::string_view kStopAddShopQuestion =
    "正在执行添加店铺 刷新的话 需要关闭添加店铺监控 是否继续";
inline constexpr std::string_view kStopUpdateQuestion =
    "正在执行更新数据线程 如果删除选中数据需要关闭更新 是否关闭据";
inline constexpr std::string_view kUpdateAbortedMessage = "获取数据异常终止";
// The boxes of the marketplace outcomes (MarketNotice): a call refused for the login, and a
// shop's refresh time not stored because the shop table is not open.
inline constexpr std::string_view kLoginRequiredMessage = "请登陆淘宝账号";
inline constexpr std::string_view kShopStampNoTableMessage = "12131";

// Log lines of the workflows.
inline constexpr std::string_view kShopListRefreshedLog = "刷新监控店铺数据完毕";
inline constexpr std::string_view kStartShopFetchLog = "开始获取店铺：";  // + name + "数据"
inline constexpr std::string_view kNoUpdateNeededLog = "无需更新";        // id + this

// Texts of the lists.
inline constexpr std::string_view kUnknownArea = "未知";
inline constexpr std::string_view kAutoUpdateOn = "是";
inline constexpr std::string_view kAutoUpdateOff = "否";
inline constexpr std::string_view kThumbnailSuffix = "_50x50.jpg";
// The price text an item gone from the marketplace shows in the analysis list.
inline constexpr std::string_view kGoneItemCaption = "已下架";
// A table of the store that could not be read to its end (a damaged file); the file and the
// reason follow.
inline constexpr std::string_view kItemsUnreadableLog = "读取宝贝数据失败：";
inline constexpr std::string_view kShopsUnreadableLog = "读取店铺数据失败：";

}  // namespace qinghe
