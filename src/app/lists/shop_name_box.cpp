#include "app/lists/shop_name_box.h"

namespace qinghe {

ShopNameBox::ShopNameBox(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTabChangesFocus(true);
}

void ShopNameBox::focusInEvent(QFocusEvent* event) {
  resize(width(), kExpandedHeight);
  raise();  // over the top of the shop list
  QPlainTextEdit::focusInEvent(event);
}

void ShopNameBox::focusOutEvent(QFocusEvent* event) {
  resize(width(), kCollapsedHeight);
  QPlainTextEdit::focusOutEvent(event);
}

void ShopNameBox::mouseDoubleClickEvent(QMouseEvent* event) {
  // The double click also gives the box the focus (its first click did), so it ends expanded
  // and empty.
  setFocus(Qt::MouseFocusReason);
  clear();
  event->accept();
}

}  // namespace qinghe
