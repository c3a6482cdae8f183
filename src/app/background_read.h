#pragma once

#include <QObject>
#include <stop_token>
#include <utility>

#include "app/background_work.h"

namespace qinghe {

// Holds the BackgroundWork of one ReadInBackground; goes when the read has been handed over, or
// with its owner (waiting for the read).
class BackgroundReadHolder : public QObject {
 public:
  using QObject::QObject;
  BackgroundWork work{this};
};

// Runs `read()` once off the UI thread and hands its result to `deliver(result)` on the thread
// of `owner`, unless `owner` is gone by then; destroying `owner` waits for a read still
// running. For a read of the store made by an object that has no BackgroundWork of its own:
// on a database server every read is a network round trip the window must not wait for.
template <typename ReadFn, typename DeliverFn>
void ReadInBackground(QObject* owner, ReadFn read, DeliverFn deliver) {
  auto* holder = new BackgroundReadHolder(owner);
  holder->work.Start([read = std::move(read)](const std::stop_token&) { return read(); },
                     [holder, deliver = std::move(deliver)](auto result) {
                       deliver(std::move(result));
                       holder->deleteLater();
                     });
}

}  // namespace qinghe
