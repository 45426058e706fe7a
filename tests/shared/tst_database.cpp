// The data layer on both engines: schema, encryption, parameters, transactions.
#include "common/TestSupport.h"
#include "shared/DataModule.h"
#include "shared/DbFileModes.h"
#include "shared/InstallSettings.h"
#include "shared/Schema.h"
#include "shared/tables/CompanyTable.h"
#include "shared/tables/DirTable.h"
#include "shared/tables/OperatorTable.h"
#include "shared/tables/RecordTable.h"
#include "shared/tables/TempRecordTable.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmo;
using velmo::test::TestDb;
using velmo::test::together;

class TstDatabase : public QObject
{
    Q_OBJECT
  private slots:
    void schemaHasEveryTable();
    void schemaIsCreatedOnceAndKept();
    void sqliteFileIsUnreadableWithoutKey();
    void engineErrorsFollowTheProgramsWords();
    void othersLoseAccessToTheFiles_data();
    void othersLoseAccessToTheFiles();
    void unchangeableModeIsToldOnce();
    void textRoundTripsThroughParameters_data();
    void textRoundTripsThroughParameters();
    void searchPatternsKeepTypedWildcards();
    void failedTransactionLeavesRowAsItWas();
    void blobsAndNulls();
    void readingAColumnTheResultLacksIsCaught();
    void loginNameMatchesWithoutRegardToCase();
    void pageReturnsTheRanksOfTheList_data();
    void pageReturnsTheRanksOfTheList();
    void tempTableKeepsAppendOrder();
    void recordNumbersAreUnique();
    void simultaneousSavesStoreANumberOnce();
    void olderDatabaseWithDuplicateNumbers();
    void severalCopiesCreateANewDatabaseAtOnce();
    void jobRowsBelongToTheirJob();
    void repeatedStatementsSeeTheDatabaseAsItIsNow();
};

namespace
{

// Fields holding only a number and a name; the name defaults so rows that share a number can still
// be told apart by name.
Fields numbered(const QString &number, const QString &name = QStringLiteral("来访者"))
{
    return {{RecordTable::col::I_BianBho, number}, {RecordTable::col::C_XingMing, name}};
}

// Counts rows with the number by raw SQL, so the answer does not depend on any RecordTable check.
qint64 holders(Connection &c, const QString &number)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE I_BianBho = ?").arg(tbl::Record), {number});
}

// Turns the database into one as the first version of the programs left it.
void makeFirstVersion(Connection &c)
{
    // VelmoSchema goes with the data tables, so ensureSchema(c, 1) rebuilds everything as version
    // 1 and records that version.
    for (const QString &t :
         {QStringLiteral("VelmoSchema"), tbl::Company, tbl::Operator, tbl::Record, tbl::TempRecord, tbl::Dir, tbl::Generation})
        c.exec(QStringLiteral("DROP TABLE %1").arg(t));
    ensureSchema(c, 1);
}

} // namespace

void TstDatabase::schemaHasEveryTable()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    // Every column the programs use can be named in a statement on an empty table.
    const QList<QPair<QString, QStringList>> tables = {
        {tbl::Company, CompanyTable::columns()},
        {tbl::Operator, OperatorTable::columns()},
        {tbl::Record, QStringList(RecordTable::columns()) << RecordTable::col::ID},
        {tbl::TempRecord, TempRecordTable::columns()},
        {tbl::Dir, {DirTable::col::ID, DirTable::col::PID, DirTable::col::Caption}}};
    for (const auto &t : tables) {
        // A misspelt or missing column would make the statement throw; an empty result shows that
        // every name exists.
        const Rows rows = c->query(QStringLiteral("SELECT %1 FROM %2").arg(t.second.join(QLatin1String(", ")), t.first));
        QVERIFY2(rows.isEmpty(), qPrintable(t.first));
    }
    // The record key is given by the database and grows.
    const qint64 a = RecordTable::insert(*c, {{RecordTable::col::I_BianBho, QStringLiteral("2017081801")}});
    const qint64 b = RecordTable::insert(*c, {{RecordTable::col::I_BianBho, QStringLiteral("2017081802")}});
    QVERIFY(a >= 1);
    QCOMPARE(b, a + 1);
    QCOMPARE(RecordTable::maxId(*c), b);
}

void TstDatabase::schemaIsCreatedOnceAndKept()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    {
        auto c = db.connect();
        DirTable::insert(*c, 1, 0, QStringLiteral("个体咨询"));
    }
    auto c = db.connect();
    ensureSchema(*c); // a second start must not recreate or empty anything
    bool found = false;
    // The column is named in lower case, which works because row lookups ignore case.
    QCOMPARE(DirTable::byId(*c, 1, &found).text(QStringLiteral("caption")), QStringLiteral("个体咨询"));
    QVERIFY(found);
    // Only the owner may read the embedded engine's file: group and others have neither read nor
    // write.
    if (c->engine() == Engine::SQLite) {
        const auto perms = QFile::permissions(db.dbSettings().sqlitePath);
        QVERIFY(perms & QFileDevice::ReadOwner);
        QVERIFY(!(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther)));
    }
}

