// The picture loader: fetched pictures are cached on disk, non-pictures and foreign schemes are
// not, and a cached picture needs no download.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <map>
#include <mutex>

#include "app/lists/picture_loader.h"
#include "gui_test_util.h"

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

TEST(PictureLoaderTest, StopEndsAPendingQueue) {
  FakeFetch fake;
  PictureLoader loader({}, fake.Fetch());
  QStringList many;
  for (int i = 0; i < 1000; ++i) many << QStringLiteral("http://h/%1.jpg").arg(i);
  loader.Request(many);
  loader.Stop();  // returns once the thread has ended
  const auto asked = [&] {
    std::lock_guard lock(fake.mutex);
    return fake.asked.size();
  };
  const std::size_t asked_at_stop = asked();
  EXPECT_LE(asked_at_stop, 1000u);
  // The thread is gone: nothing more is fetched, however long we look, and a second Stop is
  // harmless.
  QTest::qWait(100);
  EXPECT_EQ(asked(), asked_at_stop);
  loader.Stop();
  EXPECT_EQ(asked(), asked_at_stop);
}

}  // namespace
}  // namespace qinghe
