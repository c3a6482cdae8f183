#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ports/worker_events.h"

namespace qinghe {

// Windows colour values (0x00BBGGRR) the worker buttons show.
inline constexpr std::uint32_t kColourTeal = 0x808000;    // RGB(0,128,128), 8421376
inline constexpr std::uint32_t kColourOrange = 0x0080FF;  // RGB(255,128,0), 33023
inline constexpr std::uint32_t kColourRed = 0x0000FF;     // RGB(255,0,0), 255

// Captions of the two worker buttons; a worker runs exactly while its button shows the running
// caption.
inline constexpr std::string_view kAddShopIdleCaption = "添加店铺监控";     // teal
inline constexpr std::string_view kAddShopRunningCaption = "停止添加店铺";  // red
inline constexpr std::string_view kUpdateIdleCaption = "更新数据";          // orange
inline constexpr std::string_view kUpdateRunningCaption = "停止获取";       // red

// How a worker's button shows its state (RunState): the caption and colour of 加载按钮 and
// 加载按钮1. The other workers have no caption of their own (加载按钮2 is only disabled while the
// shop list refreshes).
struct ButtonLook {
  std::string_view caption;
  std::uint32_t colour = 0;
};
constexpr std::optional<ButtonLook> ButtonLookOf(WorkerKind kind, bool running) {
  switch (kind) {
    case WorkerKind::kAddShop:
      return running ? ButtonLook{kAddShopRunningCaption, kColourRed}
                     : ButtonLook{kAddShopIdleCaption, kColourTeal};
    case WorkerKind::kUpdate:
      return running ? ButtonLook{kUpdateRunningCaption, kColourRed}
                     : ButtonLook{kUpdateIdleCaption, kColourOrange};
    case WorkerKind::kShopListRefresh:
    case WorkerKind::kAnalysis:
      break;
  }
  return std::nullopt;
}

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
