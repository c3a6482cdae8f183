/*
 * Loads list pictures on a background thread and hands them back as pictureReady signals. Request
 * appends addresses to a mutex-guarded queue and wakes Run, which takes up to 64 addresses per
 * round. Each address is tried first from the disk cache, under a SHA-256 file name, and then
 * checked for an http or https address. The remaining addresses are downloaded together through
 * the fetch function, and each picture that decodes is written to the cache. Results go out
 * through Deliver in groups of at most 32, and Stop ends the queue wait so Run returns.
 */
#include "app/lists/picture_loader.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>
#include <system_error>

#include "app/lists/list_picture.h"
#include "web/picture_get.h"

namespace qinghe {
namespace {

// Addresses taken from the queue per round; results go to the UI thread in groups this size.
constexpr std::size_t kBatchSize = 64;
constexpr std::size_t kDeliverGroup = 32;

// The address to download, or empty when it must not be fetched.
std::string FetchableUrl(const QString& address) {
  QString url = address.trimmed();
  if (url.startsWith(QStringLiteral("//"))) url.prepend(QStringLiteral("http:"));
  if (!url.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) &&
      !url.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive)) {
    return {};
  }
  return url.toStdString();
}

std::string ReadFile(const std::filesystem::path& path) {
  QFile file(QString::fromStdString(path.string()));
  // A missing or unreadable file gives empty bytes, which Run treats as a cache miss.
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes) {
  // QSaveFile writes to a temporary file, and commit replaces the target, so a reader never sees a
  // half-written picture; a failed open writes nothing.
  QSaveFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  file.commit();
}

}  // namespace

PictureBatchFetch DefaultPictureFetch() {
  return [](const std::vector<std::string>& urls,
            const std::function<void(std::size_t, std::string &&)>& on_done,
            const std::stop_token& stop) {
    PictureGetOptions options;
    options.stop = stop;
    PictureGetMany(urls, on_done, options);
  };
}

PictureLoader::PictureLoader(std::filesystem::path cache_folder, PictureBatchFetch fetch,
                             QObject* parent)
    : QObject(parent), cache_folder_(std::move(cache_folder)), fetch_(std::move(fetch)) {
  if (!cache_folder_.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(cache_folder_, ec);
    // A folder that cannot be created disables the cache: CacheFileOf then returns an empty path,
    // and nothing is read or written.
    if (ec) cache_folder_.clear();
  }
  // The thread starts last, once cache_folder_ and fetch_ are set, because Run reads both.
  work_.Start([this](const std::stop_token& stop) { Run(stop); });
}

PictureLoader::~PictureLoader() {
  Stop();
}

void PictureLoader::Stop() {
  // The queue's wait ends on the stop request.
  work_.Stop();
}

std::filesystem::path PictureLoader::CacheFileOf(const QString& address) const {
  if (cache_folder_.empty()) return {};
  // A hash names the file: the address comes from the marketplace and never becomes a path.
  const QByteArray hash =
      QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex();
  // The file name is the 64 hex characters of the hash.
  return cache_folder_ / hash.toStdString();
}

void PictureLoader::Request(const QStringList& addresses) {
  if (addresses.isEmpty()) return;
  {
    std::lock_guard lock(mutex_);
    for (const QString& a : addresses) queue_.push_back(a);
  }
  // Notifying after the lock is released lets the woken Run take the mutex at once.
  wake_.notify_all();
}

void PictureLoader::Deliver(const std::stop_token& stop,
                            std::vector<std::pair<QString, QImage>> results) {
  if (results.empty()) return;
  // The results are moved into the task given to work_.Deliver, and the signals are emitted from
  // inside that task.
  work_.Deliver(stop, [this, results = std::move(results)] {
    for (const auto& [address, picture] : results) emit pictureReady(address, picture);
  });
}

void PictureLoader::Run(const std::stop_token& stop) {
  while (!stop.stop_requested()) {
    std::vector<QString> batch;
    {
      std::unique_lock lock(mutex_);
      // A false return means a stop was requested before anything was queued, and the thread ends.
      if (!wake_.wait(lock, stop, [this] { return !queue_.empty(); })) return;
      // With 150 addresses queued, the rounds take 64, 64 and 22.
      while (!queue_.empty() && batch.size() < kBatchSize) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
    }

    std::vector<std::pair<QString, QImage>> ready;
    std::vector<std::string> urls;
    std::vector<QString> url_addresses;
    for (const QString& address : batch) {
      if (stop.stop_requested()) return;
      const std::filesystem::path cached = CacheFileOf(address);
      if (!cached.empty()) {
        const std::string bytes = ReadFile(cached);
        if (!bytes.empty()) {
          QImage picture = MakeListPicture(bytes);
          // A cached file that does not decode falls through and is downloaded again.
          if (!picture.isNull()) {
            ready.emplace_back(address, std::move(picture));
            if (ready.size() >= kDeliverGroup) Deliver(stop, std::exchange(ready, {}));
            continue;
          }
        }
      }
      std::string url = FetchableUrl(address);
      if (url.empty()) {
        ready.emplace_back(address, QImage());
        continue;
      }
      // urls and url_addresses stay parallel, so the index passed to on_done maps back to its
      // address.
      urls.push_back(std::move(url));
      url_addresses.push_back(address);
    }
    // Cache hits and unfetchable addresses are delivered before the downloads start.
    Deliver(stop, std::exchange(ready, {}));

    if (urls.empty() || stop.stop_requested()) continue;
    fetch_(
        urls,
        [&](std::size_t index, std::string&& bytes) {
          // An index outside this round's list is ignored.
          if (index >= url_addresses.size()) return;
          const QString& address = url_addresses[index];
          QImage picture = MakeListPicture(bytes);
          // Only decoded pictures are cached; a failed download (empty bytes) is still delivered,
          // as a null picture.
          if (!picture.isNull()) {
            const std::filesystem::path cached = CacheFileOf(address);
            if (!cached.empty()) WriteFileAtomically(cached, bytes);
          }
          ready.emplace_back(address, std::move(picture));
          if (ready.size() >= kDeliverGroup) Deliver(stop, std::exchange(ready, {}));
        },
        stop);
    // Sends the last group, the one smaller than 32.
    Deliver(stop, std::exchange(ready, {}));
  }
}

}  // namespace qinghe
