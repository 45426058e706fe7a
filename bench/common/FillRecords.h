#pragma once
// The practice the benchmarks measure: a million records (or any number)
// of plausible counselling records under eight categories, always the same.
#include "shared/Db.h"
#include "shared/Schema.h"

#include <QMap>
#include <QRandomGenerator>
#include <QVariant>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace velmo::bench
{

// Fills an empty database with `records` records in one transaction, as an
// older version of the programs stored them: the search indexes are built
// afterwards by the migration (ensureSchema).
void fillRecords(Connection &c, qint64 records);
// A page of counselling text of that many sentences.
QString counsellingPage(QRandomGenerator &g, int sentences);
// A record as the editors save it, every text filled, under that number.
QMap<QString, QVariant> fullRecord(QRandomGenerator &g, const QString &number);

// What every database benchmark takes: [--records N] [--db FILE] [--runs R].
// Without --db the file lives in a temporary folder removed at the end;
// with it, an existing file holding N records is reused.
struct PracticeFile {
    PracticeFile(const QStringList &args, int defaultRuns);
    qint64 records = 1000000;
    int runs;
    ConnectionSettings dbSettings; // the encrypted SQLite file, keyed as delivered
    QTemporaryDir tmp;
    // Opens the file, filling it first when it is empty, and brings it up to
    // schemaVersion; throws DbError when it holds another number of records.
    std::unique_ptr<Connection> open(int schemaVersion = kSchemaVersion);
};

} // namespace velmo::bench
