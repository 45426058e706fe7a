// Print and export from the records window, end to end: the real windows
// hand the job over through PeiZhi.ini and table 008, and the real Tessaro
// program (a copy in a folder of its own) produces the documents. Nobody is
// at the screen: the generator records "open" and its message boxes, and
// answers its save dialog, through the test variables.
#include "GenTestSupport.h"
#include "common/TestSupport.h"
#include "records/YDangAnGuanLi.h"
#include "records/editor/NewRecordEditor.h"
#include "records/editor/RecordDetailEditor.h"
#include "records/handoff/JobHandoff.h"
#include "shared/DataModule.h"
#include "shared/ProfileIni.h"
#include "shared/Seams.h"
#include "shared/tables/RecordTable.h"
#include "shared/tables/TempRecordTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <csignal>

using velmo::test::ScriptedResponder;
using velmo::test::TestDb;

namespace
{

// Returns the non-empty UTF-8 lines of a log. A file that does not exist yet gives an empty list,
// so polling can begin before the generator creates it.
QStringList linesOf(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Joins the whole document into one compact string, so a test can look for a text anywhere in it.
QString allText(const QJsonObject &doc)
{
    return QString::fromUtf8(QJsonDocument(doc).toJson(QJsonDocument::Compact));
}

} // namespace

// Each test gets a fresh database, while the generator copy and the folders last for the whole
// run. The startGenerator hook takes a snapshot of the job, then launches the real program
// detached.
class TstEndToEnd : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void printFromTheNewRecordEditor();
    void printFromTheDetailView();
    void printFromTheList();
    void batchExportOfCheckedRows();
    void batchWithARecordThatIsGone();
    void pdfExportOfCheckedRows();
    void secondJobWaitsForTheRunningGenerator();

  private:
    void addRecord(const QString &number, const QString &name, const QString &page1 = QString(),
                   const QString &page2 = QString());
    void showList();
    void selectRow(const QString &number);
    // The file the generator asked to open last; empty when it never did.
    QString waitForOpenedFile();
    void waitForGeneratorToEnd();

    std::unique_ptr<TestDb> m_db;
    // m_bin holds the generator copy and m_work is the process's current directory holding
    // PeiZhi.ini. m_out collects logs and batch files, and m_run serves as the runtime folder for
    // previews.
    QTemporaryDir m_bin, m_work, m_out, m_run;
    QString m_exe;
    std::unique_ptr<THDangAnGuanLi> m_window;
    // The last detached generator, so cleanup can kill one that a test left waiting.
    qint64 m_lastPid = 0;
    QString m_oldCwd;
    // The job key and the job's rows of table 008 as the generator was started.
    QString m_jobKey;
    // Filled by the hook, because the generator removes the job's rows once it has read them.
    velmo::Rows m_jobRows;
};

void TstEndToEnd::initTestCase()
{
    // The generator runs from a folder of its own, apart from the working directory.
    m_exe = m_bin.filePath(QStringLiteral("Tessaro"));
    QVERIFY(QFile::copy(QStringLiteral(VELMO_TESSARO_EXE), m_exe));
    // Installed once for the whole run; no test here puts the default hooks back.
    velmo::Shell::hooks().startGenerator = [this](qint64 *pid) {
        // What the job handed over, before its generator reads and removes it.
        m_jobKey = velmo::ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("RenWuID"));
        m_jobRows.clear();
        // Must run before the launch, or the generator could read and remove the rows first.
        for (const velmo::Row &r : velmo::TempRecordTable::all(velmo::db()))
            if (r.text(velmo::TempRecordTable::col::I_RenWuID) == m_jobKey)
                m_jobRows << r;
        qint64 p = 0;
        // Starts the generator in the current directory (m_work) with no arguments, so it finds
        // the same PeiZhi.ini the client wrote.
        const bool ok = QProcess::startDetached(m_exe, {}, QDir::currentPath(), &p);
        m_lastPid = p;
        if (pid)
            *pid = p;
        return ok;
    };
    m_oldCwd = QDir::currentPath();
    // Every test runs with m_work as its current directory.
    QDir::setCurrent(m_work.path());
    // The user's private runtime folder, where the generator writes previews.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_run.path()));
}

