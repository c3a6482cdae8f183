#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace qinghe {

// True when the arguments are the store command: "store copy …".
bool IsStoreCommand(const std::vector<std::string>& args);

// "store copy --from FILE --to URL": copies sj.db into a PostgreSQL database and prints, per
// table, the rows copied by this run and the row counts and checksums of both sides. Exit
// status 0 when every table matches, 1 when the copy failed or a table differs, 2 for a usage
// error, 130 when stopped by Ctrl-C (run again to resume).
int RunStoreCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace qinghe
