#pragma once
#include "shared/Db.h"

#include <QStringList>
#include <functional>

namespace velmo
{

// The schema version this build writes; older databases are migrated up to it.
constexpr int kSchemaVersion = 10;
// The first key of the PostgreSQL advisory locks these programs take, one
// class of lock each (the second key tells the locked things apart).
constexpr int kSchemaLockClass = 0x56454c;     // the schema: creation and migrations
constexpr int kNumberLockClass = 0x56454c + 1; // one record number, while a write stores it
constexpr int kAuditLockClass = 0x56454c + 2;  // the end of the audit log, while a write adds an entry
// A restore holds this one exclusively from its pre-restore backup to the
// new generation; every writing transaction takes it shared.
constexpr int kRestoreLockClass = 0x56454c + 3;
// Accounts: every write of table 003 holds it, so that the unique login name
// and the last active administrator are checked against what other desks
// committed (SQLite's write lock does the same there).
constexpr int kAccountLockClass = 0x56454c + 6;

struct SchemaState {
    // Record numbers that several records share. Until they are gone the
    // database cannot keep numbers unique by itself.
    QStringList duplicateNumbers;
};

// Creates every table and index on an empty database and migrates an older
// one up to targetVersion (tests build older databases with it); a database
// already there is left as it is. Safe to run from several programs at once.
// A migration that works through every record (building the search indexes)
// tells `progress` how far it got: (records done, records in all).
using SchemaProgress = std::function<void(qint64 done, qint64 total)>;
// Called before an existing database (not one this call creates) moves from
// `fromVersion` up to a newer schema, inside the schema transaction and its
// lock, before anything changes: the programs back the database up there.
// Whatever it throws stops the upgrade, and the database stays as it was.
using BeforeUpgrade = std::function<void(int fromVersion)>;
SchemaState ensureSchema(Connection &c, int targetVersion = kSchemaVersion, const SchemaProgress &progress = {},
                         const BeforeUpgrade &beforeUpgrade = {});
// The numbers that more than one record holds (empty numbers aside), in order.
QStringList duplicateNumbers(Connection &c);

// Table names as the statements write them (those starting with a digit quoted).
namespace tbl
{
inline const QString Company = QStringLiteral("\"001_GongSiJiBenXinXi_SJB\"");
inline const QString Operator = QStringLiteral("\"003_CaoZuoYuanGong_SJB\"");
inline const QString Record = QStringLiteral("\"005_ZiZiXindangZnXiangXi_SJB\"");
inline const QString TempRecord = QStringLiteral("\"008_ZiXunDangAnLinShi_SJB\"");
inline const QString Dir = QStringLiteral("Dir");
// The search indexes of table 005 (shared/tables/RecordIndex.h); RecordGram
// only on PostgreSQL (SQLite holds everything in RecordText from version 6).
inline const QString RecordGram = QStringLiteral("RecordGram");
inline const QString RecordText = QStringLiteral("RecordText");
// The audit trail (shared/tables/AuditTable.h).
inline const QString AuditLog = QStringLiteral("AuditLog");
// The generation every restore renews (shared/tables/GenerationTable.h).
inline const QString Generation = QStringLiteral("VelmoGeneration");
// The practice's settings kept in the database (shared/tables/SettingTable.h).
inline const QString Setting = QStringLiteral("VelmoSetting");
// The signatures of records and the addenda of signed ones
// (shared/tables/SignatureTable.h, AddendumTable.h).
inline const QString Signature = QStringLiteral("RecordSignature");
inline const QString Addendum = QStringLiteral("RecordAddendum");
} // namespace tbl

} // namespace velmo
