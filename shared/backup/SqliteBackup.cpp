#include "shared/backup/SqliteBackup.h"
#include "shared/Layout.h"

#include "shared/Schema.h"
#include "shared/SqliteKey.h"
#include "shared/backup/BackupTexts.h"
#include "shared/tables/GenerationTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sqlcipher/sqlite3.h>
#include <sys/file.h>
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
    Handle(const QString &path, const QString &key, int flags) : password(key)
    {
        const QByteArray name = QFile::encodeName(path);
        if (sqlite3_open_v2(name.constData(), &h, flags, nullptr) != SQLITE_OK)
            fail();
        keySqlite(h, key);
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
    [[noreturn]] void fail() const
    {
        if (h && (sqlite3_errcode(h) & 0xff) == SQLITE_FULL)
            throw DiskFullError();
        throw DbError(h ? QString::fromUtf8(sqlite3_errmsg(h)) : QStringLiteral("out of memory"));
    }

    sqlite3 *h = nullptr;
    const QString password;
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
    if ((rc & 0xff) == SQLITE_FULL)
        throw DiskFullError();
    if (rc != SQLITE_DONE)
        throw DbError(QString::fromUtf8(sqlite3_errstr(rc)));
}

[[noreturn]] void failWriting(const QString &path, const QString &why)
{
    if (errno == ENOSPC || errno == EDQUOT)
        throw DiskFullError();
    throw DbError(texts::cannotWrite(path, why));
}

// The size of the encrypted pages (cipher_page_size): a backup is a whole
// number of them.
constexpr qint64 kPageSize = 4096;

void copyBytes(QFile &in, const QString &to, qint64 length, const Progress &progress)
{
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        failWriting(to, out.errorString());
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
                failWriting(to, out.errorString());
        }
        if (n < 0)
            failWriting(to, QString::fromLocal8Bit(std::strerror(errno)));
        if (n == 0)
            throw DbError(texts::cannotWrite(to, QStringLiteral("文件比预期短")));
        done += n;
        if (progress)
            progress(done, length);
    }
    // A backup is only a backup once it is on the disk.
    if (::fsync(out.handle()) != 0)
        failWriting(to, QString::fromLocal8Bit(std::strerror(errno)));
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
        failWriting(path, f.errorString());
    f.setPermissions(Layout::newFilePermissions(QFileInfo(path).absolutePath()));
}

// Copies what `source` reads in its open read transaction into the new
// file `target`, which ends up one self-contained file.
Contents copyReading(Handle &source, const QString &target, const Progress &progress)
{
    Contents at;
    try {
        at = source.contents();
        createPrivate(target);
        Handle dest(target, source.password, SQLITE_OPEN_READWRITE);
        pump(dest, source, progress);
    } catch (const DbError &) {
        // A page that no longer decrypts stops the copy; the user must hear
        // that the database is damaged, not that the backup failed.
        if (!soundAsSeenBy(source))
            throw DamagedError(texts::damaged());
        throw;
    }
    {
        // A backup is one self-contained file: no write-ahead log beside it.
        Handle dest(target, source.password, SQLITE_OPEN_READWRITE);
        dest.exec("PRAGMA journal_mode = DELETE");
    }
    return at;
}

// Starts a read transaction: everything read until it ends is one moment
// of the database, while other desks go on writing into the log.
void beginRead(Handle &h)
{
    h.exec("BEGIN");
    // A wrong key fails here, before any page of the tables is read.
    h.number("SELECT COUNT(*) FROM sqlite_master");
}

QString markerPath(const QString &dbPath)
{
    return dbPath + QStringLiteral(".restore-lock");
}

// How long a restore waits for a desk in the middle of a save, in rounds of
// the handle's busy timeout.
constexpr int kHoldRounds = 6;

} // namespace

