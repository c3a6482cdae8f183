/*
 * Draws the built-in storefront picture and turns downloaded picture bytes into the same 50-pixel
 * square, both returned as premultiplied ARGB images on a transparent background.
 */
#include "app/lists/list_picture.h"

#include <QPainter>
#include <QPainterPath>

namespace qinghe {

QImage DefaultShopPicture() {
  QImage image(kListPictureSize, kListPictureSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);

  // Rounded tile in the program's teal.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 128, 128));
  // A 48-pixel tile inset by one pixel, so its antialiased edges stay inside the image.
  p.drawRoundedRect(QRectF(1, 1, 48, 48), 8, 8);

  // Striped awning.
  const QColor awningLight(255, 255, 255);
  const QColor awningDark(255, 128, 0);
  for (int i = 0; i < 5; ++i) {
    p.setBrush(i % 2 == 0 ? awningDark : awningLight);
    // Five stripes, each 6.8 wide, run from x 8 to 42, starting orange.
    p.drawRect(QRectF(8 + i * 6.8, 11, 6.8, 8));
  }
  // Scalloped edge under the awning.
  for (int i = 0; i < 5; ++i) {
    p.setBrush(i % 2 == 0 ? awningDark : awningLight);
    p.drawEllipse(QRectF(8 + i * 6.8, 15.5, 6.8, 6));
  }

  // Shop front with a door and a window.
  p.setBrush(QColor(240, 248, 248));
  p.drawRect(QRectF(10, 22, 30, 19));
  p.setBrush(QColor(0, 96, 96));
  p.drawRect(QRectF(14, 27, 8, 14));
  p.setBrush(QColor(170, 220, 220));
  p.drawRect(QRectF(26, 27, 10, 8));
  p.end();
  return image;
}

QImage MakeListPicture(std::string_view bytes) {
  // Empty bytes and bytes that cannot be decoded both give a null image.
  if (bytes.empty()) return {};
  QImage decoded;
  if (!decoded.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                            static_cast<int>(bytes.size())) ||
      decoded.isNull()) {
    return {};
  }

  // The top-left colour becomes transparent before scaling, so smoothing keeps the edge clean.
  QImage argb = decoded.convertToFormat(QImage::Format_ARGB32);
  const QRgb key = argb.pixel(0, 0);
  // An already transparent corner needs no keying and is skipped.
  if (qAlpha(key) != 0) {
    for (int y = 0; y < argb.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
      for (int x = 0; x < argb.width(); ++x) {
        // Only exact matches of the key colour, alpha included, are cleared.
        if (line[x] == key) line[x] = qRgba(0, 0, 0, 0);
      }
    }
  }

  // A 200×100 picture becomes 50×25 and is drawn at (0, 12), centred by integer halving.
  const QImage scaled = argb.scaled(kListPictureSize, kListPictureSize, Qt::KeepAspectRatio,
                                    Qt::SmoothTransformation);
  QImage out(kListPictureSize, kListPictureSize, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.drawImage((kListPictureSize - scaled.width()) / 2, (kListPictureSize - scaled.height()) / 2,
              scaled);
  p.end();
  return out;
}

}  // namespace qinghe
