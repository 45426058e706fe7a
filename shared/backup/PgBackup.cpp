#include "shared/backup/PgBackup.h"
#include "shared/Layout.h"
#include "shared/SafeFile.h"

#include "shared/backup/BackupTexts.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>

namespace velmo::backup::pg
{
namespace
{

const QByteArray kRecordTable = "005_ZiZiXindangZnXiangXi_SJB";
const QByteArray kVersionTable = "velmoschema";

// One run of a PostgreSQL client tool with the server named by `db`.
class Tool
{
  public:
    Tool(const QString &name, const ConnectionSettings &db) : m_name(name)
    {
        m_program = QStandardPaths::findExecutable(name);
        if (m_program.isEmpty())
            throw DbError(texts::toolMissing(name));
        if (!m_dir.isValid())
            throw DbError(texts::cannotWrite(m_dir.path(), m_dir.errorString()));
        // The password file lives in a private temporary folder for the
        // length of the run; the tools read it instead of asking.
        const QString passFile = m_dir.filePath(QStringLiteral("pgpass"));
        QString pw = db.password;
        pw.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char(':'), QLatin1String("\\:"));
        WholeFile privateFile;
        privateFile.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        QString error;
        if (!writeFileAtomically(passFile, QStringLiteral("*:*:*:*:%1\n").arg(pw).toUtf8(), &error, privateFile))
            throw DbError(texts::cannotWrite(passFile, error));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("PGPASSWORD"));
        env.insert(QStringLiteral("PGPASSFILE"), passFile);
        env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
        // A desk in the middle of a write must not hold a restore forever.
        env.insert(QStringLiteral("PGOPTIONS"), QStringLiteral("-c lock_timeout=60000"));
        env.insert(QStringLiteral("LC_MESSAGES"), QStringLiteral("C"));
        m_process.setProcessEnvironment(env);
        m_server = {QStringLiteral("--no-password"), QStringLiteral("--host=%1").arg(db.host),
                    QStringLiteral("--port=%1").arg(db.port), QStringLiteral("--username=%1").arg(db.user)};
    }
    QStringList server() const { return m_server; }

    // Runs the tool; each complete line of its output goes to `line`.
    void run(const QStringList &args, const std::function<void(const QByteArray &)> &line = {})
    {
        m_process.start(m_program, args);
        if (!m_process.waitForStarted(30000))
            throw DbError(QStringLiteral("%1：%2").arg(m_name, m_process.errorString()));
        m_process.closeWriteChannel();
        QByteArray pending;
        const auto take = [&] {
            pending += m_process.readAllStandardOutput();
            qsizetype start = 0, nl;
            while ((nl = pending.indexOf('\n', start)) >= 0) {
                if (line)
                    line(pending.mid(start, nl - start));
                start = nl + 1;
            }
            pending.remove(0, start);
            m_errors += m_process.readAllStandardError();
        };
        while (m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(200);
            take();
        }
        take();
        if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
            throw DbError(QStringLiteral("%1：%2").arg(m_name, lastError()));
    }

  private:
    QString lastError() const
    {
        // The tools end with the line that says what went wrong.
        const QStringList lines = QString::fromUtf8(m_errors).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (auto it = lines.crbegin(); it != lines.crend(); ++it)
            if (it->contains(QLatin1String("error"), Qt::CaseInsensitive) ||
                it->contains(QLatin1String("fatal"), Qt::CaseInsensitive))
                return it->trimmed();
        return lines.isEmpty() ? QStringLiteral("exit code %1").arg(m_process.exitCode()) : lines.last().trimmed();
    }

    QString m_name, m_program;
    QTemporaryDir m_dir;
    QProcess m_process;
    QStringList m_server;
    QByteArray m_errors;
};

} // namespace