void TstDatabase::sqliteFileIsUnreadableWithoutKey()
{
    if (test::engineUnderTest() != Engine::SQLite)
        QSKIP("the file encryption belongs to the embedded engine");
    TestDb db;
    VELMO_REQUIRE_DB(db);
    {
        auto c = db.connect();
        RecordTable::insert(*c, {{RecordTable::col::C_XingMing, QStringLiteral("张秘密")}});
    }
    QFile f(db.dbSettings().sqlitePath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The file does not begin with the plain SQLite header, and the clear text of a stored name
    // appears nowhere in it.
    QVERIFY(!bytes.startsWith("SQLite format 3"));
    QVERIFY(!bytes.contains(QStringLiteral("张秘密").toUtf8()));

    ConnectionSettings wrong = db.dbSettings();
    wrong.password = QStringLiteral("not the key");
    // Opening with a wrong password fails at once with DbError.
    QVERIFY_THROWS_EXCEPTION(DbError, openConnection(wrong));

    // Only when the sqlite3 tool is installed: the plain tool cannot read the encrypted file and
    // reports "not a database".
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (!sqlite3.isEmpty()) {
        QProcess p;
        p.start(sqlite3, {db.dbSettings().sqlitePath, QStringLiteral("SELECT count(*) FROM sqlite_master;")});
        QVERIFY(p.waitForFinished());
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("not a database")));
    }
}

namespace
{
// Masks st_mode with 07777 to keep the permission, set-id and sticky bits; answers -1 if stat
// fails.
int modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}
bool setMode(const QString &path, int mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}
} // namespace

void TstDatabase::engineErrorsFollowTheProgramsWords()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    // One statement names an unknown column, the other is not valid SQL; both must throw.
    for (const QString &sql : {QStringLiteral("SELECT nosuchcolumn FROM Dir"), QStringLiteral("SELEC 1")}) {
        try {
            c->query(sql);
            QFAIL("the statement ran");
        } catch (const DbError &e) {
            QVERIFY(!e.engineText().isEmpty());
            // The message is the program's own text, a carriage return, and then the engine's
            // text.
            QCOMPARE(e.message(), QStringLiteral("数据库操作失败\r") + e.engineText());
            // what() gives the same text as message().
            QCOMPARE(QString::fromStdString(e.what()), e.message());
        }
    }
    // The program's own messages stay as they are.
    QCOMPARE(DbError(QStringLiteral("数据库未连接")).message(), QStringLiteral("数据库未连接"));
}

void TstDatabase::othersLoseAccessToTheFiles_data()
{
    // Modes of the file, -wal and -shm as found (copied, restored, made by
    // hand) and as left once a program has opened the database.
    QTest::addColumn<bool>("heldOpen"); // another desk has it open: -wal and -shm are there
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<QList<int>>("after");
    // Others lose read access while the group keeps its rights: 0644 becomes 0640.
    QTest::newRow("readable by all") << true << QList<int>{0644, 0644, 0644} << QList<int>{0640, 0640, 0640};
    // Likewise 0666 becomes 0660: others lose read and write.
    QTest::newRow("writable by all") << true << QList<int>{0666, 0666, 0666} << QList<int>{0660, 0660, 0660};
    QTest::newRow("shared with a group") << true << QList<int>{0660, 0660, 0660} << QList<int>{0660, 0660, 0660};
    QTest::newRow("private") << true << QList<int>{0600, 0600, 0600} << QList<int>{0600, 0600, 0600};
    // Bits for others alone are cleared, and nothing is given to the group, so each file ends at
    // 0600.
    QTest::newRow("others only") << true << QList<int>{0604, 0606, 0607} << QList<int>{0600, 0600, 0600};
    // The journal files follow the database file: nobody reads one who cannot read the other.
    QTest::newRow("side files wider") << true << QList<int>{0640, 0666, 0644} << QList<int>{0640, 0640, 0640};
    // Side files narrower than the database file are widened to match its 0660.
    QTest::newRow("side files narrower") << true << QList<int>{0660, 0600, 0600} << QList<int>{0660, 0660, 0660};
    // New side files take the database file's mode once it is mended.
    QTest::newRow("closed, readable by all") << false << QList<int>{0644} << QList<int>{0640, 0640, 0640};
}

