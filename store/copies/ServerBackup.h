#pragma once

#include <QString>

struct ServerAddress;

// Backup and restore of a shop kept on a PostgreSQL server, through the server's own tools: pg_dump
// writes the shop's database into one archive file (its custom format), pg_restore puts an archive back
// in one transaction. Both are found on the PATH and reach the server as the program does (the same
// address, user and TLS checks); the password goes to them in a private temporary file, never on a
// command line.
namespace ServerBackup {

// The tool of that name on the PATH; throws AppError naming it and its package when it is missing.
QString tool(const QString& name);

// Dumps the shop's database into `target` (a new file, replacing an older one only once the dump is
// complete). Throws AppError with the tool's own words when it fails.
void backup(const ServerAddress& shop, const QString& target);

// Replaces the shop's tables and functions with those of the archive `source`, all or nothing. The
// archive must be a dump holding the shop's four tables; otherwise nothing changes. Waits at most 30 s
// for another till's open transaction. Afterwards every running copy reads its lists again.
void restore(const QString& source, const ServerAddress& shop);
// The checks restore() makes before it changes anything: throws AppError with the reason when `source` is
// no archive of a shop it would restore.
void check(const QString& source, const ServerAddress& shop);
// Whether `file` is an archive of the server's tool (pg_dump's custom format), by its first bytes.
bool isArchive(const QString& file);

} // namespace ServerBackup