Contents copy(const ConnectionSettings &db, const QString &target, const Progress &progress)
{
    Handle source(db.sqlitePath, db.password, SQLITE_OPEN_READWRITE);
    beginRead(source);
    const Contents at = copyReading(source, target, progress);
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
    const qint64 size = QFileInfo(path).size();
    // Cut short inside a page: no key makes that whole again.
    if (size == 0 || size % kPageSize != 0)
        throw DbError(texts::backupTruncated(size, (size / kPageSize + 1) * kPageSize));
    std::optional<Handle> h;
    try {
        h.emplace(path, password, SQLITE_OPEN_READONLY);
    } catch (const DbError &e) {
        throw DbError(texts::cannotOpenBackup(e.message()));
    }
    try {
        // Wrong key or no database at all: the first read says so
        // (SQLITE_NOTADB). A damaged first page reads the same and cannot be
        // told apart; a first page that decrypted but counts more pages than
        // the file holds, or points at pages that do not read
        // (SQLITE_CORRUPT), is damage.
        h->number("SELECT COUNT(*) FROM sqlite_master");
    } catch (const DbError &e) {
        if ((sqlite3_errcode(h->h) & 0xff) != SQLITE_CORRUPT)
            throw DbError(texts::cannotOpenBackup(e.message()));
        throw DbError(texts::backupDamaged());
    }
    try {
        QStringList problems;
        {
            CheckProgress shown(*h, progress);
            problems = h->column("PRAGMA integrity_check");
        }
        if (problems != QStringList{QStringLiteral("ok")})
            throw DbError(texts::backupDamaged());
        return h->contents();
    } catch (const DbError &) {
        throw DbError(texts::backupDamaged());
    }
}

RestoreMarker::RestoreMarker(const QString &dbPath)
{
    const QString path = markerPath(dbPath);
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0)
        throw DbError(texts::cannotWrite(path, QString::fromLocal8Bit(std::strerror(errno))));
    // Every desk that may write the database must be able to look at it.
    QFile::setPermissions(path, Layout::newFilePermissions(QFileInfo(path).absolutePath()));
    // Desks only look for a moment; another restore holds it for minutes.
    for (int attempt = 0; ::flock(m_fd, LOCK_EX | LOCK_NB) != 0; ++attempt) {
        if (errno != EWOULDBLOCK || attempt == 60) {
            ::close(m_fd);
            throw DbError(texts::busy());
        }
        ::usleep(50000);
    }
}