void TstDatabase::othersLoseAccessToTheFiles()
{
    if (test::engineUnderTest() != Engine::SQLite)
        QSKIP("the database file belongs to the embedded engine");
    QFETCH(bool, heldOpen);
    QFETCH(QList<int>, before);
    QFETCH(QList<int>, after);
    TestDb db;
    VELMO_REQUIRE_DB(db);
    const QString path = db.dbSettings().sqlitePath;
    const QStringList files{path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
    // This connection writes a row and, while it stays open, leaves the -wal and -shm files in
    // place.
    auto other = db.connect();
    DirTable::insert(*other, 1, 0, QStringLiteral("个体咨询"));
    // Closing the other desk removes the side files, so only the database file is left to set.
    if (!heldOpen)
        other.reset();
    // The before list may be shorter than the file list; only the files it names are set.
    for (int i = 0; i < before.size(); ++i)
        QVERIFY(setMode(files[i], before[i]));
    // Opening this connection is what mends the modes.
    auto c = db.connect();
    // A null found pointer is accepted by byId.
    QCOMPARE(DirTable::byId(*c, 1, nullptr).text(DirTable::col::Caption), QStringLiteral("个体咨询"));
    for (int i = 0; i < files.size(); ++i)
        QCOMPARE(QString::number(modeOf(files[i]), 8), QString::number(after[i], 8));
    // When every mode could be changed, no warning is waiting.
    QCOMPARE(takeFileModeWarning(), QString());
}

void TstDatabase::unchangeableModeIsToldOnce()
{
    // A file of another user keeps its mode whatever this program does; the
    // user is told once. Needs a second user: the test runs the program's
    // side as "nobody" in a child process.
    if (test::engineUnderTest() != Engine::SQLite)
        QSKIP("the database file belongs to the embedded engine");
    if (::geteuid() != 0)
        QSKIP("needs to run as root to act as another user");
    QTemporaryDir dir;
    // The directory is opened to every user, so the child process can create files beside the
    // database.
    QVERIFY(setMode(dir.path(), 0777));
    ConnectionSettings dbSettings;
    dbSettings.sqlitePath = dir.filePath(QStringLiteral("Adata.db"));
    dbSettings.password = QStringLiteral("!*^5tqRwZe(+mPaV~=");
    {
        auto c = openConnection(dbSettings);
        ensureSchema(*c);
    }
    // The file now belongs to root with mode 0666, and a process running as another user cannot
    // change that mode.
    QVERIFY(setMode(dbSettings.sqlitePath, 0666));

    // The child reports what it saw through this pipe.
    int out[2];
    QVERIFY(::pipe(out) == 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::close(out[0]);
        // The child drops to another group and user; if that fails it exits with 3, which fails
        // the exit-status check in the parent.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        InstallSettings s;
        s.sqlitePath = dbSettings.sqlitePath;
        s.databasePassword = dbSettings.password;
        InstallSettings::setCurrent(s);
        // Captures every message the program would show, with its icon, instead of showing it.
        test::ScriptedResponder answers;
        TTData first, second; // a start, and the generator's data module in the same program
        first.DataModuleCreate();
        second.DataModuleCreate();
        // Four fields separated by '|': the message texts, how many messages were shown, the first
        // message's icon, and whether the second module has the database open.
        const QByteArray shown =
            answers.texts().join(QLatin1Char('\n')).toUtf8() + '|' + QByteArray::number(answers.calls().size()) + '|' +
            QByteArray::number(int(answers.calls().value(0).icon)) + '|' + QByteArray(second.isOpen() ? "open" : "closed");
        // _exit ends the child without running exit handlers or the static destructors it shares
        // with the parent; a short write exits with 4.
        const bool ok = ::write(out[1], shown.constData(), size_t(shown.size())) == shown.size();
        ::_exit(ok ? 0 : 4);
    }
    ::close(out[1]);
    QByteArray got;
    char buf[4096];
    // Reads until end of file, which comes when the child exits and its end of the pipe closes.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        got.append(buf, n);
    ::close(out[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // The child must have exited normally with 0, so dropping privileges and writing both worked.
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    const QList<QByteArray> parts = got.split('|');
    QCOMPARE(parts.size(), 4);
    QVERIFY2(QString::fromUtf8(parts[0]).startsWith(
                 QStringLiteral("数据库文件的权限无法修改，本机其他用户仍可读取：\r%1（").arg(dbSettings.sqlitePath)),
             parts[0].constData());
    QCOMPARE(parts[1], QByteArray("1")); // once, for two openings
    QCOMPARE(parts[2], QByteArray::number(int(MsgIcon::Warning)));
    QCOMPARE(parts[3], QByteArray("open")); // and the database is still used
    // The mode is still 0666: the program could not change it and went on using the database.
    QCOMPARE(modeOf(dbSettings.sqlitePath), 0666);
}

void TstDatabase::textRoundTripsThroughParameters_data()
{
    // What was typed, and what is read back: the same text, except the
    // characters no engine can hold everywhere, which become U+FFFD.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    const QChar bom(0xFEFF), fffd(QChar::ReplacementCharacter), nul(0);
    const QChar high(0xD83D), low(0xDE00);
    // A row whose text must read back exactly as typed.
    auto same = [](const char *name, const QString &t) { QTest::newRow(name) << t << t; };
    same("quote", QStringLiteral("O'Brien"));
    // Statement text passed as a parameter is stored as data; the check on Dir at the end of the
    // case shows it never ran.
    same("statement", QStringLiteral("x'); DROP TABLE Dir; --"));
    same("percent", QStringLiteral("100%"));
    same("chinese", QStringLiteral("来访者情况简要叙述：焦虑、失眠"));
    same("blanks and breaks", QStringLiteral("  两端空白\r\n第二行\n\t "));
    same("question mark", QStringLiteral("为什么?是'?'"));
    same("leading U+FEFF", bom + QStringLiteral("张三"));
    same("U+FEFF only", QString(bom));
    same("two U+FEFF", QString(2, bom) + QStringLiteral("x"));
    same("U+FEFF inside", QStringLiteral("张") + bom + QStringLiteral("三"));
    same("surrogate pair", QStringLiteral("记录") + high + low);
    same("U+FFFD typed", QStringLiteral("a") + fffd);
    same("noncharacters", QStringLiteral("a") + QChar(0xFFFE) + QChar(0xFFFF));
    same("control characters", QStringLiteral("a\x01\x1f\x7f b"));
    // A NUL is replaced by U+FFFD wherever it stands, and the characters around it are kept.
    QTest::newRow("NUL inside") << QStringLiteral("张") + nul + QStringLiteral("三")
                                << QStringLiteral("张") + fffd + QStringLiteral("三");
    QTest::newRow("NUL only") << QString(nul) << QString(fffd);
    QTest::newRow("NUL first") << nul + QStringLiteral("2024031501") << fffd + QStringLiteral("2024031501");
    QTest::newRow("lone high surrogate") << QStringLiteral("a") + high << QStringLiteral("a") + fffd;
    QTest::newRow("lone low surrogate") << low + QStringLiteral("b") << fffd + QStringLiteral("b");
    // A low surrogate before a high one forms no pair, so each becomes its own U+FFFD.
    QTest::newRow("pair reversed") << QString(low) + high << QString(2, fffd);
    QTest::newRow("U+FEFF and NUL") << QString(bom) + nul << QString(bom) + fffd;
}

void TstDatabase::textRoundTripsThroughParameters()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    // The page column gets the text twice around a line break, so the replacement is seen inside a
    // longer value.
    const QString longText = text + QStringLiteral("\n") + text;
    const qint64 id = RecordTable::insert(
        *c,
        {{RecordTable::col::I_BianBho, text}, {RecordTable::col::C_XingMing, text}, {RecordTable::col::C_ZiXunJiLu1, longText}});
    bool found = false;
    // Found by the text as typed: the lookup's parameter is stored the same way.
    Row r = RecordTable::byNumber(*c, text, &found);
    QVERIFY(found);
    QCOMPARE(r.integer(RecordTable::col::ID), id);
    QCOMPARE(r.text(RecordTable::col::I_BianBho), stored);
    QCOMPARE(r.text(RecordTable::col::C_XingMing), stored);
    // The same column read through a lower-case name.
    QCOMPARE(r.text(QStringLiteral("c_xingming")), stored);
    QCOMPARE(r.text(RecordTable::col::C_ZiXunJiLu1), stored + QStringLiteral("\n") + stored);
    // Saving what was read back changes nothing more.
    r = RecordTable::byNumber(*c, stored, &found);
    QVERIFY(found);
    QCOMPARE(r.integer(RecordTable::col::ID), id);
    // Nothing reads as the empty number.
    RecordTable::byNumber(*c, QString(), &found);
    QVERIFY(!found);
    // Dir still exists and is empty: the query would throw if the table had been dropped.
    QCOMPARE(c->scalar(QStringLiteral("SELECT COUNT(*) FROM Dir")), 0);
}

void TstDatabase::searchPatternsKeepTypedWildcards()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    for (const QString &name : {QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王_五"), QStringLiteral("Anna")})
        RecordTable::insert(*c, {{RecordTable::col::C_XingMing, name}});
    // A row whose name is null; no pattern counts it.
    RecordTable::insert(*c, {{RecordTable::col::C_XingMing, QVariant()}});
    auto count = [&](const QString &text) {
        RecordTable::Filter f;
        f.contains(RecordTable::col::C_XingMing, text);
        return RecordTable::count(*c, f);
    };
    QCOMPARE(count(QStringLiteral("三")), 1);
    QCOMPARE(count(QStringLiteral("%")), 4); // a typed wildcard keeps its meaning; null never matches
    // "_" is a wildcard too, matching any single character, so all four names count.
    QCOMPARE(count(QStringLiteral("_")), 4);
    QCOMPARE(count(QStringLiteral("anna")), 1); // Latin letters without regard to case
    // A lone quote is searched as text: no error, and no name contains one.
    QCOMPARE(count(QStringLiteral("'")), 0);
    RecordTable::Filter age;
    // equals compares the whole value, so the one-character name matches no record.
    age.equals(RecordTable::col::C_XingMing, QStringLiteral("张"));
    QCOMPARE(RecordTable::count(*c, age), 0);
}

void TstDatabase::failedTransactionLeavesRowAsItWas()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    const qint64 id = RecordTable::insert(*c, {{RecordTable::col::C_XingMing, QStringLiteral("原名")}});
    try {
        // The exception leaves this scope before commit, so the transaction is destroyed
        // uncommitted; the row read below shows the update was undone.
        Transaction tx(*c);
        RecordTable::update(*c, id, {{RecordTable::col::C_XingMing, QStringLiteral("新名")}});
        // The table does not exist, so this statement fails after the update has already run.
        c->exec(QStringLiteral("INSERT INTO NoSuchTable VALUES (1)"));
        tx.commit();
        QFAIL("the statement should have failed");
    } catch (const DbError &e) {
        QVERIFY(!e.message().isEmpty());
    }
    QVERIFY(!c->inTransaction());
    bool found = false;
    QCOMPARE(RecordTable::byId(*c, id, &found).text(RecordTable::col::C_XingMing), QStringLiteral("原名"));
    // The connection stays usable after the rollback.
    Transaction tx(*c);
    RecordTable::update(*c, id, {{RecordTable::col::C_XingMing, QStringLiteral("新名")}});
    tx.commit();
    QCOMPARE(RecordTable::byId(*c, id, &found).text(RecordTable::col::C_XingMing), QStringLiteral("新名"));
}

void TstDatabase::blobsAndNulls()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    QByteArray photo;
    // 70000 bytes cycling through every byte value, NUL included, so the blob is larger than 64
    // KiB.
    for (int i = 0; i < 70000; ++i)
        photo.append(char(i % 256));
    OperatorTable::insert(
        *c, {{OperatorTable::col::I_YuanGongID, QStringLiteral("CZ001")}, {OperatorTable::col::V_XiangPian, photo}});
    OperatorTable::insert(
        *c, {{OperatorTable::col::I_YuanGongID, QStringLiteral("CZ002")}, {OperatorTable::col::V_XiangPian, QVariant()}});
    bool found = false;
    QCOMPARE(OperatorTable::byNumber(*c, QStringLiteral("CZ001"), &found).blob(OperatorTable::col::V_XiangPian), photo);
    const Row second = OperatorTable::byNumber(*c, QStringLiteral("CZ002"), &found);
    // A null blob stays null instead of becoming an empty array.
    QVERIFY(second.isNull(OperatorTable::col::V_XiangPian));
    // A page column never written reads as empty text.
    const qint64 id = RecordTable::insert(*c, {{RecordTable::col::C_ZiXunJiLu1, QStringLiteral("第一页")}});
    const Row r = RecordTable::byId(*c, id, &found);
    // A page column never written is null, and text() still answers the empty string for it.
    QVERIFY(r.isNull(RecordTable::col::C_ZiXunJiLu2));
    QCOMPARE(r.text(RecordTable::col::C_ZiXunJiLu2), QString());
}

void TstDatabase::readingAColumnTheResultLacksIsCaught()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    bool found = false;
    const qint64 id = RecordTable::insert(*c, {{RecordTable::col::I_BianBho, QStringLiteral("0001")}});
    const Row r = RecordTable::byId(*c, id, &found);
    QVERIFY(found);
    // Names are matched without regard to case; a misspelt one is a fault,
    // whichever way the row is read, and `has` is the way to ask.
    QCOMPARE(r.text(QStringLiteral("i_bianbho")), QStringLiteral("0001"));
    const QString misspelt = QStringLiteral("I_BianHao");
    QVERIFY(!r.has(misspelt));
    // Each reader throws std::logic_error for a name the row lacks; only has() answers without
    // throwing.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, r.text(misspelt));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, r.integer(misspelt));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, r.blob(misspelt));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, r.isNull(misspelt));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, r.value(misspelt));
    // A column the statement did not select is missing just the same.
    const Rows page = RecordTable::page(*c, RecordTable::Filter::all(), 1, 1, 1);
    QCOMPARE(page.size(), 1);
    QVERIFY_THROWS_EXCEPTION(std::logic_error, page.first().text(RecordTable::col::C_ZiXunJiLu1));
    // A row made by hand is checked the same way.
    Row handMade;
    handMade.set(RecordTable::col::C_XingMing, QStringLiteral("张三"));
    // A row built with set() has only the columns that were set.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, handMade.text(RecordTable::col::C_XingBie));
}

