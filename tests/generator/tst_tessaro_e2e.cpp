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
#include "shared/tables/RecordTable.h"
#include "shared/tables/TempRecordTable.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace gentest;

namespace
{

QStringList lines(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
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

    // Runs the program to its end; false when it did not end by itself.
    bool runTessaro(const QString &saveName = QString(), const QString &pdf = QString())
    {
        const auto p = gentest::generatorProcess(
            {m_exe, m_work->path(), writeConf(pdf), m_db->dbSettings(), m_run->path(), openLog(), msgLog(), saveName});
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
        velmo::TempRecordTable::append(*m_conn, fieldsOf(sampleFields({{QStringLiteral("C_XingMing"), QStringLiteral("王五")}})));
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
            velmo::TempRecordTable::append(*m_conn, {{QStringLiteral("I_BianBho"), QString::fromLatin1(n)}});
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
