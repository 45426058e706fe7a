// What a generator job leaves in the log: each record it printed, previewed
// or exported (an export with its file), and how the job ended, under the
// operator the client named in the job's settings. The jobs run in this
// process against a real database, as tst_tessaro runs them.
#include "GenTestSupport.h"
#include "PreviewWindow.h"
#include "YTessaro.h"
#include "common/TestSupport.h"
#include "shared/DataModule.h"
#include "shared/InstallSettings.h"
#include "shared/ProfileIni.h"
#include "shared/Seams.h"
#include "shared/audit/AuditLog.h"
#include "shared/tables/RecordTable.h"
#include "shared/tables/TempRecordTable.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace gentest;

class TstTessaroAudit : public QObject
{
    Q_OBJECT

    std::unique_ptr<velmo::test::TestDb> m_db;
    std::unique_ptr<velmo::test::ScriptedResponder> m_msgs;
    std::unique_ptr<gentest::Workspace> m_ws;
    QString m_saveAnswer;
    THTessaro *m_win = nullptr;
    qint64 m_before = 0; // the last entry before the job

    // The job's entries, oldest first: event|operator|number|detail|id, where id
    // reads "id" when it is the stored record's of that number.
    QStringList entries()
    {
        QStringList out;
        const QList<velmo::audit::Entry> all = velmo::audit::page(velmo::db(), {}, 0, 1000);
        for (auto it = all.crbegin(); it != all.crend(); ++it) {
            if (it->seq <= m_before)
                continue;
            bool found = false;
            const velmo::Row stored =
                it->recordNumber.isEmpty() ? velmo::Row() : velmo::RecordTable::byNumber(velmo::db(), it->recordNumber, &found);
            const qint64 storedId = found ? stored.integer(velmo::RecordTable::col::ID) : 0;
            const QString id = found && it->recordId == storedId ? QStringLiteral("id") : QString::number(it->recordId);
            out << QStringList{velmo::audit::eventText(it->event), it->operatorName, it->recordNumber, it->detail, id}.join(
                QLatin1Char('|'));
        }
        return out;
    }

  private slots:
    void init()
    {
        m_db = std::make_unique<velmo::test::TestDb>();
        VELMO_REQUIRE_DB(*m_db);
        m_db->installDataModule();
        velmo::test::logInAsAdministrator(); // the account "CZ001"
        m_ws = std::make_unique<gentest::Workspace>();
        m_msgs = std::make_unique<velmo::test::ScriptedResponder>();
        velmo::Shell::hooks().getSaveFileName = [this](const QString &, const QString &, const QString &) {
            return m_saveAnswer;
        };
        velmo::Shell::hooks().openUrl = [](const QUrl &) { return true; };
        // A desktop whose Word program has a window: the preview is opened there.
        tessaro::DesktopOpensWordDocumentsHook() = [] { return true; };
        velmo::InstallSettings settings;
        settings.officeProgram = QStringLiteral("none"); // printing through the page renderer
        settings.printPdfFile = m_ws->out.filePath(QStringLiteral("printed.pdf"));
        velmo::InstallSettings::setCurrent(settings);
        velmo::audit::setActor(QString(), QString());
    }
    void cleanup()
    {
        delete m_win;
        m_win = nullptr;
        HTessaro = nullptr;
        velmo::test::resetShellHooks();
        m_msgs.reset();
        velmo::InstallSettings::setCurrent(velmo::InstallSettings());
        velmo::audit::setActor(QString(), QString());
        m_ws.reset();
        m_db.reset();
    }