void TstEndToEnd::init()
{
    // Forgets any generator the previous test tracked, so generatorBusy starts out false.
    handoff::resetGeneratorTracking();
    m_db = std::make_unique<TestDb>();
    VELMO_REQUIRE_DB(*m_db);
    // The windows work through the global data module, so it is opened on this test's database.
    m_db->installDataModule();
    velmo::test::logInAsAdministrator();
    const QString conf = m_out.filePath(QStringLiteral("Velmo.conf"));
    // Removed first, so the file names only this test's database.
    QFile::remove(conf);
    m_db->writeInstallSettings(conf);
    // The generators this test starts get the server password as the client's desk would.
    if (m_db->dbSettings().engine == velmo::Engine::PostgreSQL)
        qputenv("PGPASSWORD", m_db->dbSettings().password.toUtf8());
    // Environment for the detached generators, which inherit it when the hook starts them.
    qputenv("VELMO_CONF", conf.toLocal8Bit());
    qputenv("VELMO_TEST_OPEN_LOG", m_out.filePath(QStringLiteral("open.log")).toLocal8Bit());
    qputenv("VELMO_TEST_MSG_LOG", m_out.filePath(QStringLiteral("msg.log")).toLocal8Bit());
    // Emptied for each test, so the file counts of the batch folder see only this test's exports.
    QDir(m_out.filePath(QStringLiteral("batch"))).removeRecursively();
    QDir().mkpath(m_out.filePath(QStringLiteral("batch")));
    // The save name's prefix; the exported files come out as this prefix plus the record number
    // and extension.
    qputenv("VELMO_TEST_SAVE_NAME", m_out.filePath(QStringLiteral("batch/档案")).toLocal8Bit());
    // The previous test's logs and preview go, so waitForOpenedFile cannot return an old path.
    QFile::remove(m_out.filePath(QStringLiteral("open.log")));
    QFile::remove(m_out.filePath(QStringLiteral("msg.log")));
    QFile::remove(m_run.filePath(QStringLiteral("velmo-preview/Word.doc")));
    QFile ini(m_work.filePath(QStringLiteral("PeiZhi.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Rewrites PeiZhi.ini with an empty ZhangHao and empty job keys, in CRLF line ends.
    ini.write("[DengLuXinZi]\r\nZhangHao=\r\n[CanShu]\r\nGongNeng=\r\nShuJuID=\r\n");
}

void TstEndToEnd::cleanup()
{
    // A generator still waiting, for instance in its save dialog, would otherwise keep running
    // after the test.
    if (m_lastPid > 0)
        ::kill(pid_t(m_lastPid), SIGKILL);
    m_lastPid = 0;
    // The window goes before the data module closes and the database is dropped.
    m_window.reset();
    if (TData)
        TData->close();
    m_db.reset();
}

void TstEndToEnd::addRecord(const QString &number, const QString &name, const QString &page1, const QString &page2)
{
    velmo::RecordTable::insert(velmo::db(), {{velmo::RecordTable::col::I_BianBho, number},
                                             {velmo::RecordTable::col::C_MingCheng, QStringLiteral("咨询记录：000001")},
                                             {velmo::RecordTable::col::C_XingMing, name},
                                             {velmo::RecordTable::col::C_LieBie, QStringLiteral("个体咨询")},
                                             {velmo::RecordTable::col::I_LeibieID, QStringLiteral("1")},
                                             {velmo::RecordTable::col::C_ZiXunShi, QStringLiteral("王老师")},
                                             {velmo::RecordTable::col::D_RiQi, QStringLiteral("2017-08-18")},
                                             {velmo::RecordTable::col::C_ZiXunJiLu1, page1},
                                             {velmo::RecordTable::col::C_ZiXunJiLu2, page2}});
}

void TstEndToEnd::showList()
{
    m_window = std::make_unique<THDangAnGuanLi>();
    // The window is shown and exposed before any test clicks in it or reads item rectangles.
    m_window->resize(1400, 900);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TstEndToEnd::selectRow(const QString &number)
{
    // Column 2 of ListView1 holds the record number.
    QTreeWidget *list = m_window->findChild<QTreeWidget *>(QStringLiteral("ListView1"));
    QVERIFY(list);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->text(2) == number) {
            list->setCurrentItem(list->topLevelItem(i));
            list->topLevelItem(i)->setSelected(true);
            return;
        }
    }
    // Reached only when no row shows the number; the test fails here.
    QFAIL(qPrintable(QStringLiteral("no list row for %1").arg(number)));
}

// Polls every 50 ms for up to 30000 ms and returns the last line, the latest request to open a
// file.
QString TstEndToEnd::waitForOpenedFile()
{
    const QString log = m_out.filePath(QStringLiteral("open.log"));
    QDeadlineTimer deadline(30000);
    while (linesOf(log).isEmpty() && !deadline.hasExpired())
        QTest::qWait(50);
    const QStringList lines = linesOf(log);
    return lines.isEmpty() ? QString() : lines.last();
}

void TstEndToEnd::waitForGeneratorToEnd()
{
    // Polls for up to 30 s until the handoff no longer tracks a running generator.
    QTRY_VERIFY_WITH_TIMEOUT(!handoff::generatorBusy(), 30000);
}

void TstEndToEnd::printFromTheNewRecordEditor()
{
    ScriptedResponder answers;
    showList();
    // ToolButton2 shows the new-record editor page, PageControl3.
    m_window->findChild<QToolButton *>(QStringLiteral("ToolButton2"))->click();
    auto *editor = m_window->findChild<TNewRecordEditor *>(QStringLiteral("PageControl3"));
    QVERIFY(editor && editor->isVisible());
    auto *number = editor->findChild<QLineEdit *>(QStringLiteral("Edit5"));
    number->setText(QStringLiteral("2017081801"));
    editor->findChild<QLineEdit *>(QStringLiteral("Edit7"))->setText(QStringLiteral("个体咨询"));
    editor->findChild<QLineEdit *>(QStringLiteral("Edit8"))->setText(QStringLiteral("王老师"));
    editor->findChild<QComboBox *>(QStringLiteral("ComboBox3"))->setEditText(QStringLiteral("李明"));
    editor->findChild<QTextEdit *>(QStringLiteral("RichEdit2"))->setPlainText(QStringLiteral("第一页的咨询记录"));
    // Saving must succeed first, since the success message is checked before the print is sent.
    editor->findChild<QToolButton *>(QStringLiteral("SpeedButton13"))->click(); // 保存
    QVERIFY2(answers.texts().contains(QStringLiteral("咨询档案保存成功")), qPrintable(answers.texts().join(QLatin1Char('|'))));
    answers.clear();

    editor->findChild<QToolButton *>(QStringLiteral("SpeedButton12"))->click(); // 打印
    // The print asks a yes/no question. The responder's empty queue answers Yes, so the job goes
    // ahead.
    QCOMPARE(answers.calls().first().text, QStringLiteral("是否打印当前咨询档案\r提示：打印前请先保存当前咨询档案"));
    QVERIFY(answers.calls().first().yesNo);

    const QString opened = waitForOpenedFile();
    QVERIFY2(!opened.isEmpty(), "the generator opened no document");
    // A print opens its preview inside the runtime folder set as XDG_RUNTIME_DIR.
    QCOMPARE(opened, m_run.filePath(QStringLiteral("velmo-preview/Word.doc")));
    // The job keys are still in PeiZhi.ini after the generator has read them.
    QCOMPARE(velmo::ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("GongNeng")), QStringLiteral("004"));
    QCOMPARE(velmo::ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("ShuJuID")), QStringLiteral("2017081801"));
    QString error;
    const QJsonObject doc = gentest::readDocx(opened, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString text = allText(doc);
    QVERIFY(text.contains(QStringLiteral("2017081801")));
    QVERIFY(text.contains(QStringLiteral("李明")));
    QVERIFY(text.contains(QStringLiteral("第一页的咨询记录")));
}

void TstEndToEnd::printFromTheDetailView()
{
    // A record saved with two pages of text.
    addRecord(QStringLiteral("2017081802"), QStringLiteral("赵敏"), QStringLiteral("第一页。"), QStringLiteral("第二页。"));
    ScriptedResponder answers;
    showList();
    selectRow(QStringLiteral("2017081802"));
    m_window->findChild<QToolButton *>(QStringLiteral("ToolButton5"))->click(); // 查看档案
    auto *detail = m_window->findChild<TRecordDetailEditor *>(QStringLiteral("PageControl1"));
    QVERIFY(detail && detail->isVisible());
    QCOMPARE(detail->tabText(0), QStringLiteral("查看档案"));
    // SpeedButton14 is the print button of the detail view.
    detail->findChild<QToolButton *>(QStringLiteral("SpeedButton14"))->click();
    QCOMPARE(answers.calls().last().text, QStringLiteral("是否打印当前咨询档案"));

    const QString opened = waitForOpenedFile();
    QVERIFY2(!opened.isEmpty(), "the generator opened no document");
    QString error;
    const QString text = allText(gentest::readDocx(opened, &error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(text.contains(QStringLiteral("赵敏")));
    // All four saved pages travel joined.
    QVERIFY(text.contains(QStringLiteral("第一页。第二页。")));
    // The hook's snapshot holds a 32-character key with one row.
    QCOMPARE(m_jobKey.size(), 32);
    QCOMPARE(m_jobRows.size(), 1);
    // The pages are joined with no separator between them.
    QCOMPARE(m_jobRows.first().text(velmo::TempRecordTable::col::C_ZiXunJiLu1), QStringLiteral("第一页。第二页。"));
    // The job's rows go when it ends.
    waitForGeneratorToEnd();
    // Once the generator has ended, no rows are left in table 008.
    QVERIFY(velmo::TempRecordTable::all(velmo::db()).isEmpty());
}

void TstEndToEnd::printFromTheList()
{
    addRecord(QStringLiteral("2017081803"), QStringLiteral("孙悦"), QStringLiteral("列表打印"));
    // A leftover ShuJuID, which the list print must replace with its own record number.
    velmo::ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("ShuJuID"), QStringLiteral("stale"));
    ScriptedResponder answers;
    showList();
    selectRow(QStringLiteral("2017081803"));
    m_window->findChild<QToolButton *>(QStringLiteral("ToolButton7"))->click(); // 打印档案
    QCOMPARE(answers.calls().last().text, QStringLiteral("是否打印当前咨询档案"));
    const QString opened = waitForOpenedFile();
    QVERIFY2(!opened.isEmpty(), "the generator opened no document");
    QCOMPARE(velmo::ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("GongNeng")), QStringLiteral("006"));
    QCOMPARE(velmo::ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("ShuJuID")), QStringLiteral("2017081803"));
    QString error;
    QVERIFY(allText(gentest::readDocx(opened, &error)).contains(QStringLiteral("列表打印")));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TstEndToEnd::batchExportOfCheckedRows()
{
    for (const QString &n :
         {QStringLiteral("2017081804"), QStringLiteral("2017081805"), QStringLiteral("2017081806"), QStringLiteral("2017081807")})
        addRecord(n, QStringLiteral("客户") + n.right(1));
    // A batch export must leave this ShuJuID unchanged, as checked after the export.
    velmo::ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("ShuJuID"), QStringLiteral("2017081801"));
    ScriptedResponder answers;
    showList();
    QTreeWidget *list = m_window->findChild<QTreeWidget *>(QStringLiteral("ListView1"));
    // The four records give four list rows.
    QCOMPARE(list->topLevelItemCount(), 4);
    auto *exportButton = m_window->findChild<QToolButton *>(QStringLiteral("ToolButton6"));
    // Export is disabled while no row is checked.
    QVERIFY(!exportButton->isEnabled());
    // Three rows checked; the list shows the highest number first.
    QStringList checked;
    for (int i = 0; i < 3; ++i) {
        list->topLevelItem(i)->setCheckState(0, Qt::Checked);
        checked << list->topLevelItem(i)->text(2);
    }
    // After the checks a click on the list follows, and the button is then polled until it is
    // enabled.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(0)).center());
    QTRY_VERIFY(exportButton->isEnabled());
    exportButton->click();

    const QString msgLog = m_out.filePath(QStringLiteral("msg.log"));
    // The generator's message log shows when the batch is done; the wait is up to 30 s.
    QTRY_VERIFY_WITH_TIMEOUT(
        linesOf(msgLog).join(QLatin1Char('\n')).contains(QStringLiteral("批量导出完成，请在保存目录下查看导出文件")), 30000);
    QCOMPARE(velmo::ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("GongNeng")), QStringLiteral("002"));
    QCOMPARE(velmo::ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("ShuJuID")), QStringLiteral("2017081801"));
    QStringList inTable;
    for (const velmo::Row &r : m_jobRows)
        inTable << r.text(velmo::TempRecordTable::col::I_BianBho);
    // The job's rows follow the checked numbers in list order, highest first.
    QCOMPARE(inTable, checked);
    waitForGeneratorToEnd();
    QVERIFY(velmo::TempRecordTable::all(velmo::db()).isEmpty());
    for (const QString &n : checked) {
        const QString file = m_out.filePath(QStringLiteral("batch/档案%1.doc").arg(n));
        QVERIFY2(QFile::exists(file), qPrintable(file));
        QString error;
        QVERIFY(allText(gentest::readDocx(file, &error)).contains(QStringLiteral("客户") + n.right(1)));
    }
    // Exactly three files: the unchecked record was not exported.
    QCOMPARE(QDir(m_out.filePath(QStringLiteral("batch"))).entryList(QDir::Files).size(), 3);
}

