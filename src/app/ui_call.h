#pragma once

#include <functional>
#include <stop_token>

class QObject;

namespace qinghe {

// Runs `work` on the thread of `context` (the UI thread) and waits until it has run.
//
// - Called on the context's own thread, `work` runs directly.
// - Called from a worker, `work` is queued to the UI thread and the worker waits for it. The wait
//   ends early when `stop` is requested while the call is still queued: the call is then dropped
//   on both sides (the UI thread skips it when it comes to it), so a worker never hangs on a UI
//   thread that is busy shutting down or that waits for the worker to end.
// - Once `stop` was requested nothing runs.
//
// Returns true when `work` ran. `context` must outlive every call made with it.
bool CallOnUiThread(QObject* context, const std::stop_token& stop, std::function<void()> work);

}  // namespace qinghe
