#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "answer.h"

namespace qinghe::sim {

// The logos and thumbnails: a few built-in JPEGs and PNGs generated at start. Any address
// under /pic/ is a picture; its name picks one of them deterministically.
class PictureStore {
 public:
  PictureStore();

  // "/pic/....jpg" and every "..._50x50.jpg" thumbnail: a 50x50 JPEG; "/pic/....png": a 50x50
  // PNG; anything else under /pic/ is 404.
  Answer Serve(std::string_view path, bool not_image) const;

 private:
  std::vector<std::string> pngs_;
};

// A 50x50 RGB PNG: a solid colour with a lighter diagonal band.
std::string MakePng(unsigned char r, unsigned char g, unsigned char b);

}  // namespace qinghe::sim
