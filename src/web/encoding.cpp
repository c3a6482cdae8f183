#include "web/encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

namespace qinghe {
namespace {

// glibc's CP936 is the Windows code page 936 table (GBK with 0x80 = U+20AC). Everything is first
// decoded into UTF-32LE, substituting U+FFFD for bad input, and then encoded into the target,
// substituting "?" for characters it cannot hold; two steps keep the two kinds of failure apart.
constexpr const char* kGbkName = "CP936";
constexpr const char* kUtf8Name = "UTF-8";
constexpr const char* kUtf16Name = "UTF-16LE";
constexpr const char* kUtf32Name = "UTF-32LE";
constexpr char32_t kReplacement = 0xFFFD;

class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

void AppendUtf32(std::string& out, char32_t c) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((c >> shift) & 0xFF));
}

// Runs one iconv conversion over `in`. On a byte sequence the converter rejects, `on_bad` is
// called with the output so far (to append a substitute) and returns how many input bytes to
// skip. An incomplete sequence at the end is substituted the same way and ends the input.
template <typename OnBad>
std::string Run(const Iconv& cd, std::string_view in, OnBad on_bad) {
  std::string out;
  out.reserve(in.size() * 2 + 16);
  char buffer[4096];
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  while (src_left > 0) {
    char* dst = buffer;
    std::size_t dst_left = sizeof buffer;
    const std::size_t rc = iconv(cd.get(), &src, &src_left, &dst, &dst_left);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    if (rc != static_cast<std::size_t>(-1)) continue;
    const int error = errno;
    if (error == E2BIG) continue;
    // EILSEQ: a bad sequence, skip what `on_bad` says. EINVAL (an incomplete sequence at the
    // end) and anything else: substitute once and stop.
    const std::size_t skip = on_bad(out);
    const std::size_t step =
        error == EILSEQ ? std::min(std::max<std::size_t>(skip, 1), src_left) : src_left;
    src += step;
    src_left -= step;
    iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  }
  // Flush any shift state (stateful targets).
  char* dst = buffer;
  std::size_t dst_left = sizeof buffer;
  iconv(cd.get(), nullptr, nullptr, &dst, &dst_left);
  out.append(buffer, static_cast<std::size_t>(dst - buffer));
  return out;
}

// Bytes in `from` to UTF-32LE; false when iconv does not know `from`.
bool Decode(std::string_view bytes, const char* from, std::string& utf32) {
  const Iconv cd(kUtf32Name, from);
  if (!cd.ok()) return false;
  // A bad sequence costs one input unit: one byte for byte encodings, one code unit for the
  // UTF-16/32 forms.
  std::size_t unit = 1;
  if (std::strncmp(from, "UTF-16", 6) == 0) unit = 2;
  if (std::strncmp(from, "UTF-32", 6) == 0) unit = 4;
  utf32 = Run(cd, bytes, [unit](std::string& out) {
    AppendUtf32(out, kReplacement);
    return unit;
  });
  return true;
}

// UTF-32LE to `to`; characters the target cannot hold become "?", or U+FFFD for the UTF forms.
bool Encode(std::string_view utf32, const char* to, std::string& out) {
  const Iconv cd(to, kUtf32Name);
  if (!cd.ok()) return false;
  std::string substitute = "?";
  if (std::strncmp(to, "UTF-", 4) == 0) {
    std::string replacement;
    AppendUtf32(replacement, kReplacement);
    substitute = Run(cd, replacement, [](std::string&) { return std::size_t{4}; });
  }
  out = Run(cd, utf32, [&substitute](std::string& text) {
    text += substitute;
    return std::size_t{4};
  });
  return true;
}

std::string Convert(std::string_view bytes, const char* from, const char* to) {
  std::string utf32;
  std::string out;
  if (!Decode(bytes, from, utf32) || !Encode(utf32, to, out)) return {};
  return out;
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
  std::string utf32;
  std::string out;
  if (!Decode(text, name.c_str(), utf32) || !Encode(utf32, kUtf16Name, out)) return {};
  out.append(2, '\0');
  return out;
}

std::string Utf16ToText(std::string_view utf16le, int code_page) {
  const std::string name = CodePageName(code_page);
  if (name.empty()) return {};
  return Convert(Utf16UpToTerminator(utf16le), kUtf16Name, name.c_str());
}

std::string GbkToUtf16(std::string_view gbk, bool drop_terminator) {
  if (gbk.empty()) return {};
  std::string out = TextToUtf16(gbk, kCodePageGbk);
  if (drop_terminator) out.resize(out.size() - 2);
  return out;
}

std::string Utf16ToGbk(std::string_view utf16le) {
  std::string out = Utf16ToText(utf16le, kCodePageGbk);
  if (const std::size_t zero = out.find('\0'); zero != std::string::npos) out.resize(zero);
  return out;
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
  std::string utf32;
  std::string out;
  if (!Decode(bytes, name.c_str(), utf32)) return Convert(bytes, kGbkName, kUtf8Name);
  Encode(utf32, kUtf8Name, out);
  return out;
}

}  // namespace qinghe
