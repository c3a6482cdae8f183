#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qinghe {

// Windows colour values (0x00BBGGRR) the buttons show.
inline constexpr std::uint32_t kColourTeal = 0x808000;    // RGB(0,128,128), 8421376
inline constexpr std::uint32_t kColourOrange = 0x0080FF;  // RGB(255,128,0), 33023
inline constexpr std::uint32_t kColourRed = 0x0000FF;     // RGB(255,0,0), 255

// A button whose caption tells whether its worker runs (加载按钮, 加载按钮1) or which is disabled
// while its work runs (加载按钮2).
// Thread safety and the stop rule are those of ShopListPort (a stopped worker reads "").
class ButtonPort {
 public:
  virtual ~ButtonPort() = default;

  virtual std::string Caption() = 0;
  virtual void SetCaption(std::string_view caption) = 0;
  // Sets the normal, hot and focused background colours at once to `colorref` (0x00BBGGRR).
  virtual void SetColour(std::uint32_t colorref) = 0;
  virtual void SetEnabled(bool enabled) = 0;
};

}  // namespace qinghe
