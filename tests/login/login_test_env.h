#pragma once

// What the test main set up for the whole run: a home folder of its own (HOME and the XDG
// folders point into it, so every file WebEngine or the program writes lands there) and the file
// that receives everything written to stderr, by this process and by WebEngine's helpers.

#include <filesystem>
#include <string>
#include <string_view>

namespace qinghe::testing {

inline constexpr const char* kTestHomeVariable = "QINGHE_LOGIN_TEST_HOME";

inline std::filesystem::path TestHome() {
  const char* home = std::getenv(kTestHomeVariable);
  return home ? std::filesystem::path(home) : std::filesystem::path();
}

inline std::filesystem::path CapturedStderrFile() {
  return TestHome() / "stderr.log";
}

// The files under `folder` (recursively) whose bytes contain `secret`.
std::vector<std::filesystem::path> FilesContaining(const std::filesystem::path& folder,
                                                   std::string_view secret);

}  // namespace qinghe::testing
