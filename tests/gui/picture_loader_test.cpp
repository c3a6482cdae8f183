// The picture loader: fetched pictures are cached on disk, non-pictures and foreign schemes are
// not, and a cached picture needs no download.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <stop_token>

#include "app/lists/picture_loader.h"
#include "support/gui/gui_test_util.h"

namespace qinghe {
namespace {

std::string JpegBytes() {
  QImage image(120, 120, QImage::Format_RGB32);
  image.fill(QColor(10, 200, 30));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return bytes.toStdString();
}

// A fetch that answers from a table and records what it was asked for.
struct FakeFetch {
  std::map<std::string, std::string> answers;
  std::mutex mutex;
  std::vector<std::string> asked;

  PictureBatchFetch Fetch() {
    return [this](const std::vector<std::string>& urls,
                  const std::function<void(std::size_t, std::string &&)>& on_done,
                  const std::stop_token&) {
      for (std::size_t i = 0; i < urls.size(); ++i) {
        std::string bytes;
        {
          std::lock_guard lock(mutex);
          asked.push_back(urls[i]);
          auto it = answers.find(urls[i]);
          if (it != answers.end()) bytes = it->second;
        }
        on_done(i, std::move(bytes));
      }
    };
  }
};

std::map<QString, QImage> Collect(PictureLoader& loader, const QStringList& addresses) {
  std::map<QString, QImage> got;
  QObject::connect(&loader, &PictureLoader::pictureReady,
                   [&](const QString& a, const QImage& p) { got[a] = p; });
  loader.Request(addresses);
  EXPECT_TRUE(
      test::SpinUntil([&] { return got.size() == static_cast<std::size_t>(addresses.size()); }));
  return got;
}

TEST(PictureLoaderTest, CachesPicturesButNotOtherAnswers) {
  QTemporaryDir dir;
  const std::filesystem::path cache = std::filesystem::path(dir.path().toStdString()) / "pictures";
  FakeFetch fake;
  fake.answers["http://host/logo.jpg"] = JpegBytes();
  fake.answers["http://host/page.html"] = "<html>not a picture</html>";
  fake.answers["http://proto/relative.jpg"] = JpegBytes();

  const QStringList addresses = {
      QStringLiteral("http://host/logo.jpg"), QStringLiteral("http://host/page.html"),
      QStringLiteral("//proto/relative.jpg"), QStringLiteral("file:///etc/passwd"),
      QStringLiteral("http://host/missing.jpg")};
  {
    PictureLoader loader(cache, fake.Fetch());
    auto got = Collect(loader, addresses);
    EXPECT_EQ(got[addresses[0]].size(), QSize(50, 50));
    EXPECT_TRUE(got[addresses[1]].isNull());
    EXPECT_EQ(got[addresses[2]].size(), QSize(50, 50));  // "//host" is fetched over http
    EXPECT_TRUE(got[addresses[3]].isNull());
    EXPECT_TRUE(got[addresses[4]].isNull());
    EXPECT_TRUE(std::filesystem::exists(loader.CacheFileOf(addresses[0])));
    EXPECT_FALSE(std::filesystem::exists(loader.CacheFileOf(addresses[1])));
  }
  // Other schemes are never handed to the download.
  for (const std::string& url : fake.asked) {
    EXPECT_TRUE(url.rfind("http://", 0) == 0) << url;
  }

  // A second run takes the cached picture without a download.
  FakeFetch offline;
  PictureLoader loader(cache, offline.Fetch());
  auto got = Collect(loader, {addresses[0]});
  EXPECT_EQ(got[addresses[0]].size(), QSize(50, 50));
  EXPECT_TRUE(offline.asked.empty());
  // Cache files are named by a hash: nothing of the address reaches the path.
  EXPECT_EQ(loader.CacheFileOf(QStringLiteral("http://x/../../etc")).parent_path(), cache);
}

// A fetch that, like a download that takes long, holds its first batch until the loader is
// stopped, and counts what it was asked for.
struct HoldingFetch {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::vector<std::string> asked;
  int calls = 0;
  bool saw_stop = false;

  PictureBatchFetch Fetch() {
    return [this](const std::vector<std::string>& urls,
                  const std::function<void(std::size_t, std::string &&)>&,
                  const std::stop_token& stop) {
      std::unique_lock lock(mutex);
      ++calls;
      asked.insert(asked.end(), urls.begin(), urls.end());
      saw_stop = wake.wait_for(lock, stop, std::chrono::seconds(30),
                               [&] { return stop.stop_requested(); });
    };
  }
  int Calls() {
    std::lock_guard lock(mutex);
    return calls;
  }
};

TEST(PictureLoaderTest, StopEndsAPendingQueue) {
  HoldingFetch fetch;
  PictureLoader loader({}, fetch.Fetch());
  int pictures = 0;
  QObject::connect(&loader, &PictureLoader::pictureReady, [&] { ++pictures; });
  QStringList many;
  for (int i = 0; i < 1000; ++i) many << QStringLiteral("http://h/%1.jpg").arg(i);
  loader.Request(many);
  ASSERT_TRUE(test::SpinUntil([&] { return fetch.Calls() == 1; }));

  // Stop tells the running download to end and returns once the thread has ended.
  loader.Stop();
  std::size_t asked_at_stop = 0;
  {
    std::lock_guard lock(fetch.mutex);
    EXPECT_TRUE(fetch.saw_stop);
    asked_at_stop = fetch.asked.size();
  }
  // The addresses still queued are dropped: only the batch in hand was ever asked for.
  EXPECT_GT(asked_at_stop, 0u);
  EXPECT_LT(asked_at_stop, 1000u);

  // Nothing more is fetched or delivered, not even for addresses asked after the stop, and a
  // second Stop is harmless.
  loader.Request({QStringLiteral("http://h/after-stop.jpg")});
  loader.Stop();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(fetch.Calls(), 1);
  EXPECT_EQ(pictures, 0);
  std::lock_guard lock(fetch.mutex);
  EXPECT_EQ(fetch.asked.size(), asked_at_stop);
}

}  // namespace
}  // namespace qinghe
