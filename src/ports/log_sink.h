#pragma once

#include <string_view>

namespace qinghe {

// The operation log. Every routine that reports an outcome writes one message here; the sink
// stamps it with the current local time and adds the line ending (the window appends
// "time message\r\n\r\n" to its log box, the command line writes one line to stderr).
//
// Thread safety: called from worker threads; an implementation keeps each line whole and lines
// in call order. After the calling worker's stop was requested an implementation may drop the
// line; callers do not depend on it being written.
class LogSink {
 public:
  virtual ~LogSink() = default;

  // `message` is UTF-8 and already holds its subject (item id, "[shop name]") in front.
  virtual void WriteLog(std::string_view message) = 0;
};

}  // namespace qinghe
