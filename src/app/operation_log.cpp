#include "app/operation_log.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

namespace qinghe {

void SetUpOperationLog(QPlainTextEdit* box) {
  box->setReadOnly(true);
  box->setUndoRedoEnabled(false);
  box->setMaximumBlockCount(kMaxLogLines);
  box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Long runs without spaces (ids, addresses) wrap too, so the narrow box never scrolls sideways.
  box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void AppendLogLine(QPlainTextEdit* box, std::string_view line) {
  // The box ends lines with LF; a CR LF pair of the log line would otherwise count twice.
  QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

  // Caret to the end, scroll it into view, insert there (the selection is empty).
  QTextCursor cursor = box->textCursor();
  cursor.movePosition(QTextCursor::End);
  box->setTextCursor(cursor);
  box->ensureCursorVisible();
  cursor.insertText(text);
  box->setTextCursor(cursor);
  box->ensureCursorVisible();
}

}  // namespace qinghe
