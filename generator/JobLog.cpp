#include "JobLog.h"

#include "shared/DataModule.h"
#include "shared/RecordNumber.h"
#include "shared/tables/RecordTable.h"

#include <QDebug>
#include <QDir>
#include <QHash>

namespace tessaro
{

void JobLog::begin(const QString &code, const QString &number)
{
    m_code = code;
    m_number = number;
    m_done.clear();
    m_begun = !code.isEmpty();
    m_ended = false;
}

void JobLog::done(velmo::audit::Event e, const QString &number, const QString &detail)
{
    m_done.append({e, velmo::trimBlanks(number), detail, false});
}

void JobLog::batchDone(const QStringList &numbers, const BatchOutcome &outcome)
{
    QHash<QString, QString> why;
    for (const auto &f : outcome.failed)
        why.insert(velmo::trimBlanks(f.first), f.second);
    // A number the list holds twice got two files: each row its own, in order.
    QMultiHash<QString, QString> files;
    for (auto it = outcome.files.crbegin(); it != outcome.files.crend(); ++it)
        files.insert(it->first, it->second);
    for (const QString &n : numbers) {
        const QString number = velmo::trimBlanks(n);
        const auto it = why.constFind(number);
        auto file = files.find(number);
        if (file != files.end()) {
            m_done.append({velmo::audit::Event::RecordExported, number,
                           QStringLiteral("任务 %1 批量导出到 %2").arg(m_code, QDir::toNativeSeparators(QDir::cleanPath(*file))),
                           true});
            files.erase(file);
        } else if (it != why.constEnd()) {
            m_done.append({velmo::audit::Event::RecordExported, number, QStringLiteral("导出失败：%1").arg(*it), false});
        }
    }
}

void JobLog::end(const QString &how)
{
    if (!m_begun || m_ended)
        return;
    m_ended = true;
    if (!TData || !TData->isOpen()) {
        // The job has already told the user it could not reach the database.
        qWarning("操作日志未写入：数据库未连接");
        return;
    }
    try {
        velmo::Connection &c = velmo::db();
        // Each record by its ID too, so its own access list shows the job.
        const auto idOf = [&c](const QString &number) -> qint64 {
            if (number.isEmpty())
                return 0;
            bool found = false;
            const velmo::Row r = velmo::RecordTable::byNumber(c, number, &found);
            return found ? r.integer(velmo::RecordTable::col::ID) : 0;
        };
        velmo::Transaction tx(c);
        for (const Done &d : m_done) {
            const qint64 id = idOf(d.number);
            if (id || !d.onlyIfStored)
                velmo::audit::append(c, d.event, d.number, d.detail, id);
        }
        const QString number = velmo::trimBlanks(m_number);
        velmo::audit::append(c, velmo::audit::Event::JobEnded, number, QStringLiteral("任务 %1 %2").arg(m_code, how),
                             idOf(number));
        tx.commit();
    } catch (const velmo::DbError &e) {
        // The job's own outcome has been shown; the lost entry goes to the
        // program's error output, where the desk's journal keeps it.
        qWarning().noquote() << QStringLiteral("操作日志写入失败：%1").arg(e.message());
    }
}

} // namespace tessaro