void TstDatabase::loginNameMatchesWithoutRegardToCase()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    // Accounts with a name only; the second name contains a quote.
    OperatorTable::insert(*c, {{OperatorTable::col::C_XingMing, QStringLiteral("Admin")}});
    OperatorTable::insert(*c, {{OperatorTable::col::C_XingMing, QStringLiteral("d'Arc")}});
    QCOMPARE(OperatorTable::byName(*c, QStringLiteral("ADMIN")).size(), 1);
    QCOMPARE(OperatorTable::byName(*c, QStringLiteral("D'ARC")).size(), 1);
    // The whole name must match: a prefix finds nothing.
    QCOMPARE(OperatorTable::byName(*c, QStringLiteral("Adm")).size(), 0);
}

void TstDatabase::pageReturnsTheRanksOfTheList_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("rankHigh");
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<int>("expectedLow");
    // A page runs from rankHigh down to rankHigh − pageSize + 1, but never below 1: here 65 − 30 +
    // 1 = 36.
    QTest::newRow("65/30 page 1") << 65 << 65 << 30 << 36;
    // 35 − 30 + 1 = 6, so ranks 35 down to 6.
    QTest::newRow("65/30 page 2") << 65 << 35 << 30 << 6;
    // 5 − 30 + 1 is below 1, so the page stops at rank 1 and holds 5 rows.
    QTest::newRow("65/30 last page") << 65 << 5 << 30 << 1;
    QTest::newRow("60/30 page 2") << 60 << 30 << 30 << 1;
    QTest::newRow("single page") << 7 << 7 << 30 << 1;
    // With a page size of 1 the page is the single rank 4.
    QTest::newRow("page size 1") << 9 << 4 << 1 << 4;
}

