#pragma once
#include "shared/Db.h"

namespace velmo {

// The schema version this build writes; older databases are migrated up to it.
constexpr int kSchemaVersion = 1;

// Creates every table and index on an empty database and migrates an older
// one; a database already at kSchemaVersion is left as it is.
void ensureSchema(Connection &c);

// Table names as the statements write them (those starting with a digit quoted).
namespace tbl {
inline const QString Company = QStringLiteral("\"001_GongSiJiBenXinXi_SJB\"");
inline const QString Operator = QStringLiteral("\"003_CaoZuoYuanGong_SJB\"");
inline const QString Record = QStringLiteral("\"005_ZiZiXindangZnXiangXi_SJB\"");
inline const QString TempRecord = QStringLiteral("\"008_ZiXunDangAnLinShi_SJB\"");
inline const QString Dir = QStringLiteral("Dir");
} // namespace tbl

} // namespace velmo