void TstEndToEnd::batchWithARecordThatIsGone()
{
    addRecord(QStringLiteral("2017081808"), QStringLiteral("周一"));
    addRecord(QStringLiteral("2017081809"), QStringLiteral("周二"));
    ScriptedResponder answers;
    showList();
    // CheckBox1 is set before the record goes; the export then runs on what the list had loaded.
    m_window->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(true);
    // The record goes after the list was shown and checked.
    bool found = false;
    const qint64 id =
        velmo::RecordTable::byNumber(velmo::db(), QStringLiteral("2017081809"), &found).integer(velmo::RecordTable::col::ID);
    QVERIFY(found);
    // Removed after the list was shown, so the job names a number that has no record.
    velmo::RecordTable::remove(velmo::db(), id);
    m_window->findChild<QToolButton *>(QStringLiteral("ToolButton6"))->click();
    const QString msgLog = m_out.filePath(QStringLiteral("msg.log"));
    QTRY_VERIFY_WITH_TIMEOUT(
        linesOf(msgLog).join(QLatin1Char('\n')).contains(QStringLiteral("批量导出完成，请在保存目录下查看导出文件")), 30000);
    QStringList files = QDir(m_out.filePath(QStringLiteral("batch"))).entryList(QDir::Files);
    // Only the record that still exists gives a file.
    QCOMPARE(files, QStringList{QStringLiteral("档案2017081808.doc")});
}

