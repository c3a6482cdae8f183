#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qinghe {

class LocalDb;

// True when `location` names a PostgreSQL server (postgresql://… or postgres://…) rather than
// a file.
bool IsServerStore(std::string_view location);

// Opens the store the user chose: the PostgreSQL database at `location` when it is a server
// address (connected, schema brought up to date), else sj.db in `data_folder` as the program
// always opens it. False, with the reason in `error` when known, when the store cannot be
// opened. The error never repeats the address, which may carry a password.
bool OpenChosenStore(LocalDb& db, std::string_view location,
                     const std::filesystem::path& data_folder, std::string* error = nullptr);

}  // namespace qinghe