    void eachJobLeavesItsRecordsAndItsEnd_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("number");   // CanShu/ShuJuID
        QTest::addColumn<QStringList>("list"); // the batch's rows of table 008
        QTest::addColumn<QString>("save");     // the name answered in the save dialog; "" cancels
        QTest::addColumn<QStringList>("expected");
        const QString n = QStringLiteral("2024031502");
        QTest::newRow("004 print preview") << "004" << n << QStringList() << ""
                                           << QStringList{QStringLiteral("预览|admin|%1|任务 004|id").arg(n),
                                                          QStringLiteral("任务结束|admin|%1|任务 004 完成|id").arg(n)};
        QTest::newRow("006 direct preview") << "006" << n << QStringList() << ""
                                            << QStringList{QStringLiteral("预览|admin|%1|任务 006|id").arg(n),
                                                           QStringLiteral("任务结束|admin|%1|任务 006 完成|id").arg(n)};
        QTest::newRow("005 export, with its file") << "005" << n << QStringList() << "out/档案.doc"
                                                   << QStringList{QStringLiteral("导出|admin|%1|OUT/档案.doc|id").arg(n),
                                                                  QStringLiteral("任务结束|admin|%1|任务 005 完成|id").arg(n)};
        QTest::newRow("003 direct print") << "003" << n << QStringList() << ""
                                          << QStringList{QStringLiteral("打印|admin|%1|任务 003|id").arg(n),
                                                         QStringLiteral("任务结束|admin|%1|任务 003 完成|id").arg(n)};
        QTest::newRow("001 export cancelled")
            << "001" << n << QStringList() << "" << QStringList{QStringLiteral("任务结束|admin|%1|任务 001 已取消|id").arg(n)};
        QTest::newRow("a preview that fails")
            << "006"
            << "2024031599" << QStringList() << ""
            << QStringList{QStringLiteral("任务结束|admin|2024031599|任务 006 失败：档案不存在或已删除|0")};
        // Each record's entry names the file written for it (the chosen
        // name's extension is not repeated inside it).
        QTest::newRow("002 batch: each record with its file, the one missing left out")
            << "002"
            << "" << QStringList{QStringLiteral(" 2024031501 "), QStringLiteral("nosuch"), n} << "out/批.doc"
            << QStringList{QStringLiteral("导出|admin|2024031501|任务 002 批量导出到 OUT/批2024031501.doc|id"),
                           QStringLiteral("导出|admin|%1|任务 002 批量导出到 OUT/批%1.doc|id").arg(n),
                           QStringLiteral("任务结束|admin||任务 002 完成：批量导出完成，请在保存目录下查看导出文件|0")};
        QTest::newRow("unknown job code") << "009" << n << QStringList() << ""
                                          << QStringList{
                                                 QStringLiteral("任务结束|admin|%1|任务 009 失败：无效的任务代码|id").arg(n)};
    }
    void eachJobLeavesItsRecordsAndItsEnd()
    {
        QFETCH(QString, code);
        QFETCH(QString, number);
        QFETCH(QStringList, list);
        QFETCH(QString, save);
        QFETCH(QStringList, expected);
        velmo::RecordTable::insert(velmo::db(), fieldsOf(sampleFields()));
        velmo::RecordTable::insert(velmo::db(),
                                   fieldsOf(sampleFields({{QStringLiteral("I_BianBho"), QStringLiteral("2024031501")}})));
        // Table 008 holds the record of a one-record job, or the batch's list,
        // written for the practice's administrator.
        const QString admin = QStringLiteral("CZ001");
        if (list.isEmpty())
            velmo::TempRecordTable::append(velmo::db(), fieldsOf(sampleFields({{QStringLiteral("I_BianBho"), number}})),
                                           QString(), admin);
        for (const QString &l : list)
            velmo::TempRecordTable::append(velmo::db(), fieldsOf({{QStringLiteral("I_BianBho"), l}}), QString(), admin);
        QDir(m_ws->out.path()).mkpath(QStringLiteral("out"));
        m_saveAnswer = save.isEmpty() ? QString() : m_ws->out.filePath(save);
        const QString outFolder = QDir::toNativeSeparators(m_ws->out.filePath(QStringLiteral("out")));
        for (QString &e : expected)
            e.replace(QStringLiteral("OUT"), outFolder);
        velmo::ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("GongNeng"), code);
        velmo::ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("ShuJuID"), number);
        // Whoever asked for the job: the client writes it for every job.
        velmo::ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("CaoZuoYuan"), QStringLiteral("admin"));
        m_before = velmo::audit::count(velmo::db(), {});
        m_win = new THTessaro;
        HTessaro = m_win;
        m_win->Timer1Timer();
        QCOMPARE(entries(), expected);
    }

    // The job's rows of table 008 name the account they were written for:
    // every entry of the job names it beside the operator.
    void theJobsEntriesNameItsAccount()
    {
        velmo::RecordTable::insert(velmo::db(), fieldsOf(sampleFields()));
        const QString job = velmo::TempRecordTable::newJobKey();
        velmo::TempRecordTable::append(velmo::db(), fieldsOf(sampleFields()), job, QStringLiteral("CZ002"));
        velmo::ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("GongNeng"), QStringLiteral("004"));
        velmo::ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("ShuJuID"), QStringLiteral("2024031502"));
        velmo::ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("RenWuID"), job);
        velmo::ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("CaoZuoYuan"), QStringLiteral("admin"));
        m_before = velmo::audit::count(velmo::db(), {});
        m_win = new THTessaro;
        HTessaro = m_win;
        m_win->Timer1Timer();
        QStringList accounts;
        for (const velmo::audit::Entry &e : velmo::audit::page(velmo::db(), {}, 0, 100))
            if (e.seq > m_before)
                accounts << e.accountNumber + QLatin1Char(' ') + e.operatorName;
        QCOMPARE(accounts, (QStringList{QStringLiteral("CZ002 admin"), QStringLiteral("CZ002 admin")}));
        velmo::audit::Filter f;
        f.accountNumber = QStringLiteral("CZ002");
        QCOMPARE(velmo::audit::count(velmo::db(), f), 2);
    }

    void aJobThatFailsSaysWhy()
    {
        // The export's folder is not there: the save fails with the writer's words.
        velmo::RecordTable::insert(velmo::db(), fieldsOf(sampleFields()));
        velmo::TempRecordTable::append(velmo::db(), {{QStringLiteral("I_BianBho"), QStringLiteral("2024031502")}}, QString(),
                                       QStringLiteral("CZ001"));
        m_saveAnswer = m_ws->out.filePath(QStringLiteral("no/such/folder/档案.doc"));
        velmo::ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("GongNeng"), QStringLiteral("005"));
        velmo::ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("ShuJuID"), QStringLiteral("2024031502"));
        velmo::ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("CaoZuoYuan"), QStringLiteral("admin"));
        m_before = velmo::audit::count(velmo::db(), {});
        m_win = new THTessaro;
        HTessaro = m_win;
        m_win->Timer1Timer();
        const QStringList e = entries();
        QCOMPARE(e.size(), 1);
        QVERIFY2(e.first().startsWith(QStringLiteral("任务结束|admin|2024031502|任务 005 失败：")), qPrintable(e.first()));
        // The user saw the same failure.
        QCOMPARE(m_msgs->calls().size(), 1);
        // Closing the window afterwards does not end the job a second time.
        m_win->close();
        QCOMPARE(entries().size(), 1);
    }
};

QTEST_MAIN(TstTessaroAudit)
#include "tst_tessaro_audit.moc"
