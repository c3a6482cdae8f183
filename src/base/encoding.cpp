#include "base/encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

namespace qinghe {
namespace {

// glibc's CP936 is the Windows code page 936 table (GBK with 0x80 = U+20AC). A conversion first
// decodes into UTF-32LE, substituting U+FFFD for bad input, and then encodes that into the
// target, substituting "?" for characters it cannot hold; two steps keep the two kinds of failure
// apart. The steps run piece by piece, so a large body never exists as UTF-32 all at once.
constexpr const char* kGbkName = "CP936";
constexpr const char* kUtf8Name = "UTF-8";
constexpr const char* kUtf16Name = "UTF-16LE";
constexpr const char* kUtf32Name = "UTF-32LE";
constexpr std::string_view kReplacementUtf32("\xFD\xFF\0\0", 4);  // U+FFFD
constexpr std::size_t kPieceSize = 16384;

class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  // iconv_open reports failure as (iconv_t)-1.
  bool ok() const {
    return cd_ != reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
  }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Runs iconv over `in`, handing every converted piece to `sink`. On a sequence the converter
// rejects, `on_bad` is called (to emit a substitute) and returns how many input bytes to skip;
// an incomplete sequence at the end is substituted the same way and ends the input.
template <typename Sink, typename OnBad>
void Run(const Iconv& cd, std::string_view in, Sink&& sink, OnBad&& on_bad) {
  char buffer[kPieceSize];
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  while (src_left > 0) {
    char* dst = buffer;
    std::size_t dst_left = sizeof buffer;
    const std::size_t rc = iconv(cd.get(), &src, &src_left, &dst, &dst_left);
    const int error = errno;
    sink(std::string_view(buffer, static_cast<std::size_t>(dst - buffer)));
    if (rc != static_cast<std::size_t>(-1) || error == E2BIG) continue;
    const std::size_t skip = on_bad();
    const std::size_t step =
        error == EILSEQ ? std::min(std::max<std::size_t>(skip, 1), src_left) : src_left;
    src += step;
    src_left -= step;
    iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  }
}

// UTF-32LE pieces into the target encoding.
class Encoder {
 public:
  explicit Encoder(const char* to) : cd_(to, kUtf32Name) {
    // The UTF forms hold every character; for them the substitute is U+FFFD itself (needed
    // only for code points that are no characters).
    if (ok() && std::strncmp(to, "UTF-", 4) == 0) {
      substitute_.clear();
      Run(
          cd_, kReplacementUtf32, [this](std::string_view piece) { substitute_ += piece; },
          [] { return std::size_t{4}; });
    }
  }
  bool ok() const { return cd_.ok(); }

  void Feed(std::string_view utf32) {
    Run(
        cd_, utf32, [this](std::string_view piece) { out_ += piece; },
        [this] {
          out_ += substitute_;
          return std::size_t{4};
        });
  }

  std::string Finish() {
    // Return a stateful target to its initial shift state.
    char buffer[64];
    char* dst = buffer;
    std::size_t dst_left = sizeof buffer;
    iconv(cd_.get(), nullptr, nullptr, &dst, &dst_left);
    out_.append(buffer, static_cast<std::size_t>(dst - buffer));
    return std::move(out_);
  }

