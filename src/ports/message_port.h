#pragma once

#include <string_view>

namespace qinghe {

// Message boxes. Every box has the caption kMessageCaption. A call blocks the calling thread
// until the user has answered (the window runs the box on the UI thread and waits for it).
enum class MessageKind {
  kOk,             // text and an OK button
  kOkExclamation,  // text, an exclamation icon and an OK button
  kYesNo,          // a question with Yes and No buttons
};

enum class MessageAnswer {
  kOk,
  kYes,
  kNo,
};

inline constexpr std::string_view kMessageCaption = "信息：";

class MessagePort {
 public:
  virtual ~MessagePort() = default;

  // Shows `text` (UTF-8) and returns the answer: kOk for the two OK kinds, kYes or kNo for
  // kYesNo. After the calling worker's stop was requested an implementation returns at once
  // without showing anything: kOk for OK boxes and kNo for questions, so a stopped worker never
  // goes on because of a default "yes".
  virtual MessageAnswer ShowMessage(std::string_view text, MessageKind kind) = 0;
};

}  // namespace qinghe