Contents dump(const ConnectionSettings &db, const QString &target, const Progress &progress)
{
    // A snapshot of our own, exported to pg_dump: the count taken here is
    // the count of exactly the rows the dump holds.
    auto c = openConnection(db);
    // A reader, not a writing Transaction: the isolation level must be the
    // transaction's first statement, and a backup taken before an upgrade
    // runs while the upgrading connection holds the schema.
    c->begin();
    struct End {
        Connection &c;
        ~End()
        {
            try {
                c.rollback();
            } catch (const DbError &) {
                // The connection goes with the snapshot anyway.
            }
        }
    } end{*c};
    c->exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
    const QString snapshot = c->first(QStringLiteral("SELECT pg_export_snapshot()")).at(0).toString();
    Contents at;
    at.records = c->scalar(QStringLiteral("SELECT COUNT(*) FROM \"005_ZiZiXindangZnXiangXi_SJB\""));
    at.schemaVersion = int(c->scalar(QStringLiteral("SELECT MAX(Version) FROM VelmoSchema")));
    if (progress)
        progress(0, 0);

    Tool t(QStringLiteral("pg_dump"), db);
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw DbError(texts::cannotWrite(target, out.errorString()));
    out.setPermissions(Layout::newFilePermissions(QFileInfo(target).absolutePath()));
    out.close();
    t.run(t.server() + QStringList{QStringLiteral("--format=custom"), QStringLiteral("--snapshot=%1").arg(snapshot),
                                   QStringLiteral("--file=%1").arg(target), QStringLiteral("--dbname=%1").arg(db.database)});
    QFile::setPermissions(target, Layout::newFilePermissions(QFileInfo(target).absolutePath()));
    return at;
}

Contents verify(const ConnectionSettings &db, const QString &path)
{
    if (!QFile::exists(path))
        throw DbError(texts::missingFile(path));
    bool hasRecords = false;
    {
        Tool list(QStringLiteral("pg_restore"), db);
        try {
            list.run({QStringLiteral("--list"), path}, [&](const QByteArray &l) {
                if (l.contains("TABLE DATA") && l.contains(kRecordTable))
                    hasRecords = true;
            });
        } catch (const DbError &e) {
            throw DbError(texts::cannotOpenBackup(e.message()));
        }
    }
    if (!hasRecords)
        throw DbError(texts::cannotOpenBackup(QStringLiteral("no %1").arg(QString::fromLatin1(kRecordTable))));

    // The rows come out as COPY text, one line a row. Every table's data is
    // read back, not just the records': a damaged block of any table (the
    // search indexes fill most of an archive) must fail the check, or a
    // backup that cannot be restored would be listed as verified.
    Contents c;
    Tool data(QStringLiteral("pg_restore"), db);
    enum { None, Records, Version, Other } in = None;
    try {
        data.run({QStringLiteral("--data-only"), QStringLiteral("--file=-"), path}, [&](const QByteArray &l) {
            if (in == None) {
                if (l.startsWith("COPY "))
                    in = l.contains(kRecordTable) ? Records : (l.contains(kVersionTable) ? Version : Other);
                return;
            }
            if (l == "\\.") {
                in = None;
                return;
            }
            if (in == Records)
                ++c.records;
            else if (in == Version)
                c.schemaVersion = qMax(c.schemaVersion, l.trimmed().toInt());
        });
    } catch (const DbError &e) {
        throw DbError(texts::cannotOpenBackup(e.message()));
    }
    return c;
}

void restoreInto(const ConnectionSettings &db, const QString &from, const Progress &progress)
{
    if (progress)
        progress(0, 0);
    Tool t(QStringLiteral("pg_restore"), db);
    t.run(t.server() + QStringList{QStringLiteral("--clean"), QStringLiteral("--if-exists"),
                                   QStringLiteral("--single-transaction"), QStringLiteral("--exit-on-error"),
                                   QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"),
                                   QStringLiteral("--dbname=%1").arg(db.database), from});
}

} // namespace velmo::backup::pg