RestoreMarker::~RestoreMarker()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RestoreMarker::isHeld(const QString &dbPath)
{
    const int fd = ::open(QFile::encodeName(markerPath(dbPath)).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

std::unique_ptr<RestoreMarker> RestoreMarker::tryTake(const QString &dbPath)
{
    const int fd = ::open(QFile::encodeName(markerPath(dbPath)).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return nullptr;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<RestoreMarker> m(new RestoreMarker);
    m->m_fd = fd;
    return m;
}

QString preparedPath(const ConnectionSettings &db)
{
    return db.sqlitePath + QStringLiteral(".restoring");
}

void removeLeftovers(const ConnectionSettings &db)
{
    const QString next = preparedPath(db);
    for (const char *suffix : {"", "-wal", "-shm", "-journal", ".lock"})
        QFile::remove(next + QLatin1String(suffix));
}

void prepare(const ConnectionSettings &db, const QString &from, const Progress &progress)
{
    const QString next = preparedPath(db);
    removeLeftovers(db);
    try {
        createPrivate(next);
        // The chosen backup was checked in full just before the user agreed;
        // its pages are keyed like the database and go in as they are.
        copyBytes(from, next, QFileInfo(from).size(), share(progress, 0, 600));
        ConnectionSettings prepared = db;
        prepared.sqlitePath = next;
        auto c = openConnection(prepared);
        // A backup of an older program comes up to this one's schema here,
        // before anything of the live database is touched.
        ensureSchema(*c, kSchemaVersion, share(progress, 600, 1000));
        Transaction tx(*c);
        GenerationTable::renew(*c);
        tx.commit();
        c->query(QStringLiteral("PRAGMA journal_mode = DELETE"));
    } catch (const DbError &) {
        removeLeftovers(db);
        throw;
    }
    if (progress)
        progress(1, 1);
}

struct Hold::Handles {
    Handles(const ConnectionSettings &db)
        : settings(db), source(preparedPath(db), db.password, SQLITE_OPEN_READWRITE),
          live(db.sqlitePath, db.password, SQLITE_OPEN_READWRITE)
    {
    }
    ~Handles()
    {
        // Before the commit, this rolls the live database's write
        // transaction back: nothing of the restore reaches it.
        if (b)
            sqlite3_backup_finish(b);
    }
    ConnectionSettings settings;
    Handle source, live;
    sqlite3_backup *b = nullptr;
};

Hold::Hold(const ConnectionSettings &db) : m(std::make_unique<Handles>(db))
{
    beginRead(m->source);
    m->source.exec("COMMIT");
    m->b = sqlite3_backup_init(m->live.h, "main", m->source.h, "main");
    if (!m->b)
        m->live.fail();
    // A step of no pages begins the live database's write transaction and
    // keeps it open across the steps to come: from here on no other desk
    // can write, while every desk can still read.
    int rc;
    for (int round = 1; (rc = sqlite3_backup_step(m->b, 0)) == SQLITE_BUSY || rc == SQLITE_LOCKED; ++round) {
        if (round == kHoldRounds)
            throw DbError(texts::writerBusy());
        sqlite3_sleep(50);
    }
    if (rc != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errstr(rc)));
}

Hold::~Hold() = default;

Contents Hold::copyHeld(const QString &target, const Progress &progress)
{
    // A second connection reads what the held one will overwrite: the
    // database of this very moment, which nobody can change any more.
    Handle held(m->settings.sqlitePath, m->settings.password, SQLITE_OPEN_READWRITE);
    beginRead(held);
    const Contents at = copyReading(held, target, progress);
    held.exec("COMMIT");
    return at;
}

void Hold::commit(const Progress &progress)
{
    int rc;
    do {
        rc = sqlite3_backup_step(m->b, kPagesPerStep);
        if (progress) {
            const int total = sqlite3_backup_pagecount(m->b);
            progress(total - sqlite3_backup_remaining(m->b), total);
        }
    } while (rc == SQLITE_OK);
    const int finished = sqlite3_backup_finish(m->b);
    m->b = nullptr;
    if (((rc != SQLITE_DONE ? rc : finished) & 0xff) == SQLITE_FULL)
        throw DiskFullError();
    if (rc != SQLITE_DONE || finished != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errstr(rc != SQLITE_DONE ? rc : finished)));
}

bool replaceDamaged(const ConnectionSettings &db, const QString &keepAs, QString *keptAt)
{
    Handle live(db.sqlitePath, db.password, SQLITE_OPEN_READWRITE);
    sqlite3_busy_timeout(live.h, 0);
    // An exclusive lock in WAL mode is only granted while no other
    // connection has the file open, and in this locking mode it is held
    // until the handle closes; the log's index then lives in this process's
    // memory, not in -shm.
    live.exec("PRAGMA locking_mode = EXCLUSIVE");
    if (sqlite3_exec(live.h, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        if ((sqlite3_errcode(live.h) & 0xff) == SQLITE_BUSY)
            return false;
        live.fail();
    }
    live.exec("COMMIT");
    // Closing this handle must leave the names alone: by then they belong
    // to the restored file, which other desks may already have opened.
    int persist = 1;
    sqlite3_file_control(live.h, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    const QString log = db.sqlitePath + QStringLiteral("-wal");
    // Pages still in the log go into the file where they still can.
    const bool logEmpty = sqlite3_exec(live.h, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) == SQLITE_OK &&
                          QFileInfo(log).size() == 0;

    // The damaged file is kept by second names: nothing here opens it.
    const auto linkAs = [&](const QString &kept) {
        QFile::remove(kept);
        QFile::remove(kept + QStringLiteral("-wal"));
        if (!logEmpty && QFileInfo::exists(log) &&
            ::link(QFile::encodeName(log).constData(), QFile::encodeName(kept + QStringLiteral("-wal")).constData()) != 0)
            return false;
        return ::link(QFile::encodeName(db.sqlitePath).constData(), QFile::encodeName(kept).constData()) == 0;
    };
    QString kept = keepAs;
    if (!linkAs(kept)) {
        if (errno != EXDEV)
            throw DbError(texts::cannotWrite(kept, QString::fromLocal8Bit(std::strerror(errno))));
        kept = QFileInfo(db.sqlitePath).absoluteDir().filePath(QFileInfo(keepAs).fileName());
        if (!linkAs(kept))
            throw DbError(texts::cannotWrite(kept, QString::fromLocal8Bit(std::strerror(errno))));
    }
    *keptAt = kept;
    // The restored file must never meet the old file's log: it would read
    // those pages as its own.
    if (!logEmpty && QFileInfo::exists(log) && ::unlink(QFile::encodeName(log).constData()) != 0)
        throw DbError(texts::cannotWrite(log, QString::fromLocal8Bit(std::strerror(errno))));
    if (std::rename(QFile::encodeName(preparedPath(db)).constData(), QFile::encodeName(db.sqlitePath).constData()) != 0)
        throw DbError(texts::cannotWrite(db.sqlitePath, QString::fromLocal8Bit(std::strerror(errno))));
    return true;
}

} // namespace velmo::backup::sqlite
