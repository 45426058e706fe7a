// The real Tessaro program, started as the client starts it: a working
// directory holding PeiZhi.ini, the installation settings naming the test
// database, and nobody at the screen (message boxes, save dialog and "open"
// answered or recorded through the test variables). The program is copied
// into a folder of its own, so its folder is not the working directory.
#include "GenTestSupport.h"
#include "common/TestSupport.h"
#include "shared/ProfileIni.h"
#include "shared/SafeFile.h"
#include "shared/audit/AuditLog.h"
#include "shared/tables/OperatorTable.h"
#include "shared/tables/RecordTable.h"
#include "shared/tables/TempRecordTable.h"

#include <QDirIterator>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace gentest;

namespace
{
const QString kAdmin = QStringLiteral("CZ001"); // the first account made
}

namespace
{

QStringList lines(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A running process as /proc shows it: its name and its parent.
struct Proc {
    qint64 pid = 0, parent = 0;
    QString name;
    bool zombie = false;
};

std::optional<Proc> procOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stat = f.readAll();
    // "pid (name) state ppid ...": the name may hold blanks and brackets.
    const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
    if (rest.size() < 2)
        return std::nullopt;
    return Proc{pid, rest[1].toLongLong(), QString::fromUtf8(stat.mid(open + 1, close - open - 1)), rest[0] == "Z"};
}

// Every living process below `root`.
QList<Proc> descendantsOf(qint64 root)
{
    QList<Proc> all;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (ok)
            if (const auto p = procOf(pid); p && !p->zombie)
                all << *p;
    }
    QList<Proc> below;
    QSet<qint64> parents{root};
    for (bool grew = true; grew;) {
        grew = false;
        for (const Proc &p : std::as_const(all))
            if (parents.contains(p.parent) && !parents.contains(p.pid)) {
                parents.insert(p.pid);
                below << p;
                grew = true;
            }
    }
    return below;
}

bool alive(qint64 pid)
{
    const auto p = procOf(pid);
    return p && !p->zombie;
}

// Every file below folder, by path.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}
} // namespace

class TstTessaroE2E : public QObject
{
    Q_OBJECT

    std::unique_ptr<velmo::test::TestDb> m_db;
    std::unique_ptr<velmo::Connection> m_conn;
    std::unique_ptr<QTemporaryDir> m_bin, m_work, m_out, m_run;
    QString m_exe;

    QString openLog() const { return m_out->filePath(QStringLiteral("open.log")); }
    QString msgLog() const { return m_out->filePath(QStringLiteral("msg.log")); }
    QString ini() const { return m_work->filePath(QStringLiteral("PeiZhi.ini")); }
    // The user's private runtime folder, where previews go.
    QString preview() const { return m_run->filePath(QStringLiteral("velmo-preview/Word.doc")); }

