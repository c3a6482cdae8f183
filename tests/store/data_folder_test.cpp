#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "store/data_folder.h"
#include "store_fixture.h"

namespace qinghe {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// A folder nobody may create files in, not even the super-user the tests may run as.
fs::path UnwritableFolder(const TempFolder& scratch) {
  fs::path folder = scratch.Path() / "readonly";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  if (!IsWritableFolder(folder)) return folder;
  return "/sys";  // a read-only file system even for root
}

class DataFolderTest : public ::testing::Test {
 protected:
  TempFolder scratch_;
  fs::path exe_ = scratch_.Path() / "bin";
  fs::path home_ = scratch_.Path() / "home";
  void SetUp() override {
    fs::create_directories(exe_);
    fs::create_directories(home_);
  }
};

TEST_F(DataFolderTest, ExplicitFolderWinsAndIsCreated) {
  const fs::path chosen = scratch_.Path() / "given" / "deeper";
  EXPECT_EQ(ChooseDataFolder({chosen, exe_, "", home_.string()}), chosen);
  EXPECT_TRUE(fs::is_directory(chosen));
  // A folder that cannot be made is an error, not a silent fallback elsewhere.
  EXPECT_EQ(ChooseDataFolder({UnwritableFolder(scratch_) / "x", exe_, "", home_.string()}),
            std::nullopt);
}

TEST_F(DataFolderTest, BesideTheExecutableWhenWritable) {
  EXPECT_EQ(ChooseDataFolder({{}, exe_, (scratch_.Path() / "xdg").string(), home_.string()}), exe_);
  EXPECT_TRUE(fs::is_empty(exe_)) << "the write probe leaves nothing behind";
}

TEST_F(DataFolderTest, PerUserFolderWhenTheExecutableFolderIsReadOnly) {
  const fs::path readOnly = UnwritableFolder(scratch_);
  const fs::path xdg = scratch_.Path() / "xdg";
  EXPECT_EQ(ChooseDataFolder({{}, readOnly, xdg.string(), home_.string()}), xdg / "qinghe");
  EXPECT_TRUE(fs::is_directory(xdg / "qinghe"));

  const fs::path fallback = home_ / ".local" / "share" / "qinghe";
  EXPECT_EQ(ChooseDataFolder({{}, readOnly, "", home_.string()}), fallback);
  EXPECT_EQ(ChooseDataFolder({{}, readOnly, "relative/xdg", home_.string()}), fallback)
      << "a relative XDG_DATA_HOME is ignored";
  EXPECT_TRUE(fs::is_directory(fallback));
  EXPECT_EQ(ChooseDataFolder({{}, readOnly, "", ""}), std::nullopt);
  EXPECT_EQ(ChooseDataFolder({{}, {}, "", home_.string()}), fallback) << "executable unknown";
}

// An installed program keeps its data in the user's folder even where it could write beside
// itself (root running /usr/bin/qinghe).
TEST_F(DataFolderTest, InstalledProgramsNeverKeepDataBesideThemselves) {
  const fs::path xdg = scratch_.Path() / "xdg";
  for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin", "/opt/qinghe/bin"}) {
    EXPECT_TRUE(IsInstalledProgramFolder(folder)) << folder;
    EXPECT_EQ(ChooseDataFolder({{}, folder, xdg.string(), home_.string()}), xdg / "qinghe")
        << folder;
  }
  for (const char* folder : {"/usr2/bin", "/home/me/qinghe", "/tmp/usr/bin", "/optical"}) {
    EXPECT_FALSE(IsInstalledProgramFolder(folder)) << folder;
  }
  EXPECT_FALSE(IsInstalledProgramFolder(exe_));
}

TEST(DataFolder, ExecutableFolderHoldsThisTestProgram) {
  const fs::path folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(fs::exists(folder / "qinghe_store_tests"));
}

}  // namespace
}  // namespace qinghe
