// The monitoring tab as the program builds it, with every control of every extension installed:
// no visible control covers another (a covered one cannot be clicked) and each lies wholly inside
// its parent and the window. The walk finds controls by itself, so a control added later is
// checked without changing this test.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/program.h"
#include "support/gui/gui_test_util.h"

namespace qinghe {
namespace {

std::string NameOf(const QWidget* w) {
  const QString name =
      w->objectName().isEmpty() ? QString::fromUtf8(w->metaObject()->className()) : w->objectName();
  return name.toStdString();
}

// The controls on `container`: its visible children, and the children of those that only hold
// others (a plain widget or a group box). The inner parts of a control (a list's scroll bars, a
// combo box's line edit) belong to that control and are not walked.
void CollectControls(const QWidget* container, std::vector<const QWidget*>& out) {
  for (const QObject* child : container->children()) {
    const auto* w = qobject_cast<const QWidget*>(child);
    if (w == nullptr || w->isWindow() || !w->isVisible()) continue;
    out.push_back(w);
    const QMetaObject* kind = w->metaObject();
    if (kind == &QWidget::staticMetaObject || kind == &QGroupBox::staticMetaObject) {
      CollectControls(w, out);
    }
  }
}

TEST(MonitorTabLayoutTest, NoVisibleControlCoversAnotherAndEachLiesInsideTheWindow) {
  QTemporaryDir dir;
  ProgramContext context;
  ProgramOptions options;
  options.direct_connection = true;
  options.data_dir = dir.path();
  QString error;
  ASSERT_TRUE(PrepareProgram(context, options, &error)) << error.toStdString();
  OnMainWindowCreated(context);
  MainWindow& window = *context.window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The extensions read their stored choices once the event loop runs.
  QTest::qWait(50);

  QWidget* page = window.Tabs()->widget(0);
  std::vector<const QWidget*> controls;
  CollectControls(page, controls);
  // The walk reaches the rows' controls, not only the page's own.
  for (const char* name : {"加载按钮2", "操作记录编辑框", "定时自动更新", "节省请求",
                           "通知设置按钮", "数据存储按钮"}) {
    EXPECT_TRUE(std::any_of(controls.begin(), controls.end(), [&](const QWidget* w) {
      return NameOf(w) == name;
    })) << name;
  }

  const auto in_window = [&](const QWidget* w) {
    return QRect(w->mapTo(&window, QPoint(0, 0)), w->size());
  };
  for (const QWidget* w : controls) {
    SCOPED_TRACE(NameOf(w));
    EXPECT_FALSE(w->size().isEmpty());
    EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry()))
        << "cut off by its parent: " << w->x() << "," << w->y() << " " << w->width() << "x"
        << w->height();
    EXPECT_TRUE(window.rect().contains(in_window(w)));
  }
  for (std::size_t i = 0; i < controls.size(); ++i) {
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      const QWidget* a = controls[i];
      const QWidget* b = controls[j];
      if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
      EXPECT_FALSE(in_window(a).intersects(in_window(b)))
          << NameOf(a) << " and " << NameOf(b) << " overlap";
    }
  }
  ProgramExit(context);
}

}  // namespace
}  // namespace qinghe
