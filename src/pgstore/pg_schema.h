#pragma once

#include <string>

namespace qinghe {

class PgConnection;

// The newest schema version this program writes.
int LatestPgSchemaVersion();

// Brings the database to the newest schema in one transaction: takes an advisory lock, so
// several processes starting at once take turns and each migration runs once; creates
// qinghe_schema_version when missing; runs every migration above the stored version in order
// and stores the new version number. A failed migration leaves the database as it was. False,
// with the server's words in `error`, when a migration fails or the database already has a newer
// schema than this program knows.
bool MigratePgSchema(PgConnection& connection, std::string* error = nullptr);

}  // namespace qinghe
