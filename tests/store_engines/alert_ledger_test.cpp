// The alert ledger on either store: which items each channel has been sent, claims that let
// one sender through, batches that keep their end across retries, back-off after a failure,
// baseline items left out, and the digest of a day with the day before's late items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "store/alert_ledger.h"
#include "store/item_store.h"
#include "store/store.h"

namespace qinghe {
namespace {

class AlertLedgerTest : public testing::EngineTest {
 protected:
  void Insert(const std::string& item, const std::string& stored_at = "2026-12-13 10:00:00") {
    ASSERT_TRUE(InsertNewItem(db_, item, "//pic/x.jpg", "店", "11", "title " + item,
                              "2026-12-13 10:00:00", "10", stored_at));
  }
  AlertClaim Claim(const std::string& channel, const std::string& token, int lease = 60,
                   std::size_t max_items = 10000) {
    AlertClaimRequest request;
    request.channel = channel;
    request.claim = token;
    request.lease_seconds = lease;
    request.max_items = max_items;
    return db_.ClaimAlertBatch(request);
  }
  static std::vector<std::string> Ids(const std::vector<ItemRecord>& items) {
    std::vector<std::string> ids;
    for (const ItemRecord& item : items) ids.push_back(item.item_id);
    return ids;
  }
  // Runs SQL of this test on the store itself, beside the program's connection.
  void Sql(const std::string& sqlite, const std::string& postgres) {
    if (GetParam() == testing::Engine::kSqlite) {
      ASSERT_TRUE(db_.LocalFile()->Db().Execute(sqlite));
    } else {
      auto connection = PgConnection::Connect(location_);
      ASSERT_TRUE(connection);
      const PgResult result = connection->Run(postgres);
      ASSERT_TRUE(result.Ok()) << result.Error();
    }
  }
  using Ids_ = std::vector<std::string>;
};

TEST_P(AlertLedgerTest, EachChannelGetsEveryItemStoredAfterItStartedOnce) {
  Insert("1");
  std::string error;
  ASSERT_TRUE(db_.StartAlertChannels({"群", "hook"}, &error)) << error;
  ASSERT_TRUE(db_.StartAlertChannels({"群"}, &error)) << error;  // a known channel stays put
  Insert("2");
  Insert("3");

  AlertClaim claim = Claim("群", "a");
  ASSERT_EQ(claim.outcome, AlertClaimOutcome::kClaimed) << claim.error;
  EXPECT_EQ(Ids(claim.items), (Ids_{"2", "3"}));
  EXPECT_EQ(claim.items[0].title, "title 2");
  EXPECT_EQ(claim.items[0].stored_at, "2026-12-13 10:00:00");
  EXPECT_EQ(Claim("群", "b").outcome, AlertClaimOutcome::kHeldByOther);
  // Channels are apart: the other one has its own batch.
  EXPECT_EQ(Ids(Claim("hook", "c").items), (Ids_{"2", "3"}));
  ASSERT_TRUE(FinishAlertBatch(db_, "群", "a", &error)) << error;
  EXPECT_FALSE(FinishAlertBatch(db_, "群", "a", &error)) << "finished once only";
  EXPECT_EQ(Claim("群", "d").outcome, AlertClaimOutcome::kNothingNew);

  Insert("4");
  claim = Claim("群", "e");
  EXPECT_EQ(Ids(claim.items), (Ids_{"4"}));

  // A channel the ledger has never seen starts at the end: nothing for it now.
  EXPECT_EQ(Claim("新通道", "f").outcome, AlertClaimOutcome::kNothingNew);
  Insert("5");
  EXPECT_EQ(Ids(Claim("新通道", "g").items), (Ids_{"5"}));
}

TEST_P(AlertLedgerTest, AFailedOrAbandonedBatchIsSentAgainWithTheSameEnd) {
  std::string error;
  ASSERT_TRUE(db_.StartAlertChannels({"群"}, &error)) << error;
  Insert("1");
  Insert("2");
  const AlertClaim first = Claim("群", "a");
  ASSERT_EQ(first.outcome, AlertClaimOutcome::kClaimed);
  ASSERT_TRUE(RecordAlertParts(db_, "群", "a", 1, &error)) << error;
  ASSERT_TRUE(FailAlertBatch(db_, "群", "a", 1, 3600, "HTTP 500", &error)) << error;
  Insert("3");  // stored meanwhile: not part of the retried batch

  AlertClaim held = Claim("群", "b");
  ASSERT_EQ(held.outcome, AlertClaimOutcome::kBackingOff);
  EXPECT_GT(held.retry_in_seconds, 3000);
  EXPECT_EQ(held.last_error, "HTTP 500");

  // The back-off has passed (a zero wait this time).
  Sql("UPDATE qinghe_alert_ledger SET next_try='2000-01-01 00:00:00'",
      "UPDATE qinghe_alert_ledger SET next_try = now() - interval '1 second'");
  AlertClaim retry = Claim("群", "c", 0);  // a lease of 0: as if its sender were killed at once
  ASSERT_EQ(retry.outcome, AlertClaimOutcome::kClaimed);
  EXPECT_EQ(retry.after_row, first.after_row);
  EXPECT_EQ(retry.upto_row, first.upto_row);
  EXPECT_EQ(retry.parts_done, 1);
  EXPECT_EQ(retry.failures, 1);
  EXPECT_EQ(Ids(retry.items), (Ids_{"1", "2"}));

  // Its lease has lapsed: the next sender takes the same batch over, the first one's marks fail.
  const AlertClaim taken = Claim("群", "d");
  ASSERT_EQ(taken.outcome, AlertClaimOutcome::kClaimed);
  EXPECT_EQ(taken.upto_row, first.upto_row);
  EXPECT_FALSE(FinishAlertBatch(db_, "群", "c", &error));
  ASSERT_TRUE(FinishAlertBatch(db_, "群", "d", &error)) << error;
  const AlertClaim next = Claim("群", "e");
  EXPECT_EQ(Ids(next.items), (Ids_{"3"}));
  EXPECT_EQ(next.parts_done, 0);
  EXPECT_EQ(next.failures, 0);
}

TEST_P(AlertLedgerTest, BatchesAreBoundedBaselineItemsLeftOutAndSkippingMovesToTheEnd) {
  std::string error;
  ASSERT_TRUE(db_.StartAlertChannels({"群"}, &error)) << error;
  for (const char* id : {"1", "2", "3", "4", "5"}) Insert(id);
  ASSERT_TRUE(db_.MarkBaselineItem("2", "11", "2026-12-13 10:00:00"));

  AlertClaim claim = Claim("群", "a", 60, 3);
  EXPECT_EQ(Ids(claim.items), (Ids_{"1", "3"}));  // rows 1-3, the baseline item left out
  ASSERT_TRUE(FinishAlertBatch(db_, "群", "a", &error)) << error;
  EXPECT_EQ(Ids(Claim("群", "b", 60, 3).items), (Ids_{"4", "5"}));

  ASSERT_TRUE(FailAlertBatch(db_, "群", "b", 0, 3600, "HTTP 500", &error)) << error;
  Insert("6");
  ASSERT_TRUE(db_.SkipAlertChannel("群", &error)) << error;  // switched off meanwhile
  EXPECT_EQ(Claim("群", "c").outcome, AlertClaimOutcome::kNothingNew);
  Insert("7");
  EXPECT_EQ(Ids(Claim("群", "d").items), (Ids_{"7"}));
}

TEST_P(AlertLedgerTest, TheDigestIsSentOnceWithoutBaselineItemsAndTheNextOneCarriesTheLateItems) {
  Insert("1", "2026-12-12 09:00:00");
  Insert("2", "2026-12-13 00:00:00");
  Insert("3", "2026-12-13 18:30:00");
  Insert("b", "2026-12-13 12:00:00");  // found on a first walk: no news, in no digest
  ASSERT_TRUE(db_.MarkBaselineItem("b", "11", "2026-12-13 12:00:00"));
  std::string error;
  DigestClaim digest = db_.ClaimDigest("群", "2026-12-13", "a", 60);
  ASSERT_EQ(digest.outcome, AlertClaimOutcome::kClaimed) << digest.error;
  EXPECT_EQ(Ids(digest.items), (Ids_{"2", "3"}));
  EXPECT_TRUE(digest.late_items.empty());
  EXPECT_EQ(db_.ClaimDigest("群", "2026-12-13", "b", 60).outcome, AlertClaimOutcome::kHeldByOther);
  ASSERT_TRUE(FinishDigest(db_, "群", "2026-12-13", "a", &error)) << error;
  EXPECT_EQ(db_.ClaimDigest("群", "2026-12-13", "c", 60).outcome, AlertClaimOutcome::kNothingNew);

  Insert("4", "2026-12-13 22:00:00");  // after the digest went out
  Insert("5", "2026-12-14 08:00:00");
  digest = db_.ClaimDigest("群", "2026-12-14", "d", 60);
  ASSERT_EQ(digest.outcome, AlertClaimOutcome::kClaimed) << digest.error;
  EXPECT_EQ(Ids(digest.items), (Ids_{"5"}));
  EXPECT_EQ(Ids(digest.late_items), (Ids_{"4"}));

  // A failed digest waits out its back-off, then goes again with the same end.
  ASSERT_TRUE(FailDigest(db_, "群", "2026-12-14", "d", 0, 3600, "HTTP 500", &error)) << error;
  Insert("6", "2026-12-14 09:00:00");
  EXPECT_EQ(db_.ClaimDigest("群", "2026-12-14", "e", 60).outcome, AlertClaimOutcome::kBackingOff);
  Sql("UPDATE qinghe_alert_digest SET next_try='2000-01-01 00:00:00'",
      "UPDATE qinghe_alert_digest SET next_try = now() - interval '1 second'");
  digest = db_.ClaimDigest("群", "2026-12-14", "f", 60);
  EXPECT_EQ(Ids(digest.items), (Ids_{"5"}));
  EXPECT_EQ(digest.failures, 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, AlertLedgerTest,
                         ::testing::Values(testing::Engine::kSqlite, testing::Engine::kPostgres),
                         testing::EngineName);

}  // namespace
}  // namespace qinghe
