/*
 * Holds the program's User-Agent in one process-wide string behind a mutex, starting as
 * kDesktopUserAgent, so readers on any thread never see a settings change half-written.
 */
#include "web/browser_identity.h"

#include <mutex>

#include "base/text_helpers.h"

namespace qinghe {
namespace {

std::mutex& IdentityMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& IdentityText() {
  static std::string text{kDesktopUserAgent};
  return text;
}

}  // namespace

std::string BrowserUserAgent() {
  const std::scoped_lock lock(IdentityMutex());
  return IdentityText();
}

void SetBrowserUserAgent(std::string_view user_agent) {
  // Trimmed before the lock is taken, so the lock covers only the swap; a blank text such as "  "
  // trims to empty and restores the default.
  std::string trimmed = TrimText(user_agent);
  const std::scoped_lock lock(IdentityMutex());
  IdentityText() = trimmed.empty() ? std::string(kDesktopUserAgent) : std::move(trimmed);
}

}  // namespace qinghe
