#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "app/background_work.h"

namespace qinghe {

// Downloads many pictures at once: calls on_done(index, bytes) as each download ends (empty bytes
// for a failure) and returns when all have ended or `stop` was requested.
using PictureBatchFetch = std::function<void(
    const std::vector<std::string>& urls,
    const std::function<void(std::size_t, std::string&&)>& on_done, const std::stop_token& stop)>;

// The plain picture GET of the web layer, many transfers at a time.
PictureBatchFetch DefaultPictureFetch();

// Fetches the logos and thumbnails of the two lists in the background and caches them on disk by
// address, so a list appears at once with the default picture and each picture replaces it as it
// arrives; a list shown again later takes its pictures from the cache.
//
// Only pictures that decode are cached; an answer that is not a picture is reported as a null
// image and the row keeps the default picture. Addresses written "//host/path" are fetched over
// http; other schemes than http and https are never fetched.
class PictureLoader : public QObject {
  Q_OBJECT

 public:
  // `cache_folder` is created when missing; an empty path disables the disk cache.
  PictureLoader(std::filesystem::path cache_folder, PictureBatchFetch fetch,
                QObject* parent = nullptr);
  ~PictureLoader() override;

  // Stops the background thread (running downloads end within a second) and waits for it.
  void Stop();

  // The cache file of an address (empty path when there is no cache folder).
  std::filesystem::path CacheFileOf(const QString& address) const;

 public slots:
  // Queues the addresses; each answer comes back through pictureReady on the UI thread.
  void Request(const QStringList& addresses);

 signals:
  // 50×50 list picture for `address`; null when it could not be fetched or decoded.
  void pictureReady(const QString& address, const QImage& picture);

 private:
  void Run(const std::stop_token& stop);
  void Deliver(const std::stop_token& stop, std::vector<std::pair<QString, QImage>> results);

  std::filesystem::path cache_folder_;
  PictureBatchFetch fetch_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<QString> queue_;
  BackgroundWork work_{this};  // the download queue
};

}  // namespace qinghe
