#pragma once

#include <string>

namespace qinghe {

class PgConnection;

// The newest schema version this program writes.
int LatestPgSchemaVersion();

// Brings the database to the newest schema: creates qinghe_schema_version when missing, then runs
// every migration above the stored version in order, in one transaction together with the new
// version number, so a failed migration leaves the database as it was. Several processes starting
// at once take turns (an advisory lock), so each migration runs once. False, with the server's
// words in `error`, when a migration fails or the database already has a newer schema than this
// program knows.
bool MigratePgSchema(PgConnection& connection, std::string* error = nullptr);

}  // namespace qinghe
