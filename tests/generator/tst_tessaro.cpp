// The generator's window and its seven jobs, run in this process against a
// real database: start-up, dispatch, status texts, messages, save dialogs,
// the files written (read back by python-docx) and what is opened.
#include "BatchExport.h"
#include "GenTestSupport.h"
#include "PreviewFolder.h"
#include "PreviewWindow.h"
#include "YTessaro.h"
#include "common/TestSupport.h"
#include "shared/DataModule.h"
#include "shared/InstallSettings.h"
#include "shared/Layout.h"
#include "shared/ProfileIni.h"
#include "shared/SafeFile.h"
#include "shared/Seams.h"
#include "shared/tables/AddendumTable.h"
#include "shared/tables/RecordTable.h"
#include "shared/tables/SignatureTable.h"
#include "shared/tables/TempRecordTable.h"
#include "word/OfficeConverter.h"

#include <QAction>
#include <QLabel>
#include <QLockFile>
#include <QMenu>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <sys/stat.h>

using namespace gentest;
using velmo::MsgIcon;

namespace
{
// Status shown while a Word file is written. A batch shows it once per list entry, which the batch
// tests count.
const QString kWait = QStringLiteral("系统正在生成Word文件中，请等待......");
// First status of every job that asks where to save; a cancelled dialog leaves it as the only
// status.
const QString kChoose = QStringLiteral("请选择Word存放目录");
// Warning text when a job that reads the record or selection table finds no row for its number.
const QString kNoRecord = QStringLiteral("当前档案不存在或已删除");
// Warning text the preview jobs 004 and 006 show instead of kNoRecord when their row is missing.
const QString kPreviewError = QStringLiteral("生成预览文件错误");
// The administrator's number. Selection rows are written under it and tests sign with it; the
// signer name expected for it is 测试管理员.
const QString kAdmin = QStringLiteral("CZ001");

// The mode bits of a file or folder, as `ls -l` shows them.
int modeOf(const QString &path)
{
    // Keeps the permission bits with setuid, setgid and sticky and drops the file type: a plain
    // file of 0644 gives 0644, a folder of 0700 gives 0700. -1 when stat fails.
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The id of a process that has run and ended (and been reaped).
qint64 endedProcess()
{
    // waitForFinished lets QProcess reap the child, so the returned id belongs to no running child
    // of this process when the caller uses it.
    QProcess p;
    p.start(QStringLiteral("true"), {});
    p.waitForStarted();
    const qint64 pid = p.processId();
    p.waitForFinished();
    return pid;
}

// The user's umask for the lifetime of the object.
struct Umask {
    // umask returns the previous mask, which is kept here and put back on destruction, so a test's
    // mask does not reach the next test.
    explicit Umask(mode_t m) : old(::umask(m)) {}
    ~Umask() { ::umask(old); }
    mode_t old;
};
} // namespace

class TstTessaro : public QObject
{
    Q_OBJECT

    std::unique_ptr<velmo::test::TestDb> m_db;
    // Records every message box the window shows (text, icon, caption) and answers it; tests read
    // texts(), calls() and last().
    std::unique_ptr<velmo::test::ScriptedResponder> m_msgs;
    std::unique_ptr<gentest::Workspace> m_ws;
    // What the save-file hook returns. init clears it, and an empty answer is how
    // cancelledSaveDialog cancels the dialog.
    QString m_saveAnswer;
    // One entry per save dialog as caption|filter|suffix, e.g. 请选择保存Word路径|Microsoft Office
    // Word文件(*.doc)|doc for a single export.
    QStringList m_saveCalls;
    // Local paths the window asked the desktop to open, in order.
    QStringList m_opened;
    // The window under test. start sets it together with the global HTessaro; cleanup deletes it
    // and clears both.
    THTessaro *m_win = nullptr;