void TstDatabase::pageReturnsTheRanksOfTheList()
{
    QFETCH(int, total);
    QFETCH(int, rankHigh);
    QFETCH(int, pageSize);
    QFETCH(int, expectedLow);
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    // Numbers go in shuffled; rank r is the r-th number in text order. "10" sorts before "9".
    QStringList numbers;
    for (int i = 1; i <= total; ++i)
        numbers << QStringLiteral("2017%1").arg(i);
    std::sort(numbers.begin(), numbers.end());
    QStringList shuffled = numbers;
    // Reversed, then rotated by a third, so the insert order matches neither text order nor its
    // reverse.
    std::reverse(shuffled.begin(), shuffled.end());
    std::rotate(shuffled.begin(), shuffled.begin() + shuffled.size() / 3, shuffled.end());
    Transaction tx(*c);
    for (const QString &n : shuffled)
        RecordTable::insert(*c, {{RecordTable::col::I_BianBho, n}, {RecordTable::col::C_XingMing, QStringLiteral("客")}});
    tx.commit();
    const Rows rows = RecordTable::page(*c, RecordTable::Filter::all(), total, rankHigh, pageSize);
    QCOMPARE(rows.size(), rankHigh - expectedLow + 1);
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(rows[i].text(RecordTable::col::I_BianBho), numbers.at(rankHigh - 1 - i));
    // The same ranks through a filter that every record meets.
    RecordTable::Filter f;
    // Every record holds this name, so the filtered page must give the same ranks as the
    // unfiltered one.
    f.contains(RecordTable::col::C_XingMing, QStringLiteral("客"));
    const Rows filtered = RecordTable::page(*c, f, total, rankHigh, pageSize);
    QCOMPARE(filtered.size(), rows.size());
    QCOMPARE(filtered.first().text(RecordTable::col::I_BianBho), rows.first().text(RecordTable::col::I_BianBho));
}

