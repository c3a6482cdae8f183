#pragma once

#include <QImage>
#include <string_view>

namespace qinghe {

// Side of the square pictures the two lists show (logos and thumbnails).
inline constexpr int kListPictureSize = 50;

// The built-in shop picture shown until a logo or thumbnail arrives, and for one that cannot be
// fetched or decoded: a 50×50 storefront drawn here.
QImage DefaultShopPicture();

// Decodes picture bytes (JPEG, PNG, GIF, ...) into a 50×50 list picture: scaled to fit with its
// aspect kept and centred, the colour of its top-left pixel made transparent (as an image list
// masks its pictures). A null image when the bytes are empty or are not a picture.
// Safe on any thread.
QImage MakeListPicture(std::string_view bytes);

}  // namespace qinghe