    // Writes the keys the window reads when it is built, so it must run before new THTessaro;
    // windowAndStartUp shows that a later write is not seen.
    void writeJob(const QString &code, const QString &id)
    {
        velmo::ProfileIni::write(QStringLiteral("DengLuXinZi"), QStringLiteral("ZhangHao"), QStringLiteral("admin"));
        velmo::ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("GongNeng"), code);
        velmo::ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("ShuJuID"), id);
    }
    // Rows as the administrator's desk writes them (the access check lets
    // the practice's administrator print and export every record).
    void addTemp(const QMap<QString, QString> &f) { velmo::TempRecordTable::append(velmo::db(), fieldsOf(f), QString(), kAdmin); }
    // Inserts a stored record with no signature; jobs find it by its I_BianBho.
    void addRecord(const QMap<QString, QString> &f) { velmo::RecordTable::insert(velmo::db(), fieldsOf(f)); }
    // Starts a job as the client hands it over: a job that reads the stored
    // record (003, 005, 006) also gets the one row naming it, written for the
    // administrator.
    THTessaro *start(const QString &code, const QString &id)
    {
        // The selection row holds only the trimmed number, while the number written to the keys
        // stays as given, blanks included.
        if (code == QLatin1String("003") || code == QLatin1String("005") || code == QLatin1String("006"))
            addTemp({{QStringLiteral("I_BianBho"), id.trimmed()}});
        writeJob(code, id);
        // Built after the keys and rows are in place, because the constructor reads the keys.
        m_win = new THTessaro;
        HTessaro = m_win;
        return m_win;
    }
    // Calls the timer's slot directly, so a test runs the job at once instead of waiting;
    // theTimerFiresOnceByItself covers the timer itself.
    void run() { m_win->Timer1Timer(); }
    QJsonObject read(const QString &file)
    {
        QString error;
        // When the object is empty the reader's error is printed, so a failing comparison that
        // follows shows why the file could not be read.
        const QJsonObject d = readDocx(file, &error);
        if (d.isEmpty())
            qWarning() << error;
        return d;
    }

  private slots:
    void init()
    {
        // Each test gets a fresh database, workspace, responder and hooks, so no row, file or
        // setting passes from one test to the next.
        m_db = std::make_unique<velmo::test::TestDb>();
        VELMO_REQUIRE_DB(*m_db);
        m_db->installDataModule();
        velmo::test::logInAsAdministrator(); // the account kAdmin
        // The workspace changes the current directory and the XDG folders; the preview and run
        // folders of the tests below lie under its home.
        m_ws = std::make_unique<gentest::Workspace>();
        m_msgs = std::make_unique<velmo::test::ScriptedResponder>();
        m_saveAnswer.clear();
        m_saveCalls.clear();
        m_opened.clear();
        // Save dialogs never open: each call is recorded and answered with m_saveAnswer, where an
        // empty answer means cancelled.
        velmo::Shell::hooks().getSaveFileName = [this](const QString &caption, const QString &filter, const QString &suffix) {
            m_saveCalls << caption + QLatin1Char('|') + filter + QLatin1Char('|') + suffix;
            return m_saveAnswer;
        };
        // Opening always succeeds and only records the path; tests that need a failure replace
        // this hook.
        velmo::Shell::hooks().openUrl = [this](const QUrl &url) {
            m_opened << url.toLocalFile();
            return true;
        };
        // Default install settings, so no office program, printer or print file from an earlier
        // test remains.
        velmo::InstallSettings::setCurrent(velmo::InstallSettings());
        // A desktop whose Word program has a window, unless a test says otherwise.
        tessaro::DesktopOpensWordDocumentsHook() = [] { return true; };
    }
    void cleanup()
    {
        // Restores the real desktop check, since the hook outlives the test.
        tessaro::DesktopOpensWordDocumentsHook() = [] { return tessaro::DesktopOpensWordDocuments(); };
        // The window is deleted before the hooks, responder, workspace and database it was built
        // against are reset.
        delete m_win;
        m_win = nullptr;
        HTessaro = nullptr;
        velmo::test::resetShellHooks();
        m_msgs.reset();
        // Resetting the workspace puts the old current directory back and removes its folders.
        m_ws.reset();
        m_db.reset();
    }

    // The window's own make-up (title, sizes, fonts, the timer's interval,
    // the menu's items) is not restated here: dispatch pins which item each
    // code runs, theTimerFiresOnceByItself that the timer runs the job by
    // itself, once. What is checked is what the user relies on.
    void windowAndStartUp()
    {
        addRecord(sampleFields({}));
        // Job 006 with blanks around the number; the keys are kept exactly as written, blanks
        // included.
        start(QStringLiteral("006"), QStringLiteral(" 2024031502 "));
        QCOMPARE(YTessaro::GongNeng, QStringLiteral("006"));
        QCOMPARE(YTessaro::ShuJuID, QStringLiteral(" 2024031502 "));
        // Read once: a later change of the file is not seen.
        writeJob(QStringLiteral("001"), QStringLiteral("x"));
        QCOMPARE(YTessaro::GongNeng, QStringLiteral("006"));

        // Shown at the right edge just above the task bar.
        m_win->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_win));
        // availableGeometry leaves out panels such as the task bar, so matching its right and
        // bottom edges puts the frame in the bottom right corner.
        const QRect avail = m_win->screen()->availableGeometry();
        QCOMPARE(m_win->frameGeometry().right(), avail.right());
        QCOMPARE(m_win->frameGeometry().bottom(), avail.bottom());

        // Every status the job shows can be read whole in the small window:
        // the label grows with its text, and the window is wide enough for it.
        run();
        const QStringList statuses = m_win->statusHistory();
        // Job 006 shows two statuses: generating the preview, then opening it.
        QCOMPARE(statuses.size(), 2);
        QLabel *label = m_win->findChild<QLabel *>(QStringLiteral("Label1"));
        QVERIFY(label);
        QCOMPARE(label->text(), statuses.last());
        QVERIFY(label->isVisible());
        QVERIFY(label->width() >= label->sizeHint().width());
        QVERIFY2(m_win->rect().contains(label->geometry()),
                 qPrintable(QStringLiteral("%1 %2").arg(label->width()).arg(m_win->width())));
        // Each status ever shown, not only the last, must fit from the label's left edge to the
        // window's right edge in the label's font.
        for (const QString &status : statuses)
            QVERIFY2(label->x() + label->fontMetrics().horizontalAdvance(status) <= m_win->width(), qPrintable(status));
    }

    void missingSettingsFileEndsTheProgram()
    {
        // No writeJob before construction, so the constructor finds no settings file and shows one
        // warning with the caption 您好.
        m_win = new THTessaro; // no PeiZhi.ini in the working directory
        QCOMPARE(m_msgs->texts(), QStringList{QStringLiteral("配置文件不全或不存在")});
        QCOMPARE(m_msgs->calls().first().icon, MsgIcon::Warning);
        QCOMPARE(m_msgs->calls().first().caption, QStringLiteral("您好"));
        // The window ends itself and its timer is stopped, so no job runs.
        QVERIFY(m_win->Terminated());
        QVERIFY(!m_win->Timer1->isActive());
        // The constructor does not create the missing file.
        QVERIFY(!QFile::exists(m_ws->work.filePath(QStringLiteral("PeiZhi.ini"))));
    }

    void dispatch_data()
    {
        // Codes compare exactly. 001 to 006 fire N1 to N6, 007 fires N8 and 008 fires N9. 009, a
        // code with a leading or trailing blank and the short code 1 fire nothing, like the empty
        // code.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("item"); // empty: the window closes
        QTest::newRow("001") << QStringLiteral("001") << QStringLiteral("N1");
        QTest::newRow("002") << QStringLiteral("002") << QStringLiteral("N2");
        QTest::newRow("003") << QStringLiteral("003") << QStringLiteral("N3");
        QTest::newRow("004") << QStringLiteral("004") << QStringLiteral("N4");
        QTest::newRow("005") << QStringLiteral("005") << QStringLiteral("N5");
        QTest::newRow("006") << QStringLiteral("006") << QStringLiteral("N6");
        QTest::newRow("007") << QStringLiteral("007") << QStringLiteral("N8");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("008") << QStringLiteral("008") << QStringLiteral("N9");
        QTest::newRow("009") << QStringLiteral("009") << QString();
        QTest::newRow("leading blank") << QStringLiteral(" 001") << QString();
        QTest::newRow("trailing blank") << QStringLiteral("001 ") << QString();
        QTest::newRow("short") << QStringLiteral("1") << QString();
    }
    void dispatch()
    {
        QFETCH(QString, code);
        QFETCH(QString, item);
        // The number nosuch matches no row, so each job fails quickly after firing its item.
        start(code, QStringLiteral("nosuch"));
        m_win->show();
        // One spy per menu item the codes can reach.
        QList<QAction *> actions{m_win->N1, m_win->N2, m_win->N3, m_win->N4, m_win->N5, m_win->N6, m_win->N8, m_win->N9};
        QList<QSignalSpy *> spies;
        for (QAction *a : actions)
            spies << new QSignalSpy(a, &QAction::triggered);
        run();
        QStringList fired;
        for (int i = 0; i < actions.size(); ++i)
            if (spies[i]->count() > 0)
                fired << actions[i]->objectName() + QLatin1Char('x') + QString::number(spies[i]->count());
        qDeleteAll(spies);
        QVERIFY(!m_win->Timer1->isActive());
        // An unknown code closes the window and empties GongNeng and ShuJuID, but leaves the
        // ZhangHao login key.
        if (item.isEmpty()) {
            QVERIFY(fired.isEmpty());
            QVERIFY(!m_win->isVisible());
            QCOMPARE(velmo::ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("GongNeng")), QString());
            QCOMPARE(velmo::ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("ShuJuID")), QString());
            QCOMPARE(velmo::ProfileIni::read(QStringLiteral("DengLuXinZi"), QStringLiteral("ZhangHao")), QStringLiteral("admin"));
        } else {
            QCOMPARE(fired, QStringList{item + QStringLiteral("x1")});
            // A job that ends the program leaves the keys for the next start.
            QCOMPARE(velmo::ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("GongNeng")), code);
        }
    }

    void theTimerFiresOnceByItself()
    {
        // Built with empty keys and then shown: the timer must fire by itself and close the window
        // with no call to run, and QTRY_VERIFY waits for that.
        start(QString(), QString());
        m_win->show();
        QTRY_VERIFY(!m_win->isVisible());
        QVERIFY(!m_win->Timer1->isActive());
        QCOMPARE(velmo::ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("GongNeng")), QString());
    }

    void exportsToTheChosenFile_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("001 single export from table 008") << QStringLiteral("001");
        QTest::newRow("005 direct export from table 005") << QStringLiteral("005");
    }
    void exportsToTheChosenFile()
    {
        QFETCH(QString, code);
        // 001 reads the selection table, 005 the record table. Both get another record first, so
        // the job must pick by number, not by position.
        const bool temp = code == QLatin1String("001");
        const auto other = sampleFields({{QStringLiteral("I_BianBho"), QStringLiteral("2024031501")},
                                         {QStringLiteral("C_XingMing"), QStringLiteral("李四")}});
        const auto mine = sampleFields();
        if (temp) {
            addTemp(other);
            addTemp(mine);
        } else {
            addRecord(other);
            addRecord(mine);
        }
        m_saveAnswer = m_ws->out.filePath(QStringLiteral("导出.doc"));
        start(code, QStringLiteral("  2024031502 ")); // blanks around the number still find it
        run();

        // One dialog, with the .doc filter and doc as the default suffix.
        QCOMPARE(m_saveCalls, QStringList{QStringLiteral("请选择保存Word路径|Microsoft Office Word文件(*.doc)|doc")});
        // Status order: choose, wait, then opening.
        QCOMPARE(m_win->statusHistory(), QStringList({kChoose, kWait, QStringLiteral("生成Word文件完成，正在打开文件中......")}));
        QVERIFY(m_msgs->texts().isEmpty());
        // The document is written to the chosen path, and that path is opened.
        QCOMPARE(m_opened, QStringList{m_saveAnswer});
        QVERIFY(m_win->Terminated());

        const QJsonObject d = read(m_saveAnswer);
        QVERIFY(!d.isEmpty());
        // Row 1 of the table holds the headings and row 2 the values, both with two leading blanks
        // in this layout.
        QCOMPARE(rowTexts(d, 2)[0], QStringLiteral("  张三"));
        QCOMPARE(rowTexts(d, 1)[0], QStringLiteral("  姓  名"));
        // Table 008 carries all pages in page 1; a record of 005 has its four pages joined.
        QCOMPARE(rowTexts(d, 4)[1], temp ? QStringLiteral("PAGEONE 第一页的咨询记录。")
                                         : QStringLiteral("PAGEONE 第一页的咨询记录。PAGETWOPAGETHREEPAGEFOUR"));
    }

    void pagesCellBlankWhenPageOneIsEmpty()
    {
        // With page one and the summary empty, the cells are expected to hold runs of blanks (177
        // in row 3, 133 in row 4) rather than be empty.
        addRecord(sampleFields({{QStringLiteral("C_ZiXunJiLu1"), QString()}, {QStringLiteral("C_JianYaoXuShu"), QString()}}));
        m_saveAnswer = m_ws->out.filePath(QStringLiteral("x.doc"));
        start(QStringLiteral("005"), QStringLiteral("2024031502"));
        run();
        const QJsonObject d = read(m_saveAnswer);
        QVERIFY(!d.isEmpty());
        QCOMPARE(rowTexts(d, 3)[1], QString(177, QLatin1Char(' ')));
        QCOMPARE(rowTexts(d, 4)[1], QString(133, QLatin1Char(' ')));
    }

    void missingRecord_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("statuses");
        // Jobs that save (001, 005) ask where first and show the wait status before finding no
        // row. 003 shows only its printing status, and the preview jobs show their status and then
        // kPreviewError.
        QTest::newRow("001") << QStringLiteral("001") << kNoRecord << QStringList({kChoose, kWait});
        QTest::newRow("003") << QStringLiteral("003") << kNoRecord
                             << QStringList{QStringLiteral("系统正在生成打印文件中，请等待......")};
        QTest::newRow("004") << QStringLiteral("004") << kPreviewError
                             << QStringList{QStringLiteral("系统正在生成预览文件中，请等待......")};
        QTest::newRow("005") << QStringLiteral("005") << kNoRecord << QStringList({kChoose, kWait});
        QTest::newRow("006") << QStringLiteral("006") << kPreviewError
                             << QStringList{QStringLiteral("系统正在生成预览文件中，请等待......")};
    }
    void missingRecord()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QStringList, statuses);
        // Rows exist in both tables, but under the number other, so the lookup of 2024031502 fails
        // while the tables are not empty.
        addTemp(sampleFields({{QStringLiteral("I_BianBho"), QStringLiteral("other")}}));
        addRecord(sampleFields({{QStringLiteral("I_BianBho"), QStringLiteral("other")}}));
        m_saveAnswer = m_ws->out.filePath(QStringLiteral("never.doc"));
        start(code, QStringLiteral("2024031502"));
        run();
        QCOMPARE(m_msgs->texts(), QStringList{message});
        QCOMPARE(m_msgs->calls().first().icon, MsgIcon::Warning);
        QCOMPARE(m_win->statusHistory(), statuses);
        QVERIFY(m_opened.isEmpty());
        // No file is created at the chosen path.
        QVERIFY(!QFile::exists(m_saveAnswer));
        QVERIFY(m_win->Terminated());
    }

    void cancelledSaveDialog_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("001") << QStringLiteral("001");
        QTest::newRow("002") << QStringLiteral("002");
        QTest::newRow("005") << QStringLiteral("005");
        QTest::newRow("007") << QStringLiteral("007");
    }
    void cancelledSaveDialog()
    {
        QFETCH(QString, code);
        addTemp(sampleFields());
        addRecord(sampleFields());
        start(code, QStringLiteral("2024031502"));
        run();
        // m_saveAnswer stays empty from init, so the single dialog is cancelled.
        QCOMPARE(m_saveCalls.size(), 1);
        QVERIFY(m_msgs->texts().isEmpty());
        // Cancelling ends the job quietly: no message, no further status and nothing opened.
        QCOMPARE(m_win->statusHistory(), QStringList{kChoose});
        QVERIFY(m_opened.isEmpty());
        QVERIFY(m_win->Terminated());
    }

    void batchExport()
    {
        addRecord(sampleFields({{QStringLiteral("I_BianBho"), QStringLiteral("2024031501")},
                                {QStringLiteral("C_XingMing"), QStringLiteral("李四")}}));
        addRecord(sampleFields());
        // A number holding ../ checks that a batch file cannot leave the chosen folder.
        addRecord(sampleFields({{QStringLiteral("I_BianBho"), QStringLiteral("../evil/x")}}));
        // The list as the records window writes it: numbers not trimmed, in list order.
        for (const char *n : {" 2024031501 ", "nosuch", "../evil/x", "2024031502"})
            addTemp({{QStringLiteral("I_BianBho"), QString::fromLatin1(n)}});
        QDir(m_ws->out.path()).mkdir(QStringLiteral("folder"));
        const QString folder = m_ws->out.filePath(QStringLiteral("folder"));
        // The answer is a folder plus a name prefix: each file is named prefix + number + .doc,
        // e.g. 档案2024031501.doc.
        m_saveAnswer = folder + QStringLiteral("/档案");
        start(QStringLiteral("002"), QStringLiteral("2024031502")); // a stale number from an earlier job: ignored
        run();

        // A batch dialog has no default suffix, unlike the single export.
        QCOMPARE(m_saveCalls, QStringList{QStringLiteral("请选择保存Word路径|Microsoft Office Word文件(*.doc)|")});
        // kChoose, then one kWait per list entry: four here, nosuch included.
        QCOMPARE(m_win->statusHistory(), QStringList({kChoose, kWait, kWait, kWait, kWait}));
        // nosuch yields no file and no warning; the information message reports completion.
        QCOMPARE(m_msgs->texts(), QStringList{QStringLiteral("批量导出完成，请在保存目录下查看导出文件")});
        QCOMPARE(m_msgs->calls().first().icon, MsgIcon::Information);
        QVERIFY(m_opened.isEmpty());
        QVERIFY(m_win->Terminated());
        QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        // Slashes become underscores, so ../evil/x gives 档案.._evil_x.doc inside folder. Numbers
        // are trimmed: " 2024031501 " gives 档案2024031501.doc.
        QCOMPARE(files, QStringList({QStringLiteral("档案.._evil_x.doc"), QStringLiteral("档案2024031501.doc"),
                                     QStringLiteral("档案2024031502.doc")}));
        // Nothing appears beside folder, so no file escaped it.
        QCOMPARE(QDir(m_ws->out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("folder")});

        const QJsonObject d = read(folder + QStringLiteral("/档案2024031501.doc"));
        QVERIFY(!d.isEmpty());
        // Row 2 of the batch layout has no leading blanks, unlike the single export's "  张三".
        QCOMPARE(rowTexts(d, 2), QStringList({QStringLiteral("李四"), QStringLiteral("男"), QStringLiteral("34"),
                                              QStringLiteral("本科"), QStringLiteral("教师"), QStringLiteral("13800138000")}));
        QCOMPARE(rowTexts(d, 4)[1], QStringLiteral("PAGEONE 第一页的咨询记录。PAGETWOPAGETHREEPAGEFOUR"));
        QCOMPARE(rowTexts(d, 5)[1], QStringLiteral("附录：量表结果。"));
    }

    // Hostile record numbers, a folder in the way, a link at a target name and
    // the leftovers of a killed batch: every record that can be written is.
    void batchExportsEveryRecordItWasGiven()
    {
        const QString long240 = QString(234, QLatin1Char('8')); // with "档案" and ".doc": 240 characters
        const QString long300 = QString(300, QLatin1Char('9'));
        // x/1 and x:1 both become x_1, like the real x_1, so three records share one name and are
        // told apart by (2) and (3) in list order. long300 is too long and gets the name
        // BatchFileName gives.
        const QStringList numbers{QStringLiteral("x/1"),     QStringLiteral("x:1"),  QStringLiteral("x_1"), long240, long300,
                                  QStringLiteral("blocked"), QStringLiteral("link"), QStringLiteral("last")};
        for (const QString &n : numbers) {
            addRecord(sampleFields(
                {{QStringLiteral("I_BianBho"), n}, {QStringLiteral("C_XingMing"), QStringLiteral("名") + n.left(5)}}));
            addTemp({{QStringLiteral("I_BianBho"), n}});
        }
        const QString folder = m_ws->out.filePath(QStringLiteral("batch"));
        // A folder named like blocked's file makes that one record fail; the warning is expected
        // to name it alone.
        QDir().mkpath(folder + QStringLiteral("/档案blocked.doc")); // a folder where the file should go
        const QString outside = m_ws->out.filePath(QStringLiteral("outside.txt"));
        QFile o(outside);
        QVERIFY(o.open(QIODevice::WriteOnly));
        o.write("keep");
        o.close();
        // A link named like link's file points outside the folder. The export must replace the
        // link with a regular file and leave outside.txt holding keep.
        QVERIFY(QFile::link(outside, folder + QStringLiteral("/档案link.doc")));
        // What a batch killed while writing left behind (its writer is gone).
        QProcess gone;
        gone.start(QStringLiteral("/bin/true"));
        QVERIFY(gone.waitForStarted());
        const qint64 gonePid = gone.processId();
        QVERIFY(gone.waitForFinished());
        // Takes the name a temporary file in folder would get and swaps the number between dashes
        // for the ended process's id. The file count below shows that such a file is expected to
        // be removed.
        QString stale = QFileInfo(velmo::temporaryNameIn(folder)).fileName();
        stale.replace(QRegularExpression(QStringLiteral("-[0-9]+-")), QStringLiteral("-%1-").arg(gonePid));
        QFile st(folder + QLatin1Char('/') + stale);
        QVERIFY(st.open(QIODevice::WriteOnly));
        st.close();

        m_saveAnswer = folder + QStringLiteral("/档案");
        start(QStringLiteral("002"), QString());
        run();

        QCOMPARE(m_msgs->calls().size(), 1);
        QCOMPARE(m_msgs->calls().first().icon, MsgIcon::Warning);
        const QString text = m_msgs->last();
        // Exactly one record failed, blocked; the rest of the text reports what was written.
        QVERIFY2(text.startsWith(QStringLiteral("批量导出未全部完成，以下1份档案未能导出：\n编号 blocked：")), qPrintable(text));
        QVERIFY(text.endsWith(QStringLiteral("其余档案已导出，请在保存目录下查看导出文件")));
        QVERIFY(m_win->Terminated());
        // One kWait per record, blocked included.
        QCOMPARE(m_win->statusHistory().count(kWait), numbers.size());

        QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        // Eight numbers with one blocked leave seven files. Hidden files are listed, so the
        // leftover temporary file must be gone too.
        QCOMPARE(files.size(), numbers.size() - 1);
        for (const char *n : {"档案x_1.doc", "档案x_1(2).doc", "档案x_1(3).doc", "档案last.doc", "档案link.doc"})
            QVERIFY2(files.contains(QString::fromUtf8(n)), n);
        QVERIFY(files.contains(QStringLiteral("档案") + long240 + QStringLiteral(".doc")));
        QVERIFY(!QFileInfo(folder + QStringLiteral("/档案link.doc")).isSymLink());
        QVERIFY(o.open(QIODevice::ReadOnly));
        QCOMPARE(o.readAll(), QByteArray("keep"));
        // Each file holds its own record, the last "x_1" included.
        const QStringList expectedNames{QStringLiteral("名x/1"), QStringLiteral("名x:1"), QStringLiteral("名x_1")};
        const QStringList written{QStringLiteral("档案x_1.doc"), QStringLiteral("档案x_1(2).doc"),
                                  QStringLiteral("档案x_1(3).doc")};
        for (int i = 0; i < 3; ++i) {
            const QJsonObject d = read(folder + QLatin1Char('/') + written[i]);
            QVERIFY(!d.isEmpty());
            QCOMPARE(rowTexts(d, 2)[0], expectedNames[i]);
        }
        // The shortened name for long300 comes from BatchFileName, and the file still carries the
        // full number in its second paragraph.
        const QString shortened = tessaro::BatchFileName(m_saveAnswer, long300);
        QVERIFY(files.contains(QFileInfo(shortened).fileName()));
        QVERIFY(read(shortened)[QStringLiteral("paragraphs")][1][QStringLiteral("text")].toString().contains(long300));
    }

    void batchWithEveryRecordWrittenSaysSo()
    {
        // Two records, both written: the information message, not a warning.
        for (const char *n : {"a1", "a2"}) {
            addRecord(sampleFields({{QStringLiteral("I_BianBho"), QString::fromLatin1(n)}}));
            addTemp({{QStringLiteral("I_BianBho"), QString::fromLatin1(n)}});
        }
        m_saveAnswer = m_ws->out.filePath(QStringLiteral("档案"));
        start(QStringLiteral("002"), QString());
        run();
        QCOMPARE(m_msgs->texts(), QStringList{QStringLiteral("批量导出完成，请在保存目录下查看导出文件")});
        QCOMPARE(m_msgs->calls().first().icon, MsgIcon::Information);
    }

    // Job 008: the checked records as PDF files, through LibreOffice where it
    // is installed and through the page renderer; every character of the
    // records' texts, the captions whole and the page numbers are found in
    // the files' text, and the files carry the title and the operator.
    void pdfBatchExport_data()
    {
        QTest::addColumn<QString>("office");
        // "none" forces the page renderer; an empty office program uses LibreOffice when one is
        // found.
        QTest::newRow("page renderer") << QStringLiteral("none");
        QTest::newRow("LibreOffice") << QString();
    }
    void pdfBatchExport()
    {
        QFETCH(QString, office);
        velmo::InstallSettings settings;
        settings.officeProgram = office;
        velmo::InstallSettings::setCurrent(settings);
        // Only the LibreOffice row is skipped without soffice; the page renderer row always runs.
        if (office.isEmpty() && word::officeProgram().isEmpty())
            QSKIP("LibreOffice (soffice) is not installed here: only the page renderer can be tested");
        QString pages;
        // Sixty numbered lines make page one long enough that the file is expected to have two or
        // more pages.
        for (int i = 1; i <= 60; ++i)
            pages += QStringLiteral("第%1段：人一女页日工自用生，来访者讲述了最近的生活。\n").arg(i);
        const QString summary = QStringLiteral("来访者自述近期睡眠不好，早醒。");
        addRecord(sampleFields({{QStringLiteral("I_BianBho"), QStringLiteral("p1")},
                                {QStringLiteral("C_MingCheng"), QStringLiteral("咨询记录：000031")},
                                {QStringLiteral("C_JianYaoXuShu"), summary},
                                {QStringLiteral("C_ZiXunJiLu1"), pages},
                                {QStringLiteral("C_ZiXunJiLu2"), QStringLiteral("第二页的话。")}}));
        // p2 is signed: its file ends with the signature line, p1's with 未签名.
        const qint64 p2 = velmo::RecordTable::insert(
            velmo::db(), fieldsOf(sampleFields({{QStringLiteral("I_BianBho"), QStringLiteral("p2")}})));
        QCOMPARE(velmo::SignatureTable::sign(velmo::db(), p2, kAdmin), velmo::SignatureTable::Outcome::Done);
        // nosuch sits between the two, giving a wait status but no file.
        for (const char *n : {"p1", "nosuch", "p2"})
            addTemp({{QStringLiteral("I_BianBho"), QString::fromLatin1(n)}});
        // The operator name written to the settings file is expected as the PDF's Author.
        velmo::ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("CaoZuoYuan"), QStringLiteral("李操作"));
        const QString folder = m_ws->out.filePath(QStringLiteral("pdf"));
        QDir().mkpath(folder);
        m_saveAnswer = folder + QStringLiteral("/档案");
        start(QStringLiteral("008"), QString());
        run();

        QCOMPARE(m_saveCalls, QStringList{QStringLiteral("请选择保存PDF路径|PDF文件(*.pdf)|")});
        const QString wait = QStringLiteral("系统正在生成PDF文件中，请等待......");
        // One choose status, then one wait per list entry: three.
        QCOMPARE(m_win->statusHistory(), QStringList({QStringLiteral("请选择PDF存放目录"), wait, wait, wait}));
        QCOMPARE(m_msgs->texts(), QStringList{QStringLiteral("批量导出完成，请在保存目录下查看导出文件")});
        QVERIFY(m_win->Terminated());
        QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        QCOMPARE(files, QStringList({QStringLiteral("档案p1.pdf"), QStringLiteral("档案p2.pdf")}));

        const QString pdf = folder + QStringLiteral("/档案p1.pdf");
        const int count = pdfPages(pdf);
        QVERIFY2(count >= 2, qPrintable(QString::number(count)));
        const QString text = pdfText(pdf);
        // Whitespace is removed because pdftotext breaks lines where the layout wraps them; each
        // input line must still appear as one unbroken run of characters.
        const QString flat = QString(text).remove(QRegularExpression(QStringLiteral("\\s")));
        for (const QString &line : pages.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            QVERIFY2(flat.contains(line), qPrintable(line));
        QVERIFY(flat.contains(QStringLiteral("第二页的话。")));
        QVERIFY(flat.contains(summary));
        QVERIFY(text.contains(QStringLiteral("咨询记录：000031")));
        // The caption is expected either whole on one line or wrapped with 咨 alone on its line.
        QVERIFY(text.contains(QStringLiteral("咨询记录\n")) || text.contains(QStringLiteral("咨\n")));
        // Each page, read alone with blanks and tabs removed, carries its own number and the
        // total: with two pages, page 1 holds 第1页/共2页.
        for (int p = 1; p <= count; ++p)
            QVERIFY2(QString(pdfText(pdf, p, p))
                         .remove(QRegularExpression(QStringLiteral("[ \\t]")))
                         .contains(QStringLiteral("第%1页/共%2页").arg(p).arg(count)),
                     qPrintable(QString::number(p)));
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY(info.waitForFinished(60000));
        const QString meta = QString::fromUtf8(info.readAllStandardOutput());
        QVERIFY2(meta.contains(QRegularExpression(QStringLiteral("Title:\\s+咨询记录：000031"))), qPrintable(meta));
        QVERIFY2(meta.contains(QRegularExpression(QStringLiteral("Author:\\s+李操作"))), qPrintable(meta));
        // 595 by 841 or 842 points, decimals allowed: A4 portrait.
        QVERIFY2(meta.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts"))),
                 qPrintable(meta));
        // p1 is unsigned and says so; p2 carries the signer's name and no 未签名.
        QVERIFY(flat.contains(QStringLiteral("未签名")));
        const QString signedFlat =
            pdfText(folder + QStringLiteral("/档案p2.pdf")).remove(QRegularExpression(QStringLiteral("\\s")));
        QVERIFY2(signedFlat.contains(QStringLiteral("签名：测试管理员")), qPrintable(signedFlat));
        QVERIFY(!signedFlat.contains(QStringLiteral("未签名")));
    }

    // A word processor that fails: the page renderer writes the printout
    // and the batch's files, and the batch names the records it wrote so.
    // (Before, the printout failed and the batch wrote nothing.)
    void failingConversion()
    {
        velmo::InstallSettings settings;
        // /bin/false exits non-zero at once, so every conversion fails.
        settings.officeProgram = QStringLiteral("/bin/false");
        // The print job writes its output to this file instead of a printer, and pdfText reads it
        // below.
        settings.printPdfFile = m_ws->out.filePath(QStringLiteral("printed.pdf"));
        velmo::InstallSettings::setCurrent(settings);
        addRecord(sampleFields());
        start(QStringLiteral("003"), QStringLiteral("2024031502"));
        run();
        // A single print falls back to the page renderer without any message.
        QVERIFY2(m_msgs->texts().isEmpty(), qPrintable(m_msgs->texts().join(QLatin1Char('|'))));
        QVERIFY(m_win->Terminated());
        QVERIFY(pdfText(settings.printPdfFile).contains(QStringLiteral("PAGEONE")));
        delete m_win;
        m_win = nullptr;

        m_msgs->clear();
        velmo::TempRecordTable::clear(velmo::db()); // the print's row (a job without a key leaves its rows)
        addRecord(sampleFields({{QStringLiteral("I_BianBho"), QStringLiteral("q2")}}));
        for (const char *n : {"2024031502", "q2"})
            addTemp({{QStringLiteral("I_BianBho"), QString::fromLatin1(n)}});
        const QString folder = m_ws->out.filePath(QStringLiteral("failing"));
        QDir().mkpath(folder);
        m_saveAnswer = folder + QStringLiteral("/档案");
        start(QStringLiteral("008"), QString());
        run();
        QCOMPARE(m_msgs->calls().size(), 1);
        QCOMPARE(m_msgs->calls().first().icon, MsgIcon::Warning);
        const QString text = m_msgs->last();
        // The batch reports both records as laid out by the page renderer, each with a reason from
        // LibreOffice, in list order.
        QVERIFY2(text.startsWith(QStringLiteral("批量导出完成。以下2份档案 LibreOffice 未能转换，已由本系统自行排版导出：\n"
                                                "编号 2024031502：LibreOffice")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("\n编号 q2：")));
        QVERIFY(m_win->Terminated());
        QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        // Both files exist despite the failed conversions.
        QCOMPARE(files, QStringList({QStringLiteral("档案2024031502.pdf"), QStringLiteral("档案q2.pdf")}));
    }

    // One record LibreOffice cannot convert in time (here: a large one,
    // stopped at once through the test builds' limit) costs the others of
    // its group nothing: they are converted again one by one, it is written
    // by the page renderer, and the summary names it. A direct print of it
    // is laid out by the page renderer too.
    void oversizedRecordInPdfBatch()
    {
        if (word::officeProgram().isEmpty())
            QSKIP("LibreOffice (soffice) is not installed here");
        // Text that does not compress: each record's document a few KB, the
        // large one (about 150 KB) far over the limit. (Kept under what the
        // PostgreSQL search index takes of one record.)
        QString large;
        // A linear congruential step with the common rand() constants; each character is 0x4E00
        // plus bits 8 and up, modulo 0x5000. From seed 7 the first step gives 3429651764, >>8
        // gives 13397077, modulo 0x5000 gives 3157, so the first character is U+5A55.
        quint32 seed = 7;
        for (int i = 0; i < 80000; ++i) {
            seed = seed * 1103515245u + 12345u;
            large += QChar(char16_t(0x4E00 + (seed >> 8) % 0x5000));
            // A newline after every 400 characters: 200 lines in all.
            if (i % 400 == 399)
                large += QLatin1Char('\n');
        }
        // Set before the batch and removed only after the direct print below, so both runs see the
        // limit.
        qputenv("VELMO_TEST_OFFICE_STOP_ABOVE", "60000");
        const QStringList numbers{QStringLiteral("s1"), QStringLiteral("big"), QStringLiteral("s2"), QStringLiteral("s3")};
        for (const QString &n : numbers)
            addRecord(sampleFields(
                {{QStringLiteral("I_BianBho"), n},
                 {QStringLiteral("C_ZiXunJiLu1"), n == QLatin1String("big") ? large : n + QStringLiteral("的记录")}}));
        for (const QString &n : numbers)
            addTemp({{QStringLiteral("I_BianBho"), n}});
        const QString folder = m_ws->out.filePath(QStringLiteral("large"));
        QDir().mkpath(folder);
        // The answer ends in .pdf, yet the files are expected as 档案<number>.pdf, so the typed
        // extension is not doubled.
        m_saveAnswer = folder + QStringLiteral("/档案.pdf");
        start(QStringLiteral("008"), QString());
        run();
        QCOMPARE(m_msgs->calls().size(), 1);
        QCOMPARE(m_msgs->calls().first().icon, MsgIcon::Warning);
        const QString text = m_msgs->last();
        // The warning names big alone, and its reason begins with the over-limit text.
        QVERIFY2(text.startsWith(QStringLiteral("批量导出完成。以下1份档案 LibreOffice 未能转换，已由本系统自行排版导出：\n"
                                                "编号 big：LibreOffice 转换文档超过")),
                 qPrintable(text));
        for (const QString &n : numbers) {
            const QString file = folder + QStringLiteral("/档案%1.pdf").arg(n);
            QVERIFY2(QFile::exists(file), qPrintable(file));
            if (n != QLatin1String("big"))
                QVERIFY2(pdfText(file).remove(QRegularExpression(QStringLiteral("\\s"))).contains(n + QStringLiteral("的记录")),
                         qPrintable(pdfText(file)));
        }
        // big's file, laid out by the page renderer, holds the first 20 characters of its text.
        QVERIFY(pdfText(folder + QStringLiteral("/档案big.pdf"))
                    .remove(QRegularExpression(QStringLiteral("\\s")))
                    .contains(large.left(20)));
        delete m_win;
        m_win = nullptr;

        // The direct print of the large record's first page.
        m_msgs->clear();
        velmo::InstallSettings settings;
        settings.printPdfFile = m_ws->out.filePath(QStringLiteral("printed.pdf"));
        velmo::InstallSettings::setCurrent(settings);
        // Clears the batch's rows, so start adds the one row for job 003.
        velmo::TempRecordTable::clear(velmo::db());
        start(QStringLiteral("003"), QStringLiteral("big"));
        run();
        qunsetenv("VELMO_TEST_OFFICE_STOP_ABOVE");
        QVERIFY2(m_msgs->texts().isEmpty(), qPrintable(m_msgs->texts().join(QLatin1Char('|'))));
        QVERIFY(m_win->Terminated());
        QVERIFY(pdfText(settings.printPdfFile).remove(QRegularExpression(QStringLiteral("\\s"))).contains(large.left(20)));
    }

    // Where no program with a window opens Word documents, the preview is
    // the generator's own window with the pages; nothing is left running,
    // and the job ends when it is closed.
    void previewWithoutADesktopProgram_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("004") << QStringLiteral("004");
        QTest::newRow("006") << QStringLiteral("006");
    }
    void previewWithoutADesktopProgram()
    {
        QFETCH(QString, code);
        // No desktop program with a window, so the job must show its own preview window instead of
        // calling openUrl.
        tessaro::DesktopOpensWordDocumentsHook() = [] { return false; };
        addRecord(sampleFields());
        addTemp(sampleFields());
        // Counts this process's children. In each /proc stat line the text after the last ')'
        // starts with the state and then the parent id: "12 (a b) S 34 …" gives S and 34. The last
        // ')' is used because the command name may hold spaces or brackets.
        const auto children = [] {
            int n = 0;
            for (const QFileInfo &p : QDir(QStringLiteral("/proc")).entryInfoList(QDir::Dirs)) {
                QFile stat(p.filePath() + QStringLiteral("/stat"));
                if (stat.open(QIODevice::ReadOnly)) {
                    const QByteArray s = stat.readAll();
                    const QList<QByteArray> f = s.mid(s.lastIndexOf(')') + 2).split(' ');
                    if (f.size() > 1 && f[1].toLongLong() == QCoreApplication::applicationPid())
                        ++n;
                }
            }
            return n;
        };
        const int before = children();
        start(code, QStringLiteral("2024031502"));
        run();
        QVERIFY(m_opened.isEmpty());
        QVERIFY(m_msgs->texts().isEmpty());
        auto *window = m_win->findChild<tessaro::PreviewWindow *>(QStringLiteral("TessaroPreview"));
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(window->pageCount() > 0);
        // One QLabel per page, so the window shows the rendered pages as labels.
        QCOMPARE(window->findChildren<QLabel *>().size(), window->pageCount());
        QVERIFY(window->findChild<QPushButton *>(QStringLiteral("PreviewPrint")));
        QVERIFY(window->findChild<QPushButton *>(QStringLiteral("PreviewSaveAs")));
        // The preview leaves no child process behind.
        QCOMPARE(children(), before);
        // The job stays alive while the window is open.
        QVERIFY(!m_win->Terminated());
        // 另存为 copies the preview file.
        m_saveAnswer = m_ws->out.filePath(QStringLiteral("预览副本.doc"));
        window->findChild<QPushButton *>(QStringLiteral("PreviewSaveAs"))->click();
        QVERIFY(QFile::exists(m_saveAnswer));
        window->findChild<QPushButton *>(QStringLiteral("PreviewClose"))->click();
        // Closing ends the job; QTRY_VERIFY allows for that happening in the event loop.
        QTRY_VERIFY(m_win->Terminated());
    }

    // Whether the desktop's program for Word documents has a window: a
    // LibreOffice without a window plug-in has none.
    void desktopEntryHasWindow_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<bool>("plugin");
        QTest::addColumn<bool>("window");
        // The plug-in file in the office folder matters only for LibreOffice's commands
        // (libreoffice or a soffice path). Another program counts as having a window, and an entry
        // without Exec never does.
        QTest::newRow("LibreOffice, no plug-in") << QStringLiteral("libreoffice --writer %U") << false << false;
        QTest::newRow("LibreOffice, gtk3 plug-in") << QStringLiteral("libreoffice --writer %U") << true << true;
        QTest::newRow("soffice path, no plug-in") << QStringLiteral("/usr/bin/soffice --writer %U") << false << false;
        QTest::newRow("another program") << QStringLiteral("abiword %U") << false << true;
        QTest::newRow("no Exec") << QString() << true << false;
    }
    void desktopEntryHasWindow()
    {
        QFETCH(QString, exec);
        QFETCH(bool, plugin);
        QFETCH(bool, window);
        const QString office = m_ws->home.filePath(QStringLiteral("program"));
        QDir().mkpath(office);
        if (plugin) {
            // An empty file is enough: only its presence is under test.
            QFile so(office + QStringLiteral("/libvclplug_gtk3lo.so"));
            QVERIFY(so.open(QIODevice::WriteOnly));
        }
        const QString entry = m_ws->home.filePath(QStringLiteral("writer.desktop"));
        QFile f(entry);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nName=Writer\n");
        if (!exec.isEmpty())
            f.write("Exec=" + exec.toUtf8() + "\n");
        f.close();
        // The office folder is passed in, so the check looks there for the plug-in.
        QCOMPARE(tessaro::DesktopEntryHasWindow(entry, office), window);
    }

    void batchWithEmptyList()
    {
        // No selection rows at all: the dialog is answered, but nothing is written and no message
        // is shown.
        m_saveAnswer = m_ws->out.filePath(QStringLiteral("档案"));
        start(QStringLiteral("002"), QString());
        run();
        QVERIFY(m_msgs->texts().isEmpty());
        QCOMPARE(m_win->statusHistory(), QStringList{kChoose});
        QVERIFY(m_win->Terminated());
        QVERIFY(QDir(m_ws->out.path()).entryList(QDir::Files).isEmpty());
    }

    void directPrintPrintsPageOneOnly_data()
    {
        QTest::addColumn<QString>("office");
        QTest::newRow("page renderer") << QStringLiteral("none");
        QTest::newRow("LibreOffice") << QString();
    }
    void directPrintPrintsPageOneOnly()
    {
        QFETCH(QString, office);
        addRecord(sampleFields());
        velmo::InstallSettings settings;
        settings.officeProgram = office;
        settings.printPdfFile = m_ws->out.filePath(QStringLiteral("printed.pdf"));
        velmo::InstallSettings::setCurrent(settings);
        if (office.isEmpty() && word::officeProgram().isEmpty())
            QSKIP("LibreOffice (soffice) is not installed here: only the page renderer can be tested");
        // Job 003 prints page one only: PAGEONE is in the output, the other three pages are not.
        start(QStringLiteral("003"), QStringLiteral("2024031502"));
        run();
        QVERIFY(m_msgs->texts().isEmpty());
        QCOMPARE(m_win->statusHistory(), QStringList({QStringLiteral("系统正在生成打印文件中，请等待......"),
                                                      QStringLiteral("生成打印文件完成，正传送到打印机")}));
        QVERIFY(m_win->Terminated());
        const QString text = pdfText(settings.printPdfFile);
        QVERIFY2(text.contains(QStringLiteral("PAGEONE")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("2024031502")));
        QVERIFY(text.contains(QStringLiteral("13800138000")));
        QVERIFY(!text.contains(QStringLiteral("PAGETWO")));
        QVERIFY(!text.contains(QStringLiteral("PAGETHREE")));
        QVERIFY(!text.contains(QStringLiteral("PAGEFOUR")));
        // Every character of the record's texts, as written (no look-alike radicals).
        const QString flat = QString(text).remove(QRegularExpression(QStringLiteral("\\s")));
        QVERIFY2(flat.contains(QStringLiteral("PAGEONE第一页的咨询记录。")), qPrintable(flat));
        QVERIFY(flat.contains(QStringLiteral("来访者自述近期睡眠不好。")));
        QVERIFY(flat.contains(QStringLiteral("附录：量表结果。")));
    }

    // With LibreOffice and CUPS's lp, the printout is the converted document
    // handed to lp for the printer the settings name. lp is the print
    // system's door: a recording stand-in on PATH keeps the arguments and
    // the file, and answers as lp does when it takes or refuses a job.
    void directPrintGoesThroughLp_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("answer");
        QTest::newRow("taken") << 0 << QStringLiteral("request id is Velmo-1 (1 file(s))");
        QTest::newRow("refused") << 1 << QStringLiteral("lp: The printer or class does not exist.");
    }
    void directPrintGoesThroughLp()
    {
        QFETCH(int, exitCode);
        QFETCH(QString, answer);
        if (word::officeProgram().isEmpty())
            QSKIP("LibreOffice (soffice) is not installed here: printing through lp converts with it");
        const QStringList known = QPrinterInfo::availablePrinterNames();
        // A printer the system knows if there is one, otherwise a made-up name; the script below
        // never looks it up.
        const QString printer = known.isEmpty() ? QStringLiteral("Velmo_Test_Printer") : known.first();
        velmo::InstallSettings settings;
        settings.printerName = printer;
        velmo::InstallSettings::setCurrent(settings);
        const QString bin = m_ws->home.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        const QString args = m_ws->home.filePath(QStringLiteral("lp-args")),
                      copy = m_ws->home.filePath(QStringLiteral("lp-file.pdf"));
        QFile script(bin + QStringLiteral("/lp"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script writes each argument on its own line, copies the last argument (the file)
        // aside, prints the answer and exits with the given code.
        script.write(QStringLiteral(
                         "#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nfor last; do :; done\ncp \"$last\" '%2'\necho '%3'\nexit %4\n")
                         .arg(args, copy, answer)
                         .arg(exitCode)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray oldPath = qgetenv("PATH");
        // The script's folder goes first on PATH so it is found before the system's lp; PATH is
        // restored right after the run.
        qputenv("PATH", QFile::encodeName(bin) + ':' + oldPath);
        addRecord(sampleFields());
        start(QStringLiteral("003"), QStringLiteral("2024031502"));
        run();
        qputenv("PATH", oldPath);

        QFile recorded(args);
        QVERIFY(recorded.open(QIODevice::ReadOnly));
        const QStringList given = QString::fromUtf8(recorded.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(given.size(), 5);
        // Exactly -d, the printer, -t, Tessaro, then the file.
        QCOMPARE(given.mid(0, 4), QStringList({QStringLiteral("-d"), printer, QStringLiteral("-t"), QStringLiteral("Tessaro")}));
        QVERIFY2(given[4].endsWith(QStringLiteral(".pdf")), qPrintable(given[4]));
        QVERIFY2(!QFile::exists(given[4]), qPrintable(given[4])); // the private copy is gone once lp has it
        const QString text = pdfText(copy);
        QVERIFY2(text.contains(QStringLiteral("PAGEONE")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("2024031502")));
        QVERIFY(!text.contains(QStringLiteral("PAGETWO")));
        // Exit 0 gives no message and the job ends. Otherwise one error names the printer and
        // quotes lp's answer, and the window stays.
        if (exitCode == 0) {
            QVERIFY(m_msgs->texts().isEmpty());
            QVERIFY(m_win->Terminated());
        } else {
            QCOMPARE(m_msgs->calls().size(), 1);
            QCOMPARE(m_msgs->calls().first().icon, MsgIcon::Error);
            QCOMPARE(m_msgs->last(), QStringLiteral("无法把文件送到打印机“%1”：%2").arg(printer, answer));
            QVERIFY(!m_win->Terminated());
        }
    }

    void directPrintWithoutPrinterShowsWhy()
    {
        addRecord(sampleFields());
        velmo::InstallSettings settings;
        settings.printerName = QStringLiteral("NoSuchPrinter_velmo");
        velmo::InstallSettings::setCurrent(settings);
        // A printer the system does not have gives one error naming it.
        start(QStringLiteral("003"), QStringLiteral("2024031502"));
        run();
        QCOMPARE(m_msgs->calls().size(), 1);
        QCOMPARE(m_msgs->calls().first().icon, MsgIcon::Error);
        QVERIFY(m_msgs->last().contains(QStringLiteral("NoSuchPrinter_velmo")));
        QVERIFY(!m_win->Terminated()); // the window stays until the user closes it
        m_win->close();
        // Closing the window empties GongNeng.
        QCOMPARE(velmo::ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("GongNeng")), QString());
    }

    void previewsOpenTheFileTheySaved()
    {
        addTemp(sampleFields({{QStringLiteral("C_XingMing"), QStringLiteral("预览甲")}}));
        addRecord(sampleFields({{QStringLiteral("C_XingMing"), QStringLiteral("预览乙")}}));
        // The preview file lies in velmo-preview under the runtime folder the workspace set up.
        const QString preview = THTessaro::PreviewFileName();
        QCOMPARE(preview, m_ws->home.filePath(QStringLiteral("run/velmo-preview/Word.doc")));
        const QStringList statuses{QStringLiteral("系统正在生成预览文件中，请等待......"),
                                   QStringLiteral("生成预览文件完成，正在打开预览中......")};

        start(QStringLiteral("004"), QStringLiteral("2024031502"));
        run();
        QCOMPARE(m_win->statusHistory(), statuses);
        QCOMPARE(m_opened, QStringList{preview});
        QVERIFY(m_saveCalls.isEmpty());
        QJsonObject d = read(preview);
        QVERIFY(!d.isEmpty());
        // 004 reads the selection table, whose layout has no leading blanks; 006 below uses the
        // record table's cell layout with two leading blanks.
        QCOMPARE(rowTexts(d, 2)[0], QStringLiteral("预览甲")); // selection layout, from table 008
        delete m_win;
        m_win = nullptr;

        // The next preview replaces the file.
        m_opened.clear();
        // The second preview writes to the same path and replaces the first.
        start(QStringLiteral("006"), QStringLiteral("2024031502"));
        run();
        QCOMPARE(m_win->statusHistory(), statuses);
        QCOMPARE(m_opened, QStringList{preview});
        d = read(preview);
        QVERIFY(!d.isEmpty());
        QCOMPARE(rowTexts(d, 2)[0], QStringLiteral("  预览乙")); // cell layout, from table 005
        QCOMPARE(rowTexts(d, 4)[1], QStringLiteral("PAGEONE 第一页的咨询记录。PAGETWOPAGETHREEPAGEFOUR"));
        // Paragraph 2 is the category line (documentEndsWithSignOff shows it begins 种类：焦虑); here
        // 焦虑 must be followed by 46 blanks.
        QVERIFY(s(d[QStringLiteral("paragraphs")][2][QStringLiteral("text")])
                    .contains(QStringLiteral("焦虑") + QString(46, QLatin1Char(' '))));
        QVERIFY(m_msgs->texts().isEmpty());
    }

    // A preview holds a client's whole record: only its user may read it,
    // whatever the umask and whatever was left from before.
    void previewsArePrivate_data()
    {
        QTest::addColumn<bool>("runtimeFolder");
        QTest::addColumn<bool>("leftWide"); // folder 0755 and file 0644 from an earlier version
        QTest::addColumn<QString>("expected");
        QTest::newRow("runtime folder") << true << false << QStringLiteral("run/velmo-preview/Word.doc");
        QTest::newRow("no runtime folder: cache") << false << false << QStringLiteral("cache/velmo-preview/Word.doc");
        QTest::newRow("left readable before") << true << true << QStringLiteral("run/velmo-preview/Word.doc");
    }
    void previewsArePrivate()
    {
        QFETCH(bool, runtimeFolder);
        QFETCH(bool, leftWide);
        QFETCH(QString, expected);
        // Without XDG_RUNTIME_DIR the preview moves to the cache folder the workspace set in
        // XDG_CACHE_HOME.
        if (!runtimeFolder)
            qunsetenv("XDG_RUNTIME_DIR");
        const QString preview = m_ws->home.filePath(expected);
        const QString folder = QFileInfo(preview).absolutePath();
        if (leftWide) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
            QFile old(preview);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("older preview");
            old.close();
            QVERIFY(::chmod(QFile::encodeName(preview).constData(), 0644) == 0);
        }
        addRecord(sampleFields());
        // The mask 022 alone would leave read access for group and others; the test expects
        // owner-only modes regardless.
        Umask user(022);
        start(QStringLiteral("006"), QStringLiteral("2024031502"));
        run();
        QVERIFY2(m_msgs->texts().isEmpty(), qPrintable(m_msgs->texts().join(QLatin1Char('\n'))));
        QCOMPARE(m_opened, QStringList{preview});
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(modeOf(preview), 0600);
        QVERIFY(!read(preview).isEmpty());
        // Only Word.doc is in the folder, so no temporary file from the write remains.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Word.doc")});
    }

    void previewFolderThatIsNotAFolderIsNotUsed()
    {
        // Something else in the folder's place is never written through.
        QTemporaryDir elsewhere;
        // The workspace made run, so the link can sit where velmo-preview would go. The job must
        // refuse it with an error and write nothing into the linked folder.
        QVERIFY(QFile::link(elsewhere.path(), m_ws->home.filePath(QStringLiteral("run/velmo-preview"))));
        addRecord(sampleFields());
        start(QStringLiteral("006"), QStringLiteral("2024031502"));
        run();
        QCOMPARE(m_msgs->calls().size(), 1);
        QCOMPARE(m_msgs->calls().first().icon, MsgIcon::Error);
        QVERIFY(m_msgs->last().contains(QStringLiteral("无法建立私人预览文件夹")));
        QVERIFY(m_opened.isEmpty());
        QVERIFY(QDir(elsewhere.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    // The folders of a run that hold copies of records: private to the user,
    // under the runtime folder (or the cache folder without one), and never
    // in a place that someone else put there.
    void runFoldersArePrivate_data()
    {
        QTest::addColumn<bool>("runtimeFolder");
        QTest::addColumn<QString>("before"); // what is at velmo-tmp: "", "wide", "link", "nobody's"
        QTest::addColumn<QString>("expected");
        QTest::newRow("runtime folder") << true << QString() << QStringLiteral("run/velmo-tmp");
        QTest::newRow("no runtime folder: cache") << false << QString() << QStringLiteral("cache/velmo-tmp");
        QTest::newRow("left readable before") << true << QStringLiteral("wide") << QStringLiteral("run/velmo-tmp");
        QTest::newRow("a link in its place") << true << QStringLiteral("link") << QString();
        QTest::newRow("another user's folder") << true << QStringLiteral("nobody's") << QString();
    }
    void runFoldersArePrivate()
    {
        QFETCH(bool, runtimeFolder);
        QFETCH(QString, before);
        QFETCH(QString, expected);
        if (!runtimeFolder)
            qunsetenv("XDG_RUNTIME_DIR");
        const QString place = m_ws->home.filePath(QStringLiteral("run/velmo-tmp"));
        QTemporaryDir elsewhere;
        if (before == QLatin1String("link")) {
            // A link where velmo-tmp belongs, pointing at an empty folder that is checked
            // afterwards.
            QVERIFY(QFile::link(elsewhere.path(), place));
        } else if (!before.isEmpty()) {
            QVERIFY(QDir().mkpath(place));
            QVERIFY(::chmod(QFile::encodeName(place).constData(), 0755) == 0);
            if (before == QLatin1String("nobody's")) {
                if (::geteuid() != 0)
                    QSKIP("giving the folder to another user needs root");
                QProcess chown;
                chown.start(QStringLiteral("chown"), {QStringLiteral("nobody"), place});
                QVERIFY(chown.waitForFinished() && chown.exitCode() == 0);
            }
        }
        QString error;
        const auto dir = velmo::Layout::newRunFolder(QStringLiteral("Tessaro"), &error);
        // For a link or a foreign folder, no run folder is made, the error names velmo-tmp and
        // nothing lands in the linked folder.
        if (expected.isEmpty()) {
            QVERIFY(!dir);
            QVERIFY(error.contains(QStringLiteral("velmo-tmp")));
            QVERIFY(QDir(elsewhere.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
            return;
        }
        QVERIFY2(dir, qPrintable(error));
        const QString base = m_ws->home.filePath(expected);
        QCOMPARE(QFileInfo(dir->path()).absolutePath(), base);
        // The name starts with Tessaro-, this process's id and a dash; the ended folder below
        // differs only in the id and suffix.
        QVERIFY(
            QFileInfo(dir->path()).fileName().startsWith(QStringLiteral("Tessaro-%1-").arg(QCoreApplication::applicationPid())));
        // Both the base and the run folder are owner-only, even when a 0755 base was there before.
        QCOMPARE(modeOf(base), 0700);
        QCOMPARE(modeOf(dir->path()), 0700);
        // This process's own folder stays; an ended one's goes.
        const QString ended = QDir(base).filePath(QStringLiteral("Tessaro-%1-abcdef").arg(endedProcess()));
        QVERIFY(QDir().mkpath(ended + QStringLiteral("/profile")));
        QFile copy(ended + QStringLiteral("/1.docx"));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.close();
        // Exactly one folder is removed, the ended process's with its contents, and this process's
        // own stays.
        QCOMPARE(velmo::Layout::removeDeadRunFolders(), 1);
        QVERIFY(!QFileInfo::exists(ended));
        QVERIFY(QFileInfo(dir->path()).isDir());
    }

    void oldPreviewsAreRemovedAtStart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("ageHours");
        QTest::addColumn<bool>("removed");
        // Word.doc goes at 48 hours but stays at 5; a temporary piece goes at 25 hours but stays
        // when fresh; a file of any other name is never removed.
        QTest::newRow("preview of two days ago") << QStringLiteral("Word.doc") << 48 << true;
        QTest::newRow("preview of this morning") << QStringLiteral("Word.doc") << 5 << false;
        QTest::newRow("piece of an interrupted save") << QStringLiteral("temporary") << 25 << true;
        QTest::newRow("fresh piece (a save under way)") << QStringLiteral("temporary") << 0 << false;
        QTest::newRow("a file not ours") << QStringLiteral("notes.txt") << 48 << false;
    }
    void oldPreviewsAreRemovedAtStart()
    {
        QFETCH(QString, name);
        QFETCH(int, ageHours);
        QFETCH(bool, removed);
        // Without the preview folder the sweep removes nothing and does not fail.
        QCOMPARE(tessaro::RemoveOldPreviews(), 0); // no folder yet
        QVERIFY(QDir().mkpath(tessaro::PreviewFolder()));
        // Temporary pieces are given the name velmo::temporaryNameIn gives in the preview folder.
        QFile f(name == QLatin1String("temporary") ? velmo::temporaryNameIn(tessaro::PreviewFolder())
                                                   : QDir(tessaro::PreviewFolder()).filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        QVERIFY(f.flush()); // a later write would stamp the file again
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * ageHours), QFileDevice::FileModificationTime));
        f.close();
        // The return value counts removed files: 1 or 0 here.
        QCOMPARE(tessaro::RemoveOldPreviews(), removed ? 1 : 0);
        QCOMPARE(QFile::exists(f.fileName()), !removed);
    }

    // A document the user saves into a folder of their choice gets the mode
    // their umask gives, as any program's would.
    void exportsKeepTheUsersUmask_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("mode");
        // The file gets 0666 minus the mask: 022 gives 0644, 027 gives 0640, 077 gives 0600.
        QTest::newRow("022") << 022 << 0644;
        QTest::newRow("027") << 027 << 0640;
        QTest::newRow("077") << 077 << 0600;
    }
    void exportsKeepTheUsersUmask()
    {
        QFETCH(int, mask);
        QFETCH(int, mode);
        addRecord(sampleFields());
        m_saveAnswer = m_ws->out.filePath(QStringLiteral("导出.doc"));
        const Umask user{mode_t(mask)};
        start(QStringLiteral("005"), QStringLiteral("2024031502"));
        run();
        QVERIFY(m_msgs->texts().isEmpty());
        QCOMPARE(modeOf(m_saveAnswer), mode);
    }

    void wordEdit()
    {
        addTemp(sampleFields({{QStringLiteral("I_BianBho"), QStringLiteral("first")},
                              {QStringLiteral("C_ZiXunJiLu1"), QStringLiteral("第一条")}}));
        addTemp(sampleFields({{QStringLiteral("I_BianBho"), QStringLiteral("2024031502")},
                              {QStringLiteral("C_ZiXunJiLu1"), QStringLiteral("第二条")}}));
        m_saveAnswer = m_ws->out.filePath(QStringLiteral("编辑.doc"));
        start(QStringLiteral("007"), QStringLiteral("2024031502")); // the first row, whatever its number
        run();
        QCOMPARE(m_saveCalls, QStringList{QStringLiteral("请选择保存Word路径|Microsoft Office Word文件(*.doc)|doc")});
        QCOMPARE(m_win->statusHistory(), QStringList({kChoose, kWait}));
        QCOMPARE(m_opened, QStringList{m_saveAnswer});
        QVERIFY(m_win->Terminated());
        const QJsonObject d = read(m_saveAnswer);
        QVERIFY(!d.isEmpty());
        // Job 007 writes only the first row's page text, as paragraph 0, and no table.
        QCOMPARE(s(d[QStringLiteral("paragraphs")][0][QStringLiteral("text")]), QStringLiteral("第一条"));
        QVERIFY(d[QStringLiteral("tables")].toArray().isEmpty());
    }

    void jobsReadAndRemoveOnlyTheirOwnRows()
    {
        // Table 008 holds a row written without a key, this desk's batch and
        // another desk's Word-edit job.
        const QString mine = velmo::TempRecordTable::newJobKey(), other = velmo::TempRecordTable::newJobKey();
        addRecord(sampleFields({{QStringLiteral("I_BianBho"), QStringLiteral("2024031501")}}));
        addRecord(sampleFields());
        addTemp(sampleFields({{QStringLiteral("C_ZiXunJiLu1"), QStringLiteral("无键的")}}));
        velmo::TempRecordTable::append(velmo::db(), {{QStringLiteral("I_BianBho"), QStringLiteral("2024031501")}}, mine, kAdmin);
        velmo::TempRecordTable::append(
            velmo::db(), fieldsOf(sampleFields({{QStringLiteral("C_ZiXunJiLu1"), QStringLiteral("别人的")}})), other, kAdmin);
        QDir(m_ws->out.path()).mkdir(QStringLiteral("batch"));
        m_saveAnswer = m_ws->out.filePath(QStringLiteral("batch/档案"));
        writeJob(QStringLiteral("002"), QString());
        // RenWuID carries this desk's job key. The window is built by hand because start would add
        // a keyless row.
        velmo::ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("RenWuID"), mine);
        m_win = new THTessaro;
        QCOMPARE(YTessaro::RenWuID, mine);
        run();
        // Only mine's row is exported, though the keyless row also holds 2024031502 and other's
        // row exists too.
        QCOMPARE(QDir(m_ws->out.filePath(QStringLiteral("batch"))).entryList(QDir::Files),
                 QStringList{QStringLiteral("档案2024031501.doc")});
        // Its own rows went with the job; the others stay.
        QVERIFY(velmo::TempRecordTable::numbers(velmo::db(), mine).isEmpty());
        // Two rows remain: the keyless one and other's.
        QCOMPARE(velmo::TempRecordTable::all(velmo::db()).size(), 2);
        delete m_win;
        m_win = nullptr;

        // The other desk's job reads its own first row; the desktop cannot
        // open the document, and the user learns where it is.
        velmo::Shell::hooks().openUrl = [](const QUrl &) { return false; };
        m_msgs->clear();
        m_saveAnswer = m_ws->out.filePath(QStringLiteral("编辑.doc"));
        writeJob(QStringLiteral("007"), QString());
        velmo::ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("RenWuID"), other);
        m_win = new THTessaro;
        run();
        const QJsonObject d = read(m_saveAnswer);
        QCOMPARE(s(d[QStringLiteral("paragraphs")][0][QStringLiteral("text")]), QStringLiteral("别人的"));
        QCOMPARE(m_msgs->texts(), QStringList{QStringLiteral("无法打开文档，文件已保存在：%1").arg(m_saveAnswer)});
        QCOMPARE(m_msgs->calls().first().icon, MsgIcon::Warning);
        QVERIFY(m_win->Terminated());
        // After job 007 only the keyless row is left: other's row went with its job.
        QCOMPARE(velmo::TempRecordTable::numbers(velmo::db(), QString()), QStringList{QStringLiteral("2024031502")});
        QCOMPARE(velmo::TempRecordTable::all(velmo::db()).size(), 1);
    }

    void previewThatCannotBeOpened()
    {
        // lock() waits until this lock file in the system temp folder is free, and the lock is
        // held until the test returns.
        QLockFile lock(QDir::temp().filePath(QStringLiteral("velmo-tst-tessaro-preview.lock")));
        QVERIFY(lock.lock());
        addRecord(sampleFields());
        velmo::Shell::hooks().openUrl = [](const QUrl &) { return false; };
        start(QStringLiteral("006"), QStringLiteral("2024031502"));
        run();
        const QString preview = THTessaro::PreviewFileName();
        QVERIFY(QFile::exists(preview));
        // The message gives the preview's absolute path, so the user can find the file.
        QCOMPARE(m_msgs->texts(), QStringList{QStringLiteral("无法打开文档，文件已保存在：%1").arg(preview)});
        QVERIFY(QFileInfo(preview).isAbsolute());
        QVERIFY(m_win->Terminated());
        QFile::remove(preview);
    }

    void wordEditWithEmptyTableStaysOpen()
    {
        // No selection row for job 007: after the dialog it stops at the wait status, writes no
        // file and stays open with no message.
        m_saveAnswer = m_ws->out.filePath(QStringLiteral("编辑.doc"));
        start(QStringLiteral("007"), QString());
        m_win->show();
        run();
        QCOMPARE(m_win->statusHistory(), QStringList({kChoose, kWait}));
        QCOMPARE(m_win->Label1->text(), kWait);
        QVERIFY(m_msgs->texts().isEmpty());
        QVERIFY(!m_win->Terminated());
        QVERIFY(m_win->isVisible());
        QVERIFY(!QFile::exists(m_saveAnswer));
        m_win->close(); // the user closes it: the keys are emptied
        QCOMPARE(velmo::ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("GongNeng")), QString());
        QCOMPARE(velmo::ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("ShuJuID")), QString());
    }

    // A stored record's document ends, under its table, with its signature
    // line (or 未签名 when it has no valid signature) and its addenda, oldest
    // first; the editor's unsaved snapshot (job 001) is never signed.
    // Returns the lines expected after the table.
    QStringList signRecord(qint64 id, bool reopen)
    {
        velmo::Connection &c = velmo::db();
        // A failed step returns a one-line list naming it, which the caller's size check rejects
        // with that text printed.
        if (velmo::SignatureTable::sign(c, id, kAdmin) != velmo::SignatureTable::Outcome::Done)
            return {QStringLiteral("signing failed")};
        // Read right after signing and before the addenda, so its time is the signing time.
        const auto sig = velmo::SignatureTable::validSignature(c, id);
        velmo::AddendumTable::add(c, id, kAdmin, QStringLiteral("第一条补充：复诊改期。"));
        // The second addendum has two paragraphs, so two addenda give three text lines.
        velmo::AddendumTable::add(c, id, kAdmin, QStringLiteral("第二条补充，第一段。\n第二段。"));
        if (reopen)
            velmo::SignatureTable::reopen(c, id, kAdmin, QStringLiteral("补录遗漏"));
        // The signer line is the name, a full-width space (U+3000) and the first 16 characters of
        // the stored time.
        QStringList lines{reopen ? QStringLiteral("未签名")
                                 : QStringLiteral("签名：测试管理员") + QChar(0x3000) + sig->time.left(16)};
        const QStringList texts{QStringLiteral("第一条补充：复诊改期。"), QStringLiteral("第二条补充，第一段。"),
                                QStringLiteral("第二段。")};
        const auto addenda = velmo::AddendumTable::forRecord(c, id);
        if (addenda.size() != 2)
            return {QStringLiteral("addenda missing")};
        // Each addendum heading names the operator and its time the same way, followed by its text
        // lines.
        lines << QStringLiteral("补充说明（测试管理员") + QChar(0x3000) + addenda[0].time.left(16) + QStringLiteral("）")
              << texts[0]
              << QStringLiteral("补充说明（测试管理员") + QChar(0x3000) + addenda[1].time.left(16) + QStringLiteral("）")
              << texts[1] << texts[2];
        return lines;
    }

    void documentEndsWithSignOff_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("state"); // 0 unsigned, 1 signed, 2 reopened
        QTest::addColumn<bool>("addenda");
        QTest::newRow("005 unsigned record") << QStringLiteral("005") << 0 << false;
        QTest::newRow("005 signed record with addenda") << QStringLiteral("005") << 1 << true;
        QTest::newRow("005 reopened record keeps its addenda") << QStringLiteral("005") << 2 << true;
        QTest::newRow("001 editor snapshot of a signed record") << QStringLiteral("001") << 1 << false;
    }
    void documentEndsWithSignOff()
    {
        QFETCH(QString, code);
        QFETCH(int, state);
        QFETCH(bool, addenda);
        const qint64 id = velmo::RecordTable::insert(velmo::db(), fieldsOf(sampleFields()));
        // Defaults to 未签名. A signed record's lines replace it only in rows with addenda, so the
        // 001 snapshot of a signed record still expects 未签名 alone.
        QStringList expected{QStringLiteral("未签名")};
        if (state > 0) {
            const QStringList lines = signRecord(id, state == 2);
            QVERIFY2(lines.size() > 1, qPrintable(lines.join(QLatin1Char('|'))));
            if (addenda)
                expected = lines;
        }
        if (code == QLatin1String("001"))
            addTemp(sampleFields());
        m_saveAnswer = m_ws->out.filePath(QStringLiteral("签名.doc"));
        start(code, QStringLiteral("2024031502"));
        run();
        QVERIFY(m_msgs->texts().isEmpty());
        const QJsonObject d = read(m_saveAnswer);
        QVERIFY(!d.isEmpty());
        // Title, number line and category line, the table, then the sign-off.
        QStringList order;
        for (const QJsonValue &v : d.value(QStringLiteral("order")).toArray())
            order << v.toString();
        // order lists body elements as p or tbl; the first four must be three paragraphs and the
        // table.
        QCOMPARE(order.mid(0, 4),
                 QStringList({QStringLiteral("p"), QStringLiteral("p"), QStringLiteral("p"), QStringLiteral("tbl")}));
        QStringList after;
        const QJsonArray paras = d.value(QStringLiteral("paragraphs")).toArray();
        // Paragraphs from index 3 on are those after the table, since the three before it are
        // indices 0 to 2.
        for (int i = 3; i < paras.size(); ++i)
            after << paras[i].toObject().value(QStringLiteral("text")).toString();
        QCOMPARE(after, expected);
        // Nothing else follows: four leading elements plus one paragraph per expected line.
        QCOMPARE(order.size(), 4 + int(expected.size()));
        QCOMPARE(paras[2].toObject().value(QStringLiteral("text")).toString().left(5), QStringLiteral("种类：焦虑"));
        QCOMPARE(rowTexts(d, 4)[1].left(7), QStringLiteral("PAGEONE"));
    }

    // The printout shows the same on both engines.
    void printoutEndsWithSignOff_data()
    {
        QTest::addColumn<QString>("office");
        QTest::addColumn<bool>("sign");
        QTest::newRow("page renderer, signed") << QStringLiteral("none") << true;
        QTest::newRow("page renderer, unsigned") << QStringLiteral("none") << false;
        QTest::newRow("LibreOffice, signed") << QString() << true;
        QTest::newRow("LibreOffice, unsigned") << QString() << false;
    }
    void printoutEndsWithSignOff()
    {
        QFETCH(QString, office);
        QFETCH(bool, sign);
        velmo::InstallSettings settings;
        settings.officeProgram = office;
        settings.printPdfFile = m_ws->out.filePath(QStringLiteral("printed.pdf"));
        velmo::InstallSettings::setCurrent(settings);
        if (office.isEmpty() && word::officeProgram().isEmpty())
            QSKIP("LibreOffice (soffice) is not installed here: only the page renderer can be tested");
        const qint64 id = velmo::RecordTable::insert(velmo::db(), fieldsOf(sampleFields()));
        QStringList expected{QStringLiteral("未签名")};
        if (sign)
            expected = signRecord(id, false);
        start(QStringLiteral("003"), QStringLiteral("2024031502"));
        run();
        QVERIFY(m_msgs->texts().isEmpty());
        // The blanks include U+3000, so the full-width space between name and time is removed as
        // well.
        const QRegularExpression blanks(QStringLiteral("[\\s\\x{3000}]"));
        const QString flat = pdfText(settings.printPdfFile).remove(blanks);
        // The search starts at the appendix text in the table, so every expected line must come
        // after it.
        qsizetype at = flat.indexOf(QStringLiteral("附录：量表结果。"));
        QVERIFY2(at >= 0, qPrintable(flat));
        // pdftotext may read a line's time after the lines beside it (it
        // guesses columns): the lines are checked in order up to the
        // full-width space, and each time where the text holds it.
        for (const QString &line : expected) {
            // Worked case: 签名：测试管理员 + U+3000 + time gives the lead 签名：测试管理员, searched after the
            // previous match; the time part is then searched after the lead.
            const QString lead = line.section(QChar(0x3000), 0, 0).remove(blanks);
            const qsizetype next = flat.indexOf(lead, at);
            QVERIFY2(next > at, qPrintable(line + QLatin1Char('\n') + flat));
            at = next;
            const QString time = line.section(QChar(0x3000), 1).remove(blanks);
            QVERIFY2(time.isEmpty() || flat.indexOf(time, at) > at, qPrintable(line + QLatin1Char('\n') + flat));
        }
        // 签名： appears only when signed; unsigned records show 未签名 instead.
        QCOMPARE(flat.contains(QStringLiteral("签名：")), sign);
    }

    void failedSaveShowsTheErrorAndLeavesNoFile()
    {
        addTemp(sampleFields());
        // A path inside folders that do not exist, so writing fails.
        m_saveAnswer = m_ws->out.filePath(QStringLiteral("missing/folder/x.doc"));
        start(QStringLiteral("001"), QStringLiteral("2024031502"));
        run();
        QCOMPARE(m_msgs->calls().size(), 1);
        QCOMPARE(m_msgs->calls().first().icon, MsgIcon::Error);
        QVERIFY(m_msgs->last().contains(QStringLiteral("无法保存文件")));
        QCOMPARE(m_win->statusHistory(), QStringList({kChoose, kWait}));
        QVERIFY(m_opened.isEmpty());
        // The error keeps the window open, and no partial file is left at the path.
        QVERIFY(!m_win->Terminated());
        QVERIFY(!QFile::exists(m_saveAnswer));
    }

  private:
    // Shorthand for reading a JSON value as text.
    static QString s(const QJsonValue &v) { return v.toString(); }
};

QTEST_MAIN(TstTessaro)
#include "tst_tessaro.moc"
