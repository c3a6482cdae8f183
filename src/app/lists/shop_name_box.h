#pragma once

#include <QPlainTextEdit>

namespace qinghe {

// 店铺名称编辑框: the shop names to add, one per line. It grows to 185 px while it has the focus
// (drawn above the shop list it then covers), shrinks back to 25 px when it loses it, and a double
// click empties it. Place and width never change.
class ShopNameBox : public QPlainTextEdit {
  Q_OBJECT

 public:
  static constexpr int kCollapsedHeight = 25;
  static constexpr int kExpandedHeight = 185;

  explicit ShopNameBox(QWidget* parent = nullptr);

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

}  // namespace qinghe
