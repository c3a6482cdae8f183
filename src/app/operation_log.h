#pragma once

#include <string_view>

class QPlainTextEdit;

namespace qinghe {

// The log box keeps at most this many lines (each message takes two: its line and the empty
// line after it); the oldest lines go first.
inline constexpr int kMaxLogLines = 20000;

// Prepares 操作记录编辑框: read-only, capped at kMaxLogLines.
void SetUpOperationLog(QPlainTextEdit* box);

// Appends one log line ("T message\r\n\r\n", as LogLine builds it) at the end of the box and
// brings the end into view. UI thread only.
void AppendLogLine(QPlainTextEdit* box, std::string_view line);

}  // namespace qinghe
