#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <functional>
#include <string>

namespace qinghe::test {

// Processes events until `done` holds or `timeout_ms` passed; returns `done()`.
inline bool SpinUntil(const std::function<bool()>& done, int timeout_ms = 10000) {
  return QTest::qWaitFor(done, timeout_ms);
}

template <typename T = QWidget>
T* Find(const QObject* root, const char* name) {
  return root->findChild<T*>(QString::fromUtf8(name));
}

inline QString Q(const char* utf8) {
  return QString::fromUtf8(utf8);
}

}  // namespace qinghe::test
