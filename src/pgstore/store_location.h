#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>

namespace qinghe {

class ChosenStore;

// How the server of a postgresql:// address is named in messages: "PostgreSQL user@host:port/db",
// never with the address's password.
std::string ServerName(std::string_view location);

// True when `location` names a PostgreSQL server (postgresql://… or postgres://…) rather than
// a file.
bool IsServerStore(std::string_view location);

// True when a server address carries a password (postgresql://user:secret@…, ?password=…).
// Such an address is not kept in a setting: the password belongs in libpq's password file
// (~/.pgpass) or the PGPASSWORD variable, which the connection reads by itself.
bool ServerAddressHasPassword(std::string_view location);

// The setting (qinghe_settings in sj.db) that names the store the window opens: empty for sj.db
// itself, else a server address without password.
inline constexpr std::string_view kStoreLocationSettingKey = "store_location";

// Opens the store the user chose: the PostgreSQL database at `location` when it is a server
// address (connected, schema brought up to date), else sj.db in `data_folder` as the program
// always opens it. False, with the reason in `error` when known, when the store cannot be
// opened: the server (ServerName) or the file, then libpq's or SQLite's words. The error never
// repeats the address, which may carry a password. Once `stop` is requested, the server store's
// waits for its server are cut short, so a process told to end is not held by a server that
// stopped answering.
bool OpenChosenStore(ChosenStore& db, std::string_view location,
                     const std::filesystem::path& data_folder, std::string* error = nullptr,
                     std::stop_token stop = {});

}  // namespace qinghe
