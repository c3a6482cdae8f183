#pragma once

#include <QColor>
#include <QPushButton>
#include <cstdint>
#include <optional>

namespace qinghe {

// The colour of a Windows colour value (0x00BBGGRR).
QColor ColourFromColorRef(std::uint32_t colorref);

// A push button whose normal, hot (mouse over) and focused background colours are set together
// from one Windows colour value, as the worker buttons show their running state.
class ColourButton : public QPushButton {
  Q_OBJECT

 public:
  explicit ColourButton(const QString& caption, QWidget* parent = nullptr);

  void SetColour(std::uint32_t colorref);
  // The last colour set; nothing while the button keeps the default look.
  std::optional<std::uint32_t> Colour() const { return colour_; }

 private:
  std::optional<std::uint32_t> colour_;
};

}  // namespace qinghe