 private:
  Iconv cd_;
  std::string substitute_ = "?";
  std::string out_;
};

// `bytes` in encoding `from` converted to `to`; empty when iconv knows either name not.
std::optional<std::string> TryConvert(std::string_view bytes, const char* from, const char* to) {
  const Iconv decoder(kUtf32Name, from);
  Encoder encoder(to);
  if (!decoder.ok() || !encoder.ok()) return std::nullopt;
  // A bad sequence costs one input unit: one byte for byte encodings, one code unit for the
  // UTF-16/32 forms.
  std::size_t unit = 1;
  if (std::strncmp(from, "UTF-16", 6) == 0) unit = 2;
  if (std::strncmp(from, "UTF-32", 6) == 0) unit = 4;
  Run(
      decoder, bytes, [&encoder](std::string_view piece) { encoder.Feed(piece); },
      [&encoder, unit] {
        encoder.Feed(kReplacementUtf32);
        return unit;
      });
  return encoder.Finish();
}

std::string Convert(std::string_view bytes, const char* from, const char* to) {
  return TryConvert(bytes, from, to).value_or(std::string());
}

// The UTF-16LE data up to its first zero code unit; a trailing odd byte is dropped.
std::string_view Utf16UpToTerminator(std::string_view utf16le) {
  std::size_t units = utf16le.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    if (utf16le[2 * i] == '\0' && utf16le[2 * i + 1] == '\0') {
      units = i;
      break;
    }
  }
  return utf16le.substr(0, units * 2);
}

// iconv's name for a Windows code page number; empty for 0 and numbers we do not map.
std::string CodePageName(int code_page) {
  switch (code_page) {
    case kCodePageProgram:
    case kCodePageUtf8:
      return kUtf8Name;
    case kCodePageGbk:
      return kGbkName;
    case 54936:
      return "GB18030";
    case 950:
      return "CP950";
    case 1200:
      return kUtf16Name;
    case 1201:
      return "UTF-16BE";
    case 20127:
      return "ASCII";
    case 28591:
      return "ISO-8859-1";
    default:
      return code_page > 0 ? "CP" + std::to_string(code_page) : std::string();
  }
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return out;
}

// A charset name taken from a page goes to iconv only when it looks like a name: letters,
// digits and "-_.:" — never iconv's "//" suffixes.
bool PlausibleCharsetName(std::string_view name) {
  if (name.empty() || name.size() > 40) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
           c == ':';
  });
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
  return Convert(gbk, kGbkName, kUtf8Name);
}

std::string Utf8ToGbk(std::string_view utf8) {
  return Convert(utf8, kUtf8Name, kGbkName);
}

std::string TextToUtf16(std::string_view text, int code_page) {
  const std::string name = CodePageName(code_page);
  if (name.empty()) return {};
  auto out = TryConvert(text, name.c_str(), kUtf16Name);
  if (!out) return {};
  out->append(2, '\0');
  return std::move(*out);
}

std::string Utf16ToText(std::string_view utf16le, int code_page) {
  const std::string name = CodePageName(code_page);
  if (name.empty()) return {};
  return Convert(Utf16UpToTerminator(utf16le), kUtf16Name, name.c_str());
}

std::string GbkToUtf16(std::string_view gbk, bool drop_terminator) {
  if (gbk.empty()) return {};
  std::string out = TextToUtf16(gbk, kCodePageGbk);
  if (drop_terminator && out.size() >= 2) out.resize(out.size() - 2);
  return out;
}

std::string Utf16ToGbk(std::string_view utf16le) {
  std::string out = Utf16ToText(utf16le, kCodePageGbk);
  if (const std::size_t zero = out.find('\0'); zero != std::string::npos) out.resize(zero);
  return out;
}

std::string ValidUtf8(std::string_view text) {
  return Convert(text, kUtf8Name, kUtf8Name);
}

std::string DecodeToUtf8(std::string_view bytes, std::string_view charset_name) {
  const std::string name = AsciiLower(charset_name);
  if (name == "utf-8" || name == "utf8") {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (bytes.starts_with(kBom)) bytes.remove_prefix(kBom.size());
    return Convert(bytes, kUtf8Name, kUtf8Name);
  }
  if (name == "gbk" || name == "gb2312" || name == "x-gbk" || name == "cp936" ||
      name == "windows-936" || !PlausibleCharsetName(name)) {
    return Convert(bytes, kGbkName, kUtf8Name);
  }
  if (auto out = TryConvert(bytes, name.c_str(), kUtf8Name)) return std::move(*out);
  return Convert(bytes, kGbkName, kUtf8Name);
}

}  // namespace qinghe