void TstEndToEnd::pdfExportOfCheckedRows()
{
    addRecord(QStringLiteral("2017081811"), QStringLiteral("郑一"), QStringLiteral("第一页的记录。"));
    addRecord(QStringLiteral("2017081812"), QStringLiteral("郑二"));
    ScriptedResponder answers;
    showList();
    m_window->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(true);
    // The export button's menu is the export menu: its second item exports PDF files.
    auto *exportButton = m_window->findChild<QToolButton *>(QStringLiteral("ToolButton6"));
    QVERIFY(exportButton->isEnabled());
    QVERIFY(exportButton->menu());
    // The menu must be the one named DaoChu, with MenuItem4 as its PDF item.
    QCOMPARE(exportButton->menu()->objectName(), QStringLiteral("DaoChu"));
    QStringList items;
    QAction *pdf = nullptr;
    for (QAction *a : exportButton->menu()->actions()) {
        items << a->text();
        if (a->objectName() == QLatin1String("MenuItem4"))
            pdf = a;
    }
    QCOMPARE(items, QStringList({QStringLiteral("批量导出档案信息"), QStringLiteral("批量导出PDF档案")}));
    QVERIFY(pdf);
    // Triggering the action starts the PDF batch as a click on the menu item would.
    pdf->trigger();

    const QString msgLog = m_out.filePath(QStringLiteral("msg.log"));
    // PDF export gets up to 60 s, twice the wait of the document export.
    QTRY_VERIFY_WITH_TIMEOUT(
        linesOf(msgLog).join(QLatin1Char('\n')).contains(QStringLiteral("批量导出完成，请在保存目录下查看导出文件")), 60000);
    // The PDF batch writes GongNeng 008.
    QCOMPARE(velmo::ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("GongNeng")), QStringLiteral("008"));
    QStringList files = QDir(m_out.filePath(QStringLiteral("batch"))).entryList(QDir::Files);
    files.sort();
    QCOMPARE(files, QStringList({QStringLiteral("档案2017081811.pdf"), QStringLiteral("档案2017081812.pdf")}));
    // gentest::pdfText pulls the text from the PDF, so both the name and the first page can be
    // checked.
    const QString text = gentest::pdfText(m_out.filePath(QStringLiteral("batch/档案2017081811.pdf")));
    QVERIFY2(text.contains(QStringLiteral("郑一")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("第一页的记录。")));
}

