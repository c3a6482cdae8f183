#pragma once

namespace qinghe {

// Exit statuses of qinghe-cli.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitLoginNeeded = 3;
inline constexpr int kExitVerificationNeeded = 4;
inline constexpr int kExitInterrupted = 130;  // 128 + SIGINT, as shells report it

}  // namespace qinghe
