// Start, stop, determinism, the request log and HTTPS.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "sim_test_util.h"

namespace qinghe::sim_test {
namespace {

// Every answer a client can get for the first shops of a data set, joined, with the port
// taken out.
std::string Transcript(const testing::MarketSim& sim) {
  // One session is used for all requests, so its token is part of the transcript too.
  auto client = Client(sim.port());
  const Session session = FetchToken(client);
  const auto& dataset = sim.Dataset();
  // The transcript starts with the whole data set, so any difference in generated data also shows
  // up.
  std::string all = dataset.dump();
  // This needs at least three shops, each with at least two items, because items[1] is used below.
  for (size_t s = 0; s < 3; ++s) {
    const auto& shop = dataset["shops"][s];
    all += Send(client, Call(session, ListData(shop["id"], 1)))->body;
    all += Send(client, Call(session, ListData(shop["id"], 2)))->body;
    all += Send(client, Call(session, DetailsData(shop["items"][0]["itemId"]), kDetailsPath))->body;
    all +=
        client
            .Get(std::string(kSearchPath) + "?q=" + UrlEncodeAll(shop["name"].get<std::string>()))
            ->body;
    // The second item's picture, so generated image bytes are compared as well.
    all += client.Get("/pic/item/" + shop["items"][1]["itemId"].get<std::string>() + ".jpg")->body;
  }
  // Including the token requires that tokens, too, come from the seed.
  all += session.token;
  // The three simulators listen on different ports. The port is removed so that only seed-driven
  // content is compared.
  return WithoutPort(all, sim.port());
}

TEST(LifecycleTest, SameSeedGivesTheSameAnswersAndAnotherSeedOthers) {
  // `--now` fixes the simulator's clock, so that data sets built from the same seed can match.
  const std::vector<std::string> args = {"--seed", "42", "--now", "1715059200"};
  auto a = testing::MarketSim::Start(args);
  auto b = testing::MarketSim::Start(args);
  auto c = testing::MarketSim::Start({"--seed", "43", "--now", "1715059200"});
  ASSERT_TRUE(a && b && c);
  const std::string first = Transcript(*a);
  EXPECT_EQ(first, Transcript(*b));
  EXPECT_NE(first, Transcript(*c));
  // The fixed clock fixes the data set's day.
  const auto dataset = a->Dataset();
  // The expected day is worked out in the test's own local time zone from the same fixed clock.
  const std::time_t now = 1715059200;
  std::tm tm{};
  localtime_r(&now, &tm);
  char day[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", &tm);
  EXPECT_EQ(dataset["today"], day);
}

TEST(LifecycleTest, EndOfStdinStopsTheSimulator) {
  auto sim = testing::MarketSim::Start({});
  ASSERT_NE(sim, nullptr);
  EXPECT_TRUE(sim->process().Running());
  // Stop gives an empty result when the process had to be killed instead of exiting by itself.
  const auto end = sim->process().Stop();
  ASSERT_TRUE(end) << "killed after two seconds";
  EXPECT_EQ(end->exit_code, 0) << "signal " << end->signal;
}

TEST(LifecycleTest, BadOptionsAreRefused) {
  std::string error;
  // A shop count that is not a number and an unknown fault name must both make Start return null.
  EXPECT_EQ(testing::MarketSimProcess::Start({"--shops", "many"}, &error), nullptr);
  EXPECT_EQ(testing::MarketSimProcess::Start({"--fault", "no-such-fault"}, &error), nullptr);
}

TEST(LifecycleTest, RequestLogKeepsWhatClientsSentInOrder) {
  auto sim = testing::MarketSim::Start({"--shops", "2"});
  ASSERT_NE(sim, nullptr);
  testing::MarketSimControl control(sim->port());
  auto client = Client(sim->port());
  // The cookie header lists b before a, so the log must keep the order in which cookies were sent.
  client.Get("/ruanjian/sxjk.html?x=1&a=%E4%B8%AD",
             {{"Cookie", "b=2; a=1; _m_h5_tk=t_1"}, {"Referer", "http://example.invalid/"}});
  client.Post("/login.htm", "TPL_username=u&TPL_password=secret-password",
              "application/x-www-form-urlencoded");
  // This is a control path, so the log below holds three entries and not four.
  client.Get("/__sim/faults");  // control requests are not logged
  client.Get("/no/such/page");

  const auto log = control.Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0]["path"], "/ruanjian/sxjk.html");
  EXPECT_EQ(log[0]["query"], "x=1&a=%E4%B8%AD");  // raw, as sent
  EXPECT_EQ(log[0]["kind"], "notice");
  const auto cookies =
      nlohmann::json::array({nlohmann::json::array({"b", "2"}), nlohmann::json::array({"a", "1"}),
                             nlohmann::json::array({"_m_h5_tk", "t_1"})});
  EXPECT_EQ(log[0]["cookies"], cookies);
  bool referer = false;
  for (const auto& header : log[0]["headers"]) {
    referer |= header[0] == "Referer" && header[1] == "http://example.invalid/";
    // No REMOTE_ADDR header may appear in the logged headers.
    EXPECT_NE(header[0], "REMOTE_ADDR");
  }
  EXPECT_TRUE(referer);
  EXPECT_EQ(log[1]["method"], "POST");
  // The password value must not appear anywhere in the serialized log.
  EXPECT_EQ(log.dump().find("secret-password"), std::string::npos);
  EXPECT_EQ(log[2]["path"], "/no/such/page");
  EXPECT_LT(log[0]["seq"], log[1]["seq"]);

  // since= gives the newer entries only; clearing empties the log but keeps the numbering.
  EXPECT_EQ(control.Log(log[1]["seq"]).size(), 1u);
  ASSERT_TRUE(control.ClearLog());
  EXPECT_TRUE(control.Log().empty());
  client.Get("/ruanjian/sxjk1.html");
  const auto after = control.Log();
  ASSERT_EQ(after.size(), 1u);
  // After clearing, seq keeps counting upward from where it was and does not start again.
  EXPECT_GT(after[0]["seq"], log[2]["seq"]);
}

TEST(LifecycleTest, TlsServesWithTheCertificateItWrites) {
  const auto cert = std::filesystem::temp_directory_path() /
                    ("qinghe-sim-cert-" + std::to_string(getpid()) + ".pem");
  auto sim = testing::MarketSim::Start({"--tls", "--cert-out", cert.string()});
  ASSERT_NE(sim, nullptr);
  EXPECT_TRUE(sim->BaseUrl().starts_with("https://"));
  httplib::SSLClient client("127.0.0.1", sim->port());
  // The client checks the server against the certificate the simulator wrote, so the handshake
  // succeeds only with that certificate.
  client.set_ca_cert_path(cert.c_str());
  client.enable_server_certificate_verification(true);
  client.set_connection_timeout(5);
  client.set_read_timeout(5);
  const auto res = client.Get("/ruanjian/sxjk.html");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  // Plain HTTP gets no answer from the HTTPS port.
  EXPECT_TRUE(testing::MarketSimControl(sim->port()).Dataset().is_null());
  std::filesystem::remove(cert);
}

}  // namespace
}  // namespace qinghe::sim_test