void TstDatabase::tempTableKeepsAppendOrder()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    // A row appended and then cleared, so the read below sees only this run's rows.
    TempRecordTable::append(*c, {{TempRecordTable::col::I_BianBho, QStringLiteral("old")}});
    TempRecordTable::clear(*c);
    // Neither sorted nor trimmed: the trailing blank and the order must both come back unchanged.
    const QStringList order = {QStringLiteral("2017081803 "), QStringLiteral("2017081801"), QStringLiteral("2017081802")};
    for (const QString &n : order)
        TempRecordTable::append(*c, {{TempRecordTable::col::I_BianBho, n}});
    QStringList got;
    for (const Row &r : TempRecordTable::all(*c))
        got << r.text(TempRecordTable::col::I_BianBho);
    QCOMPARE(got, order);
    bool found = false;
    // With an empty job key, first answers the earliest appended row.
    QCOMPARE(TempRecordTable::first(*c, QString(), &found).text(TempRecordTable::col::I_BianBho), order.first());
}

void TstDatabase::recordNumbersAreUnique()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    RecordTable::insert(*c, numbered(QStringLiteral("2017081801")));
    // The database itself refuses a second row with the number, and says why.
    try {
        // A plain insert, not the checked insertNumbered, so the refusal comes from the database's
        // unique constraint.
        RecordTable::insert(*c, numbered(QStringLiteral("2017081801")));
        QFAIL("a second row with the number was stored");
    } catch (const DbError &e) {
        QVERIFY2(e.isUniqueViolation(), qPrintable(e.message()));
    }
    // Empty numbers are left alone.
    for (int i = 0; i < 2; ++i) {
        RecordTable::insert(*c, numbered(QString()));
        RecordTable::insert(*c, {{RecordTable::col::C_XingMing, QStringLiteral("无编号")}});
    }
    // One numbered row, plus two rows with an empty number and two with no number: 5.
    QCOMPARE(RecordTable::countAll(*c), 5);

    // The checked writes answer a taken number and store nothing.
    qint64 id = 0;
    // The checked insert answers NumberTaken without throwing and leaves the id at 0.
    QCOMPARE(RecordTable::insertNumbered(*c, numbered(QStringLiteral("2017081801"), QStringLiteral("乙")), &id),
             RecordTable::NumberedWrite::NumberTaken);
    QCOMPARE(id, 0);
    QCOMPARE(RecordTable::insertNumbered(*c, numbered(QStringLiteral("2017081802")), &id), RecordTable::NumberedWrite::Stored);
    QVERIFY(id > 0);
    // Moving a record onto another record's number is refused, and its name keeps the stored
    // value.
    QCOMPARE(RecordTable::updateNumbered(*c, id, numbered(QStringLiteral("2017081801"), QStringLiteral("改"))),
             RecordTable::NumberedWrite::NumberTaken);
    bool found = false;
    QCOMPARE(RecordTable::byId(*c, id, &found).text(RecordTable::col::C_XingMing), QStringLiteral("来访者"));
    // Its own number is free for a record.
    QCOMPARE(RecordTable::updateNumbered(*c, id, numbered(QStringLiteral("2017081802"), QStringLiteral("改"))),
             RecordTable::NumberedWrite::Stored);
    QCOMPARE(RecordTable::countAll(*c), 6);
    // The checked writes leave no transaction open behind them.
    QVERIFY(!c->inTransaction());
}

