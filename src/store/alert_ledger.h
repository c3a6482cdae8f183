#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qinghe {

class Store;

// Shorthands of the alert ledger's settling (Store::SettleAlertBatch, Store::SettleDigest): the
// messages of a claimed batch or digest the channel accepted so far, the batch or digest done,
// or its try failed with a back-off.

bool RecordAlertParts(Store& store, std::string_view channel, std::string_view claim,
                      int parts_done, std::string* error);
bool FinishAlertBatch(Store& store, std::string_view channel, std::string_view claim,
                      std::string* error);
bool FailAlertBatch(Store& store, std::string_view channel, std::string_view claim, int parts_done,
                    std::int64_t retry_after_seconds, std::string_view reason, std::string* error);
bool RecordDigestParts(Store& store, std::string_view channel, std::string_view day,
                       std::string_view claim, int parts_done, std::string* error);
bool FinishDigest(Store& store, std::string_view channel, std::string_view day,
                  std::string_view claim, std::string* error);
bool FailDigest(Store& store, std::string_view channel, std::string_view day,
                std::string_view claim, int parts_done, std::int64_t retry_after_seconds,
                std::string_view reason, std::string* error);

}  // namespace qinghe
