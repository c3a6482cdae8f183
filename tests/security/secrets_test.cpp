// The login cookies and the gateway token are secrets: no command prints them, on success or on
// failure, and nothing in the data folder holds them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli_harness/cli_world.h"

namespace qinghe::testing {
namespace {

class SecretsTest : public CliWorld {};

TEST_F(SecretsTest, NoCookieValueOrTokenReachesTheOutputOrTheDataFolder) {
  StartSim({"--shops", "2", "--items", "5", "--no-specials"});
  const std::vector<std::string> secrets_in_file = {"Sess10nSecretValue", "Tb7okenSecretValue",
                                                    "Tracknick0Secret"};
  const std::filesystem::path cookies = dir_ / "cookies.txt";
  {
    std::ofstream out(cookies);
    out << "cookie2=" << secrets_in_file[0] << "; _tb_token_=" << secrets_in_file[1]
        << "; tracknick=" << secrets_in_file[2] << "\n";
  }
  extra_options_ = {"--cookies-file", cookies.string()};

  std::vector<CliResult> runs;
  const auto shops = RegularShops();
  runs.push_back(Cli({"add", shops[0].at("name"), shops[1].at("name")}));
  runs.push_back(Cli({"update"}));
  // A refused call logs the gateway's answer: it must not carry the request's secrets either.
  ASSERT_TRUE(Control().AddFault("token-expired", std::nullopt, "/h5/mtop.taobao.detail"));
  runs.push_back(Cli({"items", "--from", "2000-01-01"}));
  ASSERT_TRUE(Control().ClearFaults());
  runs.push_back(Cli({"items", "--from", "2000-01-01"}));
  runs.push_back(Cli({"shops"}));
  EXPECT_EQ(runs[1].exit_code, 0) << runs[1].err;

  // The token the gateway handed out, as the client sent it back.
  std::vector<std::string> secrets = secrets_in_file;
  for (const auto& entry : Control().Log()) {
    for (const auto& cookie : entry.at("cookies")) {
      const std::string name = cookie.at(0);
      const std::string value = cookie.at(1);
      if (name == "_m_h5_tk") secrets.push_back(value.substr(0, value.find('_')));
      if (name == "_m_h5_tk_enc") secrets.push_back(value);
    }
  }
  // The file's cookies were sent, and a token was set and sent back.
  ASSERT_GT(secrets.size(), secrets_in_file.size() + 1);
  bool sent_file_cookie = false;
  for (const auto& entry : Control().Log()) {
    for (const auto& cookie : entry.at("cookies")) sent_file_cookie |= cookie.at(1) == secrets[0];
  }
  EXPECT_TRUE(sent_file_cookie);

  for (const CliResult& run : runs) {
    for (const std::string& secret : secrets) {
      EXPECT_EQ(run.out.find(secret), std::string::npos) << secret << " printed:\n" << run.out;
      EXPECT_EQ(run.err.find(secret), std::string::npos) << secret << " logged:\n" << run.err;
    }
  }
  for (const auto& file : std::filesystem::recursive_directory_iterator(dir_)) {
    if (!file.is_regular_file() || file.path() == cookies) continue;
    if (file.path().extension() == ".out" || file.path().extension() == ".err") continue;
    const std::string bytes = ReadFileText(file.path());
    for (const std::string& secret : secrets) {
      EXPECT_EQ(bytes.find(secret), std::string::npos) << secret << " stored in " << file.path();
    }
  }
}

}  // namespace
}  // namespace qinghe::testing