void TstDatabase::simultaneousSavesStoreANumberOnce()
{
    // Two desks, each with its own connection, save the same proposed number
    // at the same moment, round after round: both find it free first.
    TestDb db;
    VELMO_REQUIRE_DB(db);
    constexpr int kRounds = 25;
    std::unique_ptr<Connection> desks[2] = {db.connect(), db.connect()};
    int stored[2] = {0, 0}, taken[2] = {0, 0};
    for (int round = 0; round < kRounds; ++round) {
        // A zero-padded number per round, from 2017081800 to 2017081824.
        const QString number = QStringLiteral("20170818%1").arg(round, 2, 10, QLatin1Char('0'));
        // Both desks run this body; any error it raises fails the round.
        const QStringList errors = together(2, [&](int desk) {
            Connection &c = *desks[desk];
            // Both desks can pass this check before either one inserts; the checked insert has to
            // settle the race.
            if (RecordTable::numberExists(c, number))
                return;
            qint64 id = 0;
            if (RecordTable::insertNumbered(c, numbered(number), &id) == RecordTable::NumberedWrite::Stored)
                ++stored[desk];
            else
                ++taken[desk];
        });
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
        // Whoever wins, the number is held by exactly one row.
        QCOMPARE(holders(*desks[0], number), 1);
    }
    // Over all rounds exactly one save per round was stored.
    QCOMPARE(stored[0] + stored[1], kRounds);
    QCOMPARE(RecordTable::countAll(*desks[0]), kRounds);
}

void TstDatabase::olderDatabaseWithDuplicateNumbers()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto c = db.connect();
    makeFirstVersion(*c);
    QCOMPARE(c->scalar(QStringLiteral("SELECT MAX(Version) FROM VelmoSchema")), 1);
    // The first version kept no number unique.
    const qint64 a1 = RecordTable::insert(*c, numbered(QStringLiteral("2017081801"), QStringLiteral("甲")));
    RecordTable::insert(*c, numbered(QStringLiteral("2017081801"), QStringLiteral("乙")));
    RecordTable::insert(*c, numbered(QStringLiteral("2017081802"), QStringLiteral("丙")));
    const qint64 c1 = RecordTable::insert(*c, numbered(QStringLiteral("2017081803"), QStringLiteral("丁")));
    RecordTable::insert(*c, numbered(QStringLiteral("2017081803"), QStringLiteral("戊")));
    // A row in the TempRecord table written with no job key.
    c->exec(QStringLiteral("INSERT INTO %1 (I_BianBho) VALUES ('2017081802')").arg(tbl::TempRecord));

    // It still opens, keeps every row and names the shared numbers, each start.
    for (int start = 0; start < 2; ++start) {
        auto again = db.connect();
        const SchemaState state = ensureSchema(*again);
        // Each start names the shared numbers again and still reaches kSchemaVersion without
        // deleting a row.
        QCOMPARE(state.duplicateNumbers, QStringList({QStringLiteral("2017081801"), QStringLiteral("2017081803")}));
        QCOMPARE(again->scalar(QStringLiteral("SELECT MAX(Version) FROM VelmoSchema")), kSchemaVersion);
        QCOMPARE(RecordTable::countAll(*again), 5);
    }
    // Table 008 now keys its rows; the old row is kept, without a key.
    QCOMPARE(TempRecordTable::numbers(*c, QString()), QStringList{QStringLiteral("2017081802")});
    // Meanwhile the checked writes still keep a number from being stored twice.
    qint64 id = 0;
    // 2017081802 is held once already, so the checked insert refuses it even before the constraint
    // exists.
    QCOMPARE(RecordTable::insertNumbered(*c, numbered(QStringLiteral("2017081802")), &id),
             RecordTable::NumberedWrite::NumberTaken);

    // Once renumbered, the next start makes the database keep numbers unique.
    QCOMPARE(RecordTable::updateNumbered(*c, a1, numbered(QStringLiteral("2017081804"), QStringLiteral("甲"))),
             RecordTable::NumberedWrite::Stored);
    auto later = db.connect();
    // With a1 renumbered, only 2017081803 is still shared.
    QCOMPARE(ensureSchema(*later).duplicateNumbers, QStringList{QStringLiteral("2017081803")});
    QCOMPARE(RecordTable::updateNumbered(*c, c1, numbered(QStringLiteral("2017081805"), QStringLiteral("丁"))),
             RecordTable::NumberedWrite::Stored);
    // With no shared number left, the database keeps numbers unique from here on.
    QVERIFY(ensureSchema(*later).duplicateNumbers.isEmpty());
    // Now a plain insert of a taken number is refused by the database itself.
    QVERIFY_THROWS_EXCEPTION(DbError, RecordTable::insert(*c, numbered(QStringLiteral("2017081802"))));
    // The refused insert added nothing: still 5 rows.
    QCOMPARE(RecordTable::countAll(*c), 5);
}

void TstDatabase::severalCopiesCreateANewDatabaseAtOnce()
{
    // Copies of the programs started together on a database not there yet:
    // each opens it, and the schema is created once.
    constexpr int kCopies = 6;
    // Run twice, as the race may not show on any one attempt.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A database with no schema yet, so every copy below races to create it.
        TestDb db(QString(), false);
        VELMO_REQUIRE_DB(db);
        const QStringList errors = together(kCopies, [&](int) {
            auto c = openConnection(db.dbSettings());
            ensureSchema(*c);
            RecordTable::countAll(*c);
        });
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
        auto c = db.connect();
        // A single version row: the schema was created once, not once per copy.
        QCOMPARE(c->scalar(QStringLiteral("SELECT COUNT(*) FROM VelmoSchema")), 1);
        QCOMPARE(c->scalar(QStringLiteral("SELECT MAX(Version) FROM VelmoSchema")), kSchemaVersion);
    }
}

