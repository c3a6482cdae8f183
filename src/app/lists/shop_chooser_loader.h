#pragma once

#include <QObject>

#include "app/background_work.h"

namespace qinghe {

class Store;
class MainWindow;

// Fills 组合框1 (the shop chooser of the analysis tab) from dpjk_dp. The shops are read off the
// UI thread, since on a database server the read is a network round trip; the chooser keeps
// what it shows until they arrive, and keeps it too when the table cannot be read. A newer
// reload supersedes one still reading. Owned by the window.
class ShopChooserLoader : public QObject {
  Q_OBJECT

 public:
  ShopChooserLoader(MainWindow& window, Store& db);

  // Reads the shops and fills the chooser when they arrive.
  void Reload();

 signals:
  // A reload has ended: the chooser was filled, or left as it was when the shops could not be
  // read.
  void loaded();

 private:
  MainWindow& window_;
  Store& db_;
  BackgroundWork reads_{this};
};

}  // namespace qinghe