    void writeJob(const QString &code, const QString &id)
    {
        velmo::ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("GongNeng"), code, ini());
        velmo::ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("ShuJuID"), id, ini());
    }

    // The installation settings the program reads, naming the test database.
    QString writeConf(const QString &pdf = QString())
    {
        return m_db->writeInstallSettings(m_out->filePath(QStringLiteral("Velmo.conf")), pdf);
    }

    std::unique_ptr<QProcess> tessaro(const QString &saveName = QString(), const QString &pdf = QString())
    {
        return gentest::generatorProcess(
            {m_exe, m_work->path(), writeConf(pdf), m_db->dbSettings(), m_run->path(), openLog(), msgLog(), saveName});
    }

    // Runs the program to its end; false when it did not end by itself.
    bool runTessaro(const QString &saveName = QString(), const QString &pdf = QString())
    {
        const auto p = tessaro(saveName, pdf);
        p->start();
        if (!p->waitForFinished(120000)) {
            p->kill();
            p->waitForFinished();
            return false;
        }
        return p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
    }

  private slots:
    void init()
    {
        m_db = std::make_unique<velmo::test::TestDb>();
        VELMO_REQUIRE_DB(*m_db);
        m_conn = m_db->connect();
        // The practice's administrator, for whom the jobs' rows are written,
        // made before the log this test reads begins.
        velmo::audit::setEnabled(false);
        const auto made =
            velmo::OperatorTable::create(*m_conn, {{velmo::OperatorTable::col::C_XingMing, QStringLiteral("管理员")}});
        velmo::audit::setEnabled(true);
        QCOMPARE(made, velmo::OperatorTable::Refusal::None);
        m_bin = std::make_unique<QTemporaryDir>();
        m_work = std::make_unique<QTemporaryDir>();
        m_out = std::make_unique<QTemporaryDir>();
        m_run = std::make_unique<QTemporaryDir>();
        m_exe = m_bin->filePath(QStringLiteral("Tessaro"));
        QVERIFY(QFile::copy(QStringLiteral(VELMO_TESSARO_EXE), m_exe));
        QVERIFY(QFile::setPermissions(m_exe, QFile::permissions(m_exe) | QFile::ExeOwner));
    }
    void cleanup()
    {
        m_conn.reset();
        m_db.reset();
    }

    void previewOpensTheSavedFile()
    {
        velmo::TempRecordTable::append(*m_conn, fieldsOf(sampleFields({{QStringLiteral("C_XingMing"), QStringLiteral("王五")}})),
                                       QString(), kAdmin);
        writeJob(QStringLiteral("004"), QStringLiteral(" 2024031502 "));
        // What an interrupted save left two days ago goes when the generator starts.
        QVERIFY(QDir().mkpath(QFileInfo(preview()).absolutePath()));
        QFile piece(velmo::temporaryNameIn(QFileInfo(preview()).absolutePath()));
        QVERIFY(piece.open(QIODevice::WriteOnly));
        QVERIFY(piece.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
        piece.close();
        velmo::ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("CaoZuoYuan"), QStringLiteral("张老师"), ini());
        QVERIFY(runTessaro());

        const QString saved = preview();
        QVERIFY(QFile::exists(saved));
        const QFile::Permissions others =
            QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFile::permissions(saved) & others, QFile::Permissions());
        QVERIFY(!QFile::exists(piece.fileName()));
        QVERIFY(!QFile::exists(m_bin->filePath(QStringLiteral("Word.doc"))));
        QVERIFY(!QFile::exists(m_work->filePath(QStringLiteral("Word.doc"))));
        QCOMPARE(lines(openLog()), QStringList{saved});
        QVERIFY(lines(msgLog()).isEmpty());
        QString error;
        const QJsonObject d = readDocx(saved, &error);
        QVERIFY2(!d.isEmpty(), qPrintable(error));
        QCOMPARE(rowTexts(d, 2)[0], QStringLiteral("王五"));
        // A finished job leaves its keys.
        QCOMPARE(velmo::ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("GongNeng"), ini()), QStringLiteral("004"));
        // The program's own log entries, under the operator the job named, chained on.
        const QList<velmo::audit::Entry> log = velmo::audit::page(*m_conn, {}, 0, 2);
        QCOMPARE(log.size(), 2);
        QCOMPARE(log[0].event, velmo::audit::Event::JobEnded);
        QCOMPARE(log[0].detail, QStringLiteral("任务 004 完成"));
        QCOMPARE(log[1].event, velmo::audit::Event::RecordPreviewed);
        for (const velmo::audit::Entry &e : log) {
            QCOMPARE(e.operatorName, QStringLiteral("张老师"));
            QCOMPARE(e.recordNumber, QStringLiteral("2024031502"));
        }
        QVERIFY(velmo::audit::verify(*m_conn).intact);
    }

    // The program refuses a job whose row was written for an account that
    // may not print the record: nothing is written or opened, the user is
    // told, the refusal is logged and the job's rows go.
    void refusedJobProducesNothing()
    {
        using velmo::OperatorTable::col::C_JueSe;
        using velmo::OperatorTable::col::C_XingMing;
        QString wang, li;
        QCOMPARE(velmo::OperatorTable::create(
                     *m_conn, {{C_XingMing, QStringLiteral("王老师")}, {C_JueSe, QStringLiteral("咨询师")}}, nullptr, &wang),
                 velmo::OperatorTable::Refusal::None);
        QCOMPARE(velmo::OperatorTable::create(
                     *m_conn, {{C_XingMing, QStringLiteral("李老师")}, {C_JueSe, QStringLiteral("咨询师")}}, nullptr, &li),
                 velmo::OperatorTable::Refusal::None);
        velmo::RecordTable::insert(*m_conn, fieldsOf(sampleFields({{velmo::RecordTable::col::I_SuoYouZhe, li}})));
        const QString key = velmo::TempRecordTable::newJobKey();
        velmo::TempRecordTable::append(*m_conn, {{QStringLiteral("I_BianBho"), QStringLiteral("2024031502")}}, key, wang);
        writeJob(QStringLiteral("006"), QStringLiteral("2024031502"));
        velmo::ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("RenWuID"), key, ini());
        velmo::ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("CaoZuoYuan"), QStringLiteral("王老师"), ini());
        QVERIFY(runTessaro());

        QCOMPARE(lines(msgLog()), QStringList{QStringLiteral("您好\t您没有打印或导出此咨询档案的权限\\n编号 2024031502")});
        QVERIFY(lines(openLog()).isEmpty());
        QVERIFY(!QFile::exists(preview()));
        QVERIFY(velmo::TempRecordTable::all(*m_conn).isEmpty());
        const QList<velmo::audit::Entry> log = velmo::audit::page(*m_conn, {}, 0, 2);
        QCOMPARE(log.size(), 2);
        QCOMPARE(log[1].event, velmo::audit::Event::AccessRefused);
        QCOMPARE(log[1].recordNumber, QStringLiteral("2024031502"));
        QCOMPARE(log[1].detail, QStringLiteral("%1 王老师：打印或导出档案").arg(wang));
        QCOMPARE(log[1].operatorName, QStringLiteral("王老师"));
        QCOMPARE(log[0].event, velmo::audit::Event::JobEnded);
        QVERIFY2(log[0].detail.startsWith(QStringLiteral("任务 006 失败：您没有")), qPrintable(log[0].detail));
        QVERIFY(velmo::audit::verify(*m_conn).intact);
    }

    void previewOfAMissingRecord()
    {
        writeJob(QStringLiteral("004"), QStringLiteral("nosuch"));
        QVERIFY(runTessaro());
        QCOMPARE(lines(msgLog()), QStringList{QStringLiteral("您好\t生成预览文件错误")});
        QVERIFY(lines(openLog()).isEmpty());
        QVERIFY(!QFile::exists(preview()));
    }

    void batchExport()
    {
        for (const char *n : {"2024031501", "2024031502"})
            velmo::RecordTable::insert(*m_conn, fieldsOf(sampleFields({{QStringLiteral("I_BianBho"), QString::fromLatin1(n)}})));
        for (const char *n : {"2024031501", "2024031599", "2024031502"})
            velmo::TempRecordTable::append(*m_conn, {{QStringLiteral("I_BianBho"), QString::fromLatin1(n)}}, QString(), kAdmin);
        writeJob(QStringLiteral("002"), QString());
        QVERIFY(runTessaro(m_out->filePath(QStringLiteral("档案"))));

        QCOMPARE(lines(msgLog()), QStringList{QStringLiteral("您好\t批量导出完成，请在保存目录下查看导出文件")});
        QVERIFY(QFile::exists(m_out->filePath(QStringLiteral("档案2024031501.doc"))));
        QVERIFY(QFile::exists(m_out->filePath(QStringLiteral("档案2024031502.doc"))));
        QVERIFY(!QFile::exists(m_out->filePath(QStringLiteral("档案2024031599.doc"))));
        QString error;
        const QJsonObject d = readDocx(m_out->filePath(QStringLiteral("档案2024031502.doc")), &error);
        QVERIFY2(!d.isEmpty(), qPrintable(error));
        QCOMPARE(d[QStringLiteral("tables")][0][QStringLiteral("rows")].toInt(), 5);
        QCOMPARE(d[QStringLiteral("tables")][0][QStringLiteral("cols")].toInt(), 7);
    }

    void directPrintToPdf()
    {
        velmo::RecordTable::insert(*m_conn, fieldsOf(sampleFields()));
        velmo::TempRecordTable::append(*m_conn, {{QStringLiteral("I_BianBho"), QStringLiteral("2024031502")}}, QString(), kAdmin);
        writeJob(QStringLiteral("003"), QStringLiteral("2024031502"));
        const QString pdf = m_out->filePath(QStringLiteral("printed.pdf"));
        QVERIFY(runTessaro(QString(), pdf));
        QVERIFY(lines(msgLog()).isEmpty());
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("PAGEONE")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("PAGETWO")));
    }

    void missingSettingsFile()
    {
        QVERIFY(runTessaro());
        QCOMPARE(lines(msgLog()), QStringList{QStringLiteral("您好\t配置文件不全或不存在")});
        QVERIFY(!QFile::exists(ini()));
    }

    // PeiZhi.ini names the record and the operator the log blames: the
    // generator acts only on a file that no other local user wrote or could
    // have changed, as ssh treats its own files.
    void settingsFileOfAnotherUser_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("runs");
        QTest::newRow("own file, private folder") << QString() << 0600 << 0700 << true;
        QTest::newRow("own file readable by all") << QString() << 0644 << 0755 << true;
        QTest::newRow("sticky folder all may write") << QString() << 0600 << 01777 << true;
        QTest::newRow("file of another user") << QStringLiteral("nobody") << 0644 << 0700 << false;
        QTest::newRow("group may write the file") << QString() << 0664 << 0700 << false;
        QTest::newRow("others may write the file") << QString() << 0606 << 0700 << false;
        QTest::newRow("group may replace the file") << QString() << 0600 << 0770 << false;
        QTest::newRow("others may replace the file") << QString() << 0600 << 0777 << false;
    }
    void settingsFileOfAnotherUser()
    {
        QFETCH(QString, owner);
        QFETCH(int, fileMode);
        QFETCH(int, folderMode);
        QFETCH(bool, runs);
        velmo::TempRecordTable::append(*m_conn, fieldsOf(sampleFields()), QString(), kAdmin);
        writeJob(QStringLiteral("004"), QStringLiteral("2024031502"));
        velmo::ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("CaoZuoYuan"), QStringLiteral("冒名者"), ini());
        const QByteArray file = QFile::encodeName(ini());
        QCOMPARE(::chmod(file.constData(), mode_t(fileMode)), 0);
        if (!owner.isEmpty()) {
            if (::geteuid() != 0)
                QSKIP("giving the file to another user needs root");
            QProcess chown;
            chown.start(QStringLiteral("chown"), {owner, ini()});
            QVERIFY(chown.waitForFinished() && chown.exitCode() == 0);
        }
        QCOMPARE(::chmod(QFile::encodeName(m_work->path()).constData(), mode_t(folderMode)), 0);
        const QByteArray before = [&] {
            QFile f(ini());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();

        QVERIFY(runTessaro());
        ::chmod(QFile::encodeName(m_work->path()).constData(), 0700);

        const QList<velmo::audit::Entry> log = velmo::audit::page(*m_conn, {}, 0, 10);
        if (runs) {
            QVERIFY(QFile::exists(preview()));
            QVERIFY(lines(msgLog()).isEmpty());
            QVERIFY(!log.isEmpty());
            return;
        }
        QCOMPARE(lines(msgLog()), QStringList{QStringLiteral("您好\t设置文件 %1 不属于当前用户或可被其他用户修改，"
                                                             "为安全起见本次不执行任务。")
                                                  .arg(ini())});
        QVERIFY(!QFile::exists(preview()));
        QVERIFY(lines(openLog()).isEmpty());
        // No job: nothing is logged, least of all under the operator the file claims.
        for (const velmo::audit::Entry &e : log)
            QVERIFY2(e.operatorName != QStringLiteral("冒名者"), qPrintable(e.detail));
        QCOMPARE(log.size(), 0);
        // And the file is left as it was: it is not the generator's to change.
        QFile f(ini());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    // What the client writes stays trusted, whatever the user's umask made
    // of the file before.
    void writingTheSettingsFileClosesItToOthers()
    {
        writeJob(QStringLiteral("009"), QString());
        QCOMPARE(QFile::permissions(ini()) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        QCOMPARE(::chmod(QFile::encodeName(ini()).constData(), 0666), 0);
        writeJob(QStringLiteral("009"), QStringLiteral("2024031502"));
        QCOMPARE(QFile::permissions(ini()) & (QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
        QVERIFY(runTessaro());
        QVERIFY(lines(msgLog()).isEmpty());
        QCOMPARE(velmo::ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("ShuJuID"), ini()), QString());
    }

    // A PDF batch killed while LibreOffice converts its records: LibreOffice
    // ends with it, and the next start of the generator removes the copies
    // of records it left, but not the folder of a generator still at work.
    void killedPdfBatchLeavesNoCopy()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
            QSKIP("LibreOffice is not installed");
        const int n = 60;
        for (int i = 0; i < n; ++i) {
            const QString number = QStringLiteral("20240316%1").arg(i, 2, 10, QLatin1Char('0'));
            velmo::RecordTable::insert(*m_conn, fieldsOf(sampleFields({{QStringLiteral("I_BianBho"), number}})));
            velmo::TempRecordTable::append(*m_conn, {{QStringLiteral("I_BianBho"), number}}, QString(), kAdmin);
        }
        writeJob(QStringLiteral("008"), QString());
        const QString runFolder = m_run->filePath(QStringLiteral("velmo-tmp"));

        const auto p = tessaro(m_out->filePath(QStringLiteral("档案")));
        p->start();
        QVERIFY(p->waitForStarted());
        const qint64 generator = p->processId();
        // At work: LibreOffice runs and the records wait for it as documents.
        QList<Proc> children;
        QStringList copies;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                children = descendantsOf(generator);
                copies = filesBelow(runFolder).filter(QStringLiteral(".docx"));
                const bool office = std::any_of(children.cbegin(), children.cend(),
                                                [](const Proc &c) { return c.name == QLatin1String("soffice.bin"); });
                return office && !copies.isEmpty();
            }(),
            180000);
        QVERIFY2(copies.first().startsWith(runFolder + QStringLiteral("/Tessaro-%1-").arg(generator)),
                 qPrintable(copies.first()));
        QCOMPARE(QFileInfo(QFileInfo(copies.first()).absolutePath()).permissions() &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
                 QFile::Permissions());

        p->kill(); // SIGKILL: nothing of the generator's own runs any more
        QVERIFY(p->waitForFinished());
        for (const Proc &c : std::as_const(children))
            QTRY_VERIFY2_WITH_TIMEOUT(!alive(c.pid), qPrintable(QStringLiteral("%1 (%2) still runs").arg(c.name).arg(c.pid)),
                                      60000);
        QVERIFY(!filesBelow(runFolder).isEmpty()); // the kill left them

        // A folder of a program still running (this test), and the password
        // file a killed backup left (its process, the generator, is gone).
        const QString running = runFolder + QStringLiteral("/VelmoClien-%1-abcdef").arg(QCoreApplication::applicationPid());
        const QString dead = runFolder + QStringLiteral("/VelmoClien-%1-ghijkl").arg(generator);
        for (const QString &folder : {running, dead}) {
            QVERIFY(QDir().mkpath(folder));
            QFile pass(folder + QStringLiteral("/pgpass"));
            QVERIFY(pass.open(QIODevice::WriteOnly));
        }

        writeJob(QStringLiteral("009"), QString());
        QVERIFY(runTessaro());
        QCOMPARE(filesBelow(runFolder), QStringList{running + QStringLiteral("/pgpass")});
    }

    void unknownCodeClosesAndEmptiesTheKeys()
    {
        writeJob(QStringLiteral("009"), QStringLiteral("2024031502"));
        QVERIFY(runTessaro());
        QVERIFY(lines(msgLog()).isEmpty());
        QCOMPARE(velmo::ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("GongNeng"), ini()), QString());
        QCOMPARE(velmo::ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("ShuJuID"), ini()), QString());
    }
};

QTEST_MAIN(TstTessaroE2E)
#include "tst_tessaro_e2e.moc"