void TstDatabase::jobRowsBelongToTheirJob()
{
    // Two desks queue jobs in the one table 008.
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto deskA = db.connect();
    auto deskB = db.connect();
    // Each job key is 32 characters, and two keys made in a row differ.
    const QString a = TempRecordTable::newJobKey(), b = TempRecordTable::newJobKey();
    QCOMPARE(a.size(), 32);
    QVERIFY(a != b);
    TempRecordTable::append(*deskA, numbered(QStringLiteral("A1"), QStringLiteral("甲")), a);
    TempRecordTable::append(*deskB, numbered(QStringLiteral("B1"), QStringLiteral("乙")), b);
    TempRecordTable::append(*deskB, numbered(QStringLiteral("B2")), b);
    // This row is written with no job key.
    TempRecordTable::append(*deskA, numbered(QStringLiteral("old")));
    QCOMPARE(TempRecordTable::numbers(*deskA, a), QStringList{QStringLiteral("A1")});
    QCOMPARE(TempRecordTable::numbers(*deskA, b), QStringList({QStringLiteral("B1"), QStringLiteral("B2")}));
    QCOMPARE(TempRecordTable::numbers(*deskA, QString()), QStringList{QStringLiteral("old")});
    bool found = false;
    QCOMPARE(TempRecordTable::first(*deskA, a, &found).text(TempRecordTable::col::C_XingMing), QStringLiteral("甲"));
    // A number is looked up only within the job given, so B1 is not found under job a.
    TempRecordTable::byNumber(*deskA, a, QStringLiteral("B1"), &found);
    QVERIFY(!found);
    QCOMPARE(TempRecordTable::byNumber(*deskA, b, QStringLiteral("B1"), &found).text(TempRecordTable::col::C_XingMing),
             QStringLiteral("乙"));

    // A job's end removes its rows only; rows without a key are no job's to remove.
    QCOMPARE(TempRecordTable::removeJob(*deskA, a), 1);
    // An empty key matches no job, so the row without a key stays.
    QCOMPARE(TempRecordTable::removeJob(*deskA, QString()), 0);
    // B1, B2 and the row without a key remain.
    QCOMPARE(TempRecordTable::all(*deskA).size(), 3);
    // Rows written more than a day ago are abandoned, whoever wrote them.
    QCOMPARE(TempRecordTable::removeAbandoned(*deskA), 0);
    // The row without a key is back-dated so it counts as abandoned.
    deskA->exec(QStringLiteral("UPDATE %1 SET T_ShiJian = '2017-08-17 10:00:00' WHERE I_BianBho = 'old'").arg(tbl::TempRecord));
    QCOMPARE(TempRecordTable::removeAbandoned(*deskA), 1);
    // Job b's rows, written just now, survive the cleanup.
    QCOMPARE(TempRecordTable::numbers(*deskB, b), QStringList({QStringLiteral("B1"), QStringLiteral("B2")}));
}

// The same statement text run again (a batch reads a thousand records with
// one query) answers from the database as it is now: other desks' writes,
// a changed table, and nothing of a statement run before keeps a table busy.
void TstDatabase::repeatedStatementsSeeTheDatabaseAsItIsNow()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    auto deskA = db.connect();
    auto deskB = db.connect();
    // A table made only for this case.
    deskA->exec(QStringLiteral("CREATE TABLE KeptStatements (a TEXT)"));
    const QString all = QStringLiteral("SELECT * FROM KeptStatements ORDER BY a");
    const QString count = QStringLiteral("SELECT COUNT(*) FROM KeptStatements WHERE a <> ?");
    for (const char *a : {"1", "2"}) {
        deskA->exec(QStringLiteral("INSERT INTO KeptStatements (a) VALUES (?)"), {QString::fromLatin1(a)});
        // The same statement text answers the new row count after each insert.
        QCOMPARE(deskA->query(all).size(), QString::fromLatin1(a).toInt());
        // Desk B sees desk A's rows at once through the same statement text.
        QCOMPARE(deskB->scalar(count, {QStringLiteral("x")}), QString::fromLatin1(a).toLongLong());
    }
    // The statement needs one parameter; run with none it throws rather than reusing an earlier
    // value.
    QVERIFY_THROWS_EXCEPTION(DbError, deskA->scalar(count, {}));
    // Only "2" differs from "1": 1.
    QCOMPARE(deskA->scalar(count, {QStringLiteral("1")}), 1);

    deskB->exec(QStringLiteral("ALTER TABLE KeptStatements ADD COLUMN b TEXT"));
    deskB->exec(QStringLiteral("INSERT INTO KeptStatements (a, b) VALUES ('3', '新列')"));
    // Desk A's repeated statement now shows the column desk B added, and desk B's row.
    const Rows rows = deskA->query(all);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.last().text(QStringLiteral("b")), QStringLiteral("新列"));
    QCOMPARE(deskA->scalar(count, {QStringLiteral("x")}), 3);

    deskA->exec(QStringLiteral("DROP TABLE KeptStatements"));
    // The table is gone, so desk B's repeated statement fails instead of answering from before.
    QVERIFY_THROWS_EXCEPTION(DbError, deskB->query(all));
}

QTEST_GUILESS_MAIN(TstDatabase)
#include "tst_database.moc"
