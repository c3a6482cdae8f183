/*
 * Produces the picture answers. At construction six PNGs are generated by MakePng, which builds
 * raw scanlines, deflates them with zlib and frames them in IHDR, IDAT and IEND chunks, each with
 * a CRC. Serve hashes the requested path with FNV-1a to pick either a built-in JPEG or one of
 * those PNGs, so a given path always gets the same picture. Each picture answer allows zero-byte
 * padding after its last byte.
 */
#include "pictures.h"

#include <zlib.h>

#include <array>
#include <cstdint>

#include "jpeg_data.h"

namespace qinghe::sim {
namespace {

constexpr int kSide = 50;

// Writes big-endian, the byte order PNG uses for chunk lengths, dimensions and CRCs.
void PutU32(std::string& out, uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

void PutChunk(std::string& out, const char* type, const std::string& payload) {
  PutU32(out, static_cast<uint32_t>(payload.size()));
  std::string typed(type, 4);
  typed += payload;
  out += typed;
  // The CRC covers the type and the payload but not the length field, which is why typed is
  // assembled before hashing.
  const uLong crc =
      crc32(0L, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
  PutU32(out, static_cast<uint32_t>(crc));
}

// Stable across runs and platforms (std::hash is not).
uint32_t Fnv1a(std::string_view text) {
  uint32_t h = 2166136261u;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}

Answer Picture(std::string body, const char* type) {
  Answer a;
  a.content_type = type;
  a.body = std::move(body);
  a.pad_at = a.body.size();  // padding after the picture's last byte
  a.pad_char = '\0';
  return a;
}

}  // namespace

std::string MakePng(unsigned char r, unsigned char g, unsigned char b) {
  std::string raw;
  raw.reserve(static_cast<size_t>(kSide) * (kSide * 3 + 1));
  for (int y = 0; y < kSide; ++y) {
    raw += '\0';  // filter type "None"
    for (int x = 0; x < kSide; ++x) {
      // A pixel is in the band when (x + y) mod 17 is 0 to 3, which gives diagonal stripes four
      // pixels wide. Band channels move halfway to 255, so a channel of 0x40 (64) becomes 159.
      const bool band = (x + y) % 17 < 4;
      raw += static_cast<char>(band ? (r + 255) / 2 : r);
      raw += static_cast<char>(band ? (g + 255) / 2 : g);
      raw += static_cast<char>(band ? (b + 255) / 2 : b);
    }
  }
  // compressBound gives a size that is always large enough. compress2 writes the real size back
  // into packed_size, which the resize then uses; 9 is the highest compression level.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
            reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 9);
  packed.resize(packed_size);

  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  PutU32(header, kSide);
  PutU32(header, kSide);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", std::string());
  return png;
}

PictureStore::PictureStore() {
  constexpr std::array<std::array<unsigned char, 3>, 6> kColours = {{{0xe0, 0x6c, 0x3c},
                                                                     {0x3c, 0x8d, 0xe0},
                                                                     {0x5a, 0xb0, 0x5a},
                                                                     {0xb0, 0x5a, 0xb0},
                                                                     {0xd4, 0xb0, 0x2c},
                                                                     {0x40, 0x40, 0x40}}};
  for (const auto& c : kColours) pngs_.push_back(MakePng(c[0], c[1], c[2]));
}

Answer PictureStore::Serve(std::string_view path, bool not_image) const {
  const bool thumbnail = path.ends_with("_50x50.jpg");
  const bool jpeg = thumbnail || path.ends_with(".jpg") || path.ends_with(".jpeg");
  const bool png = !jpeg && path.ends_with(".png");
  if (!jpeg && !png) {
    Answer a;
    a.status = 404;
    a.content_type = "text/html;charset=utf-8";
    a.body = "<html><body>404 Not Found</body></html>";
    return a;
  }
  // not_image keeps the image content type but sends an HTML body in place of picture bytes.
  if (not_image) {
    return Picture(
        "<html><body>\xe5\x9b\xbe\xe7\x89\x87\xe4\xb8\x8d\xe5\xad\x98\xe5\x9c\xa8</body></html>",
        jpeg ? "image/jpeg" : "image/png");
  }
  // The thumbnail of a picture looks like the picture itself.
  std::string_view base = path;
  // 10 is the length of "_50x50.jpg", so "/pic/a.jpg_50x50.jpg" hashes the same as "/pic/a.jpg".
  if (thumbnail) base.remove_suffix(10);
  const uint32_t h = Fnv1a(base);
  if (jpeg) {
    // EmbeddedJpeg takes the index modulo its count, so the full hash can be passed as it is.
    const auto bytes = EmbeddedJpeg(h);
    return Picture(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                   "image/jpeg");
  }
  return Picture(pngs_[h % pngs_.size()], "image/png");
}

}  // namespace qinghe::sim
