#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace qinghe {

// True when the arguments are the store command: "store copy …".
bool IsStoreCommand(const std::vector<std::string>& args);

// "store copy --from FILE --to URL": copies sj.db into a PostgreSQL database and prints, per
// table, the rows copied by this run, the row counts and checksums of both sides (rows the
// server refused left out) and the count of those refused rows, each named on stderr as it is
// met; tables the program does not know are named on stderr too. Exit status 0 when every
// table matches, 1 when the file is empty or not a store, the copy failed, a row was refused
// or a table differs, 2 for a usage error, 130 when stopped by Ctrl-C (run again to resume).
int RunStoreCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace qinghe
