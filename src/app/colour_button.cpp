/*
 * Converts a Windows colour value to a QColor, and paints a ColourButton in that colour with one
 * style sheet that gives the normal, hover and focus states the same background.
 */
#include "app/colour_button.h"

namespace qinghe {

// The lowest byte is red, the next is green and the third is blue, and the top byte is dropped.
// For example, 0x0000FF80 gives red 0x80, green 0xFF and blue 0.
QColor ColourFromColorRef(std::uint32_t colorref) {
  return QColor(static_cast<int>(colorref & 0xFF), static_cast<int>((colorref >> 8) & 0xFF),
                static_cast<int>((colorref >> 16) & 0xFF));
}

ColourButton::ColourButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent) {}

void ColourButton::SetColour(std::uint32_t colorref) {
  // Kept before the style is applied, so Colour() reports exactly the value passed in rather than
  // one read back from the QColor.
  colour_ = colorref;
  const QString name = ColourFromColorRef(colorref).name();
  // One colour for every state: normal, hover (hot) and focus look the same.
  setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; border: 1px "
                               "solid %1; border-radius: 3px; }"
                               "QPushButton:hover, QPushButton:focus { background-color: %1; }"
                               "QPushButton:pressed { padding-top: 1px; }"
                               "QPushButton:disabled { color: #dddddd; }")
                    .arg(name));
}

}  // namespace qinghe
