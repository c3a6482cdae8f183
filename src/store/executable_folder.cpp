// Where the running program's file lies, asked of each system in its own way. This is the one
// place with system calls of that kind: the rest of the store layer is portable C++.
#include "store/data_folder.h"

#if defined(_WIN32)
#include <windows.h>

#include <string>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>

#include <cstdint>
#include <string>
#endif

#include <system_error>

namespace qinghe {

namespace fs = std::filesystem;

#if defined(_WIN32)

fs::path ExecutableFolder() {
  std::wstring buffer(MAX_PATH, L'\0');
  // Long paths: grow the buffer until the whole name fits (the system caps it at 32767).
  while (buffer.size() <= 32768) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      return fs::path(buffer).parent_path();
    }
    buffer.resize(buffer.size() * 2);
  }
  return {};
}

#elif defined(__APPLE__)

fs::path ExecutableFolder() {
  std::uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);  // asks for the size needed
  std::string buffer(size, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return {};
  buffer.resize(buffer.find('\0'));
  std::error_code error;
  const fs::path resolved = fs::canonical(fs::path(buffer), error);
  return (error ? fs::path(buffer) : resolved).parent_path();
}

#else

fs::path ExecutableFolder() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return self.parent_path();
}

#endif

}  // namespace qinghe
