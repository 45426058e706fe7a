#include "shared/backup/SqliteBackup.h"
#include "shared/Layout.h"

#include "shared/SqliteKey.h"
#include "shared/backup/BackupTexts.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sqlcipher/sqlite3.h>
#include <unistd.h>

namespace velmo::backup::sqlite
{
namespace
{

// Pages copied per step: small enough for a lively progress bar, large
// enough that the steps cost nothing.
constexpr int kPagesPerStep = 2048;

// One raw handle, keyed like the database, for the work the data layer's
// connection has no words for (the backup API, checks).
class Handle
{
  public:
    Handle(const QString &path, const QString &password, int flags)
    {
        const QByteArray name = QFile::encodeName(path);
        if (sqlite3_open_v2(name.constData(), &h, flags, nullptr) != SQLITE_OK)
            fail();
        keySqlite(h, password);
        sqlite3_busy_timeout(h, 10000);
        // Checks read every page once; a large cache spares re-decrypting
        // the index pages they visit again.
        sqlite3_exec(h, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
    }
    ~Handle() { sqlite3_close_v2(h); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    void exec(const char *sql)
    {
        if (sqlite3_exec(h, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail();
    }
    // The first column of every row, as text.
    QStringList column(const char *sql)
    {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(h, sql, -1, &s, nullptr) != SQLITE_OK)
            fail();
        QStringList out;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE)
            fail();
        return out;
    }
    qint64 number(const char *sql)
    {
        const QStringList c = column(sql);
        return c.isEmpty() ? 0 : c.first().toLongLong();
    }
    Contents contents()
    {
        Contents c;
        c.records = number("SELECT COUNT(*) FROM \"005_ZiZiXindangZnXiangXi_SJB\"");
        c.schemaVersion = int(number("SELECT MAX(Version) FROM VelmoSchema"));
        return c;
    }
    [[noreturn]] void fail() const { throw DbError(h ? QString::fromUtf8(sqlite3_errmsg(h)) : QStringLiteral("out of memory")); }

    sqlite3 *h = nullptr;
};

// Reports how far a check has come: the share of the file's pages read so
// far. Pages read twice make it run ahead, so it stops short of the end.
class CheckProgress
{
  public:
    CheckProgress(Handle &h, const Progress &progress) : m_h(h), m_progress(progress)
    {
        if (!m_progress)
            return;
        m_pages = qMax<qint64>(1, m_h.number("PRAGMA page_count"));
        int ignored = 0;
        sqlite3_db_status(m_h.h, SQLITE_DBSTATUS_CACHE_MISS, &m_start, &ignored, 0);
        sqlite3_progress_handler(m_h.h, kStepsPerReport, &CheckProgress::tick, this);
    }
    ~CheckProgress()
    {
        if (!m_progress)
            return;
        sqlite3_progress_handler(m_h.h, 0, nullptr, nullptr);
        m_progress(1, 1);
    }
    CheckProgress(const CheckProgress &) = delete;
    CheckProgress &operator=(const CheckProgress &) = delete;

  private:
    static constexpr int kStepsPerReport = 10000;
    static int tick(void *self)
    {
        auto *p = static_cast<CheckProgress *>(self);
        int read = 0, ignored = 0;
        sqlite3_db_status(p->m_h.h, SQLITE_DBSTATUS_CACHE_MISS, &read, &ignored, 0);
        p->m_progress(qMin<qint64>(read - p->m_start, p->m_pages * 99 / 100), p->m_pages);
        return 0;
    }
    Handle &m_h;
    Progress m_progress;
    qint64 m_pages = 1;
    int m_start = 0;
};

// Runs a backup from `from` into `to` in steps, reporting each.
void pump(Handle &to, Handle &from, const Progress &progress)
{
    sqlite3_backup *b = sqlite3_backup_init(to.h, "main", from.h, "main");
    if (!b)
        to.fail();
    int rc;
    do {
        rc = sqlite3_backup_step(b, kPagesPerStep);
        if (progress) {
            const int total = sqlite3_backup_pagecount(b);
            progress(total - sqlite3_backup_remaining(b), total);
        }
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(50);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        throw DbError(QString::fromUtf8(sqlite3_errstr(rc)));
}

// Starts a read transaction on `h`. True when the database file alone then
// holds that snapshot and stays as it is until the transaction ends: the
// log was empty when the snapshot was taken, so the snapshot reads the file
// only, and no checkpoint may write the file under such a reader. Other
// desks go on writing into the log meanwhile.
bool beginFrozenRead(Handle &h, const QString &path)
{
    const QString log = path + QStringLiteral("-wal");
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Moves the log into the file; a desk that is busy just makes this
        // attempt fail, and its frames stay in the log.
        sqlite3_busy_timeout(h.h, 1000);
        sqlite3_exec(h.h, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        sqlite3_busy_timeout(h.h, 10000);
        h.exec("BEGIN");
        h.number("SELECT COUNT(*) FROM sqlite_master");
        // The log only grows while anyone reads: empty now means empty when
        // the snapshot was taken.
        if (QFileInfo(log).size() == 0)
            return true;
        h.exec("COMMIT");
    }
    h.exec("BEGIN");
    h.number("SELECT COUNT(*) FROM sqlite_master");
    return false;
}

void copyBytes(QFile &in, const QString &to, qint64 length, const Progress &progress)
{
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw DbError(texts::cannotWrite(to, out.errorString()));
    // The kernel copies between the files without a pass through this
    // process; where it cannot (another kind of file system), through a buffer.
    constexpr qint64 kChunk = 32 << 20;
    QByteArray buffer;
    for (qint64 done = 0; done < length;) {
        const size_t want = size_t(qMin(kChunk, length - done));
        ssize_t n = -1;
        if (buffer.isEmpty()) {
            n = ::copy_file_range(in.handle(), nullptr, out.handle(), nullptr, want, 0);
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) && done == 0)
                buffer.resize(kChunk);
        }
        if (!buffer.isEmpty()) {
            n = ::read(in.handle(), buffer.data(), want);
            if (n > 0 && out.write(buffer.constData(), n) != n)
                throw DbError(texts::cannotWrite(to, out.errorString()));
        }
        if (n < 0)
            throw DbError(texts::cannotWrite(to, QString::fromLocal8Bit(std::strerror(errno))));
        if (n == 0)
            throw DbError(texts::cannotWrite(to, QStringLiteral("文件比预期短")));
        done += n;
        if (progress)
            progress(done, length);
    }
    // A backup is only a backup once it is on the disk.
    if (::fsync(out.handle()) != 0)
        throw DbError(texts::cannotWrite(to, QString::fromLocal8Bit(std::strerror(errno))));
}

void copyBytes(const QString &from, const QString &to, qint64 length, const Progress &progress)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw DbError(in.errorString());
    copyBytes(in, to, length, progress);
}

// The quick check: every page decrypts and every tree holds together.
bool soundAsSeenBy(Handle &h)
{
    try {
        return h.column("PRAGMA quick_check") == QStringList{QStringLiteral("ok")};
    } catch (const DbError &) {
        // A page that no longer decrypts fails the check with an error
        // rather than a report line; both mean the same to the user.
        return false;
    }
}

void createPrivate(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw DbError(texts::cannotWrite(path, f.errorString()));
    f.setPermissions(Layout::newFilePermissions(QFileInfo(path).absolutePath()));
}

} // namespace

Contents copy(const ConnectionSettings &db, const QString &target, const Progress &progress)
{
    Handle source(db.sqlitePath, db.password, SQLITE_OPEN_READWRITE);
    // A wrong key fails here, before any page of the tables is read.
    source.number("SELECT COUNT(*) FROM sqlite_master");
    // One read transaction from the count to the last page: the copy is the
    // database of one moment, while other desks keep writing to the log.
    const bool frozen = beginFrozenRead(source, db.sqlitePath);
    Contents at;
    try {
        at = source.contents();
        createPrivate(target);
        if (frozen) {
            // The file holds exactly this moment's pages, already encrypted
            // with this key: they are copied as they are.
            copyBytes(db.sqlitePath, target, source.number("PRAGMA page_count") * source.number("PRAGMA page_size"), progress);
        } else {
            Handle dest(target, db.password, SQLITE_OPEN_READWRITE);
            pump(dest, source, progress);
        }
    } catch (const DbError &) {
        // A page that no longer decrypts stops the copy; the user must hear
        // that the database is damaged, not that the backup failed.
        if (!soundAsSeenBy(source))
            throw DamagedError(texts::damaged());
        throw;
    }
    {
        // A backup is one self-contained file: no write-ahead log beside it.
        Handle dest(target, db.password, SQLITE_OPEN_READWRITE);
        dest.exec("PRAGMA journal_mode = DELETE");
    }
    source.exec("COMMIT");
    return at;
}

bool liveIsSound(const ConnectionSettings &db)
{
    try {
        Handle live(db.sqlitePath, db.password, SQLITE_OPEN_READONLY);
        return soundAsSeenBy(live);
    } catch (const DbError &) {
        return false;
    }
}

Contents verify(const QString &path, const QString &password, const Progress &progress)
{
    if (!QFile::exists(path))
        throw DbError(texts::missingFile(path));
    try {
        Handle h(path, password, SQLITE_OPEN_READONLY);
        // Wrong key or no database at all: the first read says so.
        h.number("SELECT COUNT(*) FROM sqlite_master");
        QStringList problems;
        {
            CheckProgress shown(h, progress);
            problems = h.column("PRAGMA integrity_check");
        }
        if (problems != QStringList{QStringLiteral("ok")})
            throw DbError(texts::backupDamaged());
        return h.contents();
    } catch (const DbError &e) {
        if (e.message() == texts::backupDamaged())
            throw;
        throw DbError(texts::cannotOpenBackup(e.message()));
    }
}

void restoreInto(const ConnectionSettings &db, const QString &from, const Progress &progress)
{
    Handle source(from, db.password, SQLITE_OPEN_READONLY);
    Handle live(db.sqlitePath, db.password, SQLITE_OPEN_READWRITE);
    // The backup API writes the whole database in one transaction of the
    // live file's own journal: desks see the old or the restored database,
    // never a mixture.
    pump(live, source, progress);
}

Swapped swapWhenAlone(const ConnectionSettings &db, const QString &from, const Kept &kept, bool mayBeDamaged, Contents *at,
                      const Progress &progress)
{
    // Closing any descriptor of the file would drop the locks SQLite holds
    // on it for this process: the one the bytes may be read through stays
    // open until the handle below has closed.
    QFile liveBytes(db.sqlitePath);
    Handle live(db.sqlitePath, db.password, SQLITE_OPEN_READWRITE);
    sqlite3_busy_timeout(live.h, 0);
    // An exclusive lock in WAL mode is only granted while no other
    // connection has the file open, and in this locking mode it is held
    // until the handle closes. A file that cannot even be locked is left to
    // the restore into the open database.
    live.exec("PRAGMA locking_mode = EXCLUSIVE");
    if (sqlite3_exec(live.h, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return Swapped::No;
    live.exec("COMMIT");
    // The pages still in the log go into the file, which then holds the
    // whole database by itself.
    bool damaged = sqlite3_exec(live.h, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) != SQLITE_OK;
    if (!damaged) {
        try {
            CheckProgress shown(live, share(progress, 0, 700));
            damaged = live.column("PRAGMA integrity_check") != QStringList{QStringLiteral("ok")};
            if (!damaged)
                *at = live.contents();
        } catch (const DbError &) {
            damaged = true;
        }
    }
    if (damaged && !mayBeDamaged)
        throw DamagedError(texts::damaged());
    if (!damaged) {
        // The file becomes a backup, and a backup is one self-contained
        // file: its header must say so before it is anything else.
        live.exec("PRAGMA journal_mode = DELETE");
    }

    // The file just checked becomes the backup: a second name costs nothing
    // and stays the old database once the restored one takes the first.
    const QString keepAs = damaged ? kept.damaged : kept.sound;
    QFile::remove(keepAs);
    if (::link(QFile::encodeName(db.sqlitePath).constData(), QFile::encodeName(keepAs).constData()) != 0) {
        if (!liveBytes.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            throw DbError(liveBytes.errorString());
        copyBytes(liveBytes, keepAs, liveBytes.size(), {});
    }
    // A damaged file may keep its newest pages in the log; they go with it.
    const QString log = db.sqlitePath + QStringLiteral("-wal");
    if (QFileInfo(log).size() > 0)
        copyBytes(log, keepAs + QStringLiteral("-wal"), QFileInfo(log).size(), {});

    const QString next = db.sqlitePath + QStringLiteral(".restoring");
    QFile::remove(next);
    try {
        createPrivate(next);
        // The chosen backup was checked in full just before the user agreed;
        // its pages are keyed like the database and go in as they are.
        copyBytes(from, next, QFileInfo(from).size(), share(progress, 700, 1000));
        Handle restored(next, db.password, SQLITE_OPEN_READWRITE);
        restored.number("SELECT COUNT(*) FROM sqlite_master");
        restored.exec("PRAGMA journal_mode = WAL");
    } catch (const DbError &) {
        QFile::remove(next);
        QFile::remove(keepAs);
        QFile::remove(keepAs + QStringLiteral("-wal"));
        throw;
    }
    if (std::rename(QFile::encodeName(next).constData(), QFile::encodeName(db.sqlitePath).constData()) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(next);
        QFile::remove(keepAs);
        QFile::remove(keepAs + QStringLiteral("-wal"));
        throw DbError(texts::cannotWrite(db.sqlitePath, why));
    }
    // The old file's log and index belong to the file that is gone; no
    // desk can have opened them while the lock is held.
    QFile::remove(db.sqlitePath + QStringLiteral("-shm"));
    sqlite3_close_v2(live.h);
    live.h = nullptr;
    liveBytes.close();
    QFile::remove(db.sqlitePath + QStringLiteral("-wal"));
    QFile::setPermissions(keepAs, Layout::newFilePermissions(QFileInfo(keepAs).absolutePath()));
    return damaged ? Swapped::KeptAsDamaged : Swapped::KeptAsBackup;
}

} // namespace velmo::backup::sqlite