void TstEndToEnd::secondJobWaitsForTheRunningGenerator()
{
    addRecord(QStringLiteral("2017081810"), QStringLiteral("吴桐"));
    // With no answer for its save dialog the generator waits there, still
    // holding its job.
    qunsetenv("VELMO_TEST_SAVE_NAME");
    ScriptedResponder answers;
    showList();
    m_window->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(true);
    m_window->findChild<QToolButton *>(QStringLiteral("ToolButton6"))->click();
    // The hook recorded a real process id for the first job.
    QVERIFY(m_lastPid > 0);
    // The generator stays busy while it waits in its save dialog with no answer.
    QTRY_VERIFY(handoff::generatorBusy());
    QCOMPARE(velmo::ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("GongNeng")), QStringLiteral("002"));

    selectRow(QStringLiteral("2017081810"));
    answers.clear();
    m_window->findChild<QToolButton *>(QStringLiteral("ToolButton7"))->click();
    // The second send is refused with a message instead of being queued.
    QCOMPARE(answers.texts().last(), QStringLiteral("上一个打印或导出任务尚未完成，请稍候再试"));
    // Nothing of the running job was overwritten.
    QCOMPARE(velmo::ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("GongNeng")), QStringLiteral("002"));
    // Table 008 still holds only the running job's one row.
    QCOMPARE(velmo::TempRecordTable::all(velmo::db()).size(), 1);

    ::kill(pid_t(m_lastPid), SIGKILL);
    // After the kill, the handoff must see the generator end before a new job is allowed.
    waitForGeneratorToEnd();
    answers.clear();
    m_window->findChild<QToolButton *>(QStringLiteral("ToolButton7"))->click();
    // The list print now goes through and writes its own code over the old job's.
    QCOMPARE(velmo::ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("GongNeng")), QStringLiteral("006"));
}

// QTEST_MAIN runs initTestCase once, then each test between init and cleanup.
QTEST_MAIN(TstEndToEnd)
#include "tst_endtoend.moc"
