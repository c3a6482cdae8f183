// The process of the login tests: one QApplication on the offscreen platform (the shared entry,
// support/gui/gui_test_main.cpp) in a home folder of its own. WebEngine runs without its sandbox
// (the tests may run as root) and without GPU or background traffic.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "login_test_env.h"
#include "support/gui/gui_test_process.h"

namespace qinghe::testing {

std::vector<std::filesystem::path> FilesContaining(const std::filesystem::path& folder,
                                                   std::string_view secret) {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(
           folder, std::filesystem::directory_options::skip_permission_denied, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.find(secret) != std::string::npos) found.push_back(it->path());
  }
  return found;
}

}  // namespace qinghe::testing

// In sanitizer builds: Chromium inside Qt WebEngine frees some of its own objects through a sized
// delete of a smaller base type, which AddressSanitizer reports as a type mismatch on every page
// teardown. That check is turned off for this program; every other check stays on, and options
// given in ASAN_OPTIONS are read after these.
extern "C" const char* __asan_default_options() {
  return "new_delete_type_mismatch=0";
}

namespace {

// The descriptor stderr had before the tests captured it.
int saved_stderr = -1;

// Gives the program a home of its own and the WebEngine settings, then sends stderr to the
// captured file; before the QApplication exists, since Qt and WebEngine read these as they start.
void PrepareLoginTestProcess() {
  char pattern[] = "/tmp/qinghe-login-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  const std::filesystem::path home = pattern;
  for (const char* sub : {"data", "config", "cache", "runtime"}) {
    std::filesystem::create_directories(home / sub);
  }
  ::chmod((home / "runtime").c_str(), 0700);
  setenv(qinghe::testing::kTestHomeVariable, home.c_str(), 1);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
  setenv("TMPDIR", home.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (::geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu --disable-background-networking",
         1);

  // Everything written to stderr from here on goes to a file the tests read. Test results are
  // reported on stdout.
  saved_stderr = ::dup(2);
  const int captured = ::open(qinghe::testing::CapturedStderrFile().c_str(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (captured >= 0) {
    ::dup2(captured, 2);
    ::close(captured);
  }
}

void CleanUpLoginTestProcess() {
  if (saved_stderr >= 0) {
    ::dup2(saved_stderr, 2);
    ::close(saved_stderr);
  }
  std::error_code ignored;
  std::filesystem::remove_all(qinghe::testing::TestHome(), ignored);
}

// Closing the last window quits, as in the program: Qt's default, which these tests were written
// against.
const bool registered = qinghe::testing::SetGuiTestProcess(
    {PrepareLoginTestProcess, CleanUpLoginTestProcess, /*quit_on_last_window_closed=*/true});

}  // namespace
