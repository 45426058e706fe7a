// The backup window and the exit screen's automatic backup, through the
// real windows: buttons found by name, message boxes answered by script.
#include "../shell/MainWindowDriver.h"
#include "../shell/ShellFixture.h"
#include "BackupFixture.h"
#include "backup/YShuJuBeiFen.h"
#include "shared/DataModule.h"
#include "shared/InstallSettings.h"
#include "shared/LoginIdentity.h"
#include "shared/Seams.h"
#include "shared/audit/AuditLog.h"
#include "shared/backup/BackupTexts.h"
#include "shell/StartUp.h"
#include "shell/YDaoRu.h"
#include "shell/YDengLu.h"
#include "shell/YVelmoClien.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace velmo;
using velmo::test::ScriptedResponder;
using velmo::test::TestDb;

namespace
{
// A control of the window, by its objectName.
template <typename T> T *control(QWidget &w, const char *name)
{
    // findChild searches every descendant by objectName. A missing control aborts the whole run
    // through qFatal instead of failing one check, so a renamed control is reported at once rather
    // than dereferenced as null.
    T *c = w.findChild<T *>(QLatin1String(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}
} // namespace

// Each test builds its own TestDb and its own temporary backup folder. The class keeps only the
// home folder and the count of program ends, and both outlive single tests.
class TstBackupWindow : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase()
    {
        velmo::test::useHomeOf(m_home);
        // Leaving the login now only increments m_programEnds, so the test process keeps running.
        // restoreFromTheMainWindowReturnsToTheLogin resets the count and expects exactly one end.
        THDengLu::endProgramHandler() = [this] { ++m_programEnds; };
    }
    void cleanupTestCase() { velmo::releaseSingleInstance(); }
    void cleanup()
    {
        // Runs after every test. Queued whenModal actions are cancelled, so a script that a
        // failing test never used cannot answer a dialog of the next test. The settings installed
        // by useFolder are then reset to defaults.
        velmo::test::cancelModalActions();
        InstallSettings::setCurrent(InstallSettings());
    }
    void restoreFromTheMainWindowReturnsToTheLogin();
    void navigationFitsA768PixelScreen();
    void backupThenRestore();
    void exitScreenBacksUpFirst();

  private:
    // Backups go to a "Backup" subfolder of dir, not to dir itself. These settings become the
    // current ones, which both backup::Settings::from and the windows read.
    void useFolder(const QTemporaryDir &dir, int intervalHours = 24)
    {
        InstallSettings s;
        s.backupFolder = dir.filePath(QStringLiteral("Backup"));
        s.backupIntervalHours = intervalHours;
        InstallSettings::setCurrent(s);
    }
    QTemporaryDir m_home;
    int m_programEnds = 0;
};

void TstBackupWindow::navigationFitsA768PixelScreen()
{
    // With a title bar and a panel of about 30 pixels each.
    THVelmoClient w;
    // 768 minus 60 leaves 708 pixels for the window. On failure the message prints the actual hint
    // height.
    QVERIFY2(w.minimumSizeHint().height() <= 768 - 60, qPrintable(QString::number(w.minimumSizeHint().height())));
}

void TstBackupWindow::restoreFromTheMainWindowReturnsToTheLogin()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    QTemporaryDir dir;
    useFolder(dir);
    db.installDataModule();
    velmo::test::fillPractice(*TData->Adata(), 3);
    // The manual backup holds 3 records. addRecord then brings the live database to 4, so finding
    // 3 after the restore proves the backup replaced it.
    backup::makeBackup(db.dbSettings(), backup::Settings::from(InstallSettings::current()), backup::Kind::Manual);
    velmo::test::addRecord(*TData->Adata(), 9);
    ScriptedResponder responder;

    THVelmoClient w;
    const velmo::test::MainWindowDriver main(&w);
    // The windows reach the main window and the login through these globals, which are cleared
    // again at the end. HDengLu has w as parent, so it goes with w, and a zero fade lets it appear
    // without delay.
    HVelmoClient = &w;
    HDengLu = new THDengLu(&w);
    HDengLu->setFadeDuration(0);
    velmo::loginIdentity().C_XingMing = QStringLiteral("管理员");
    // Backup and restore are the administrator's: the practice's first account.
    velmo::loginIdentity().I_YuanGongID = QStringLiteral("CZ001");
    w.ZiXunDangAnClick();
    // The records window adds a second tab. Seeing one tab later shows that the restore closed it.
    QCOMPARE(main.tabCount(), 2);
    m_programEnds = 0;
    QString loginShown;
    // The outer action runs when the backup window opens modally. The inner action, keyed to
    // backupWindow, waits for the next modal above it. It is registered before HuiFu is clicked
    // because the login opens while that click is still being handled.
    velmo::test::whenModal([&](QWidget *backupWindow) {
        auto *bw = qobject_cast<THShuJuBeiFen *>(backupWindow);
        QVERIFY(bw);
        // The next window up is the login; leaving it ends the program.
        velmo::test::whenModal(
            [&](QWidget *login) {
                loginShown = login->objectName();
                login->close();
            },
            backupWindow);
        auto *list = control<QTreeWidget>(*bw, "ListView1");
        // The single top-level item is the backup made above.
        list->setCurrentItem(list->topLevelItem(0));
        control<QPushButton>(*bw, "HuiFu")->click();
    });
    // The backup window is modal, so the whole script above runs inside this call.
    w.BeiFenHuiFuClick();
    QCOMPARE(loginShown, QStringLiteral("HDengLu"));
    QVERIFY(responder.texts().contains(backup::texts::restored(3)));
    // The records window showed rows of the replaced database.
    QTRY_COMPARE(main.tabCount(), 1);
    QVERIFY(velmo::loginIdentity().C_XingMing.isEmpty());
    QCOMPARE(m_programEnds, 1);
    QCOMPARE(RecordTable::countAll(*TData->Adata()), 3);
    // w and HDengLu are destroyed at the end of this scope, so the globals must not keep pointing
    // at them.
    HVelmoClient = nullptr;
    HDengLu = nullptr;
}

void TstBackupWindow::backupThenRestore()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    QTemporaryDir dir;
    useFolder(dir);
    db.installDataModule();
    velmo::test::fillPractice(*TData->Adata(), 20);
    // Snapshot of every row, compared after the restore to prove the data came back whole.
    const QStringList before = velmo::test::everyRow(*TData->Adata());
    ScriptedResponder responder;

    THShuJuBeiFen w;
    QCOMPARE(control<QTreeWidget>(w, "ListView1")->topLevelItemCount(), 0);
    w.findChild<QPushButton *>(QStringLiteral("LiJiBeiFen"))->click();
    // The backup runs without blocking the window: busy right after the click, then polled for up
    // to 60 seconds.
    QVERIFY(w.isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(!w.isBusy(), 60000);
    QCOMPARE(responder.last(), backup::texts::succeeded(20));
    QCOMPARE(control<QTreeWidget>(w, "ListView1")->topLevelItemCount(), 1);
    // Column 2 holds the record count and column 3 the verification state.
    QCOMPARE(control<QTreeWidget>(w, "ListView1")->topLevelItem(0)->text(2), QStringLiteral("20"));
    QCOMPARE(control<QTreeWidget>(w, "ListView1")->topLevelItem(0)->text(3), QStringLiteral("已验证"));
    // One log entry: made, verified, which file.
    const QList<audit::Entry> madeEntry = audit::page(*TData->Adata(), {}, 0, 1);
    QCOMPARE(madeEntry.first().event, audit::Event::BackupMade);
    QVERIFY2(madeEntry.first().detail.startsWith(QStringLiteral("立即备份已完成并通过校验：")),
             qPrintable(madeEntry.first().detail));
    QVERIFY(madeEntry.first().detail.endsWith(QStringLiteral("，20 条咨询档案")));

    control<QPushButton>(w, "DaKaiWenJianJia")->click();
    QCOMPARE(velmo::test::openedUrls().last(), dir.filePath(QStringLiteral("Backup")));
    {
        // No file manager registered: the path, not silence.
        const auto opener = Shell::hooks().openUrl;
        // The stub makes every open fail. The real hook is put back before any QCOMPARE, because a
        // failing compare returns and would leave the stub in place for later tests.
        Shell::hooks().openUrl = [](const QUrl &) { return false; };
        const int shown = responder.texts().size();
        control<QPushButton>(w, "DaKaiWenJianJia")->click();
        Shell::hooks().openUrl = opener;
        QCOMPARE(responder.texts().size(), shown + 1);
        QCOMPARE(responder.last(),
                 QStringLiteral("无法打开备份文件夹，请在文件管理器中打开：%1").arg(dir.filePath(QStringLiteral("Backup"))));
    }

    // Record 77 brings the database to 21 rows, which the cancelled restore must leave as they
    // are.
    velmo::test::addRecord(*TData->Adata(), 77);
    control<QTreeWidget>(w, "ListView1")->setCurrentItem(control<QTreeWidget>(w, "ListView1")->topLevelItem(0));
    // The creation time as the list shows it, needed to build the expected restore question.
    const QDateTime made = QDateTime::fromString(control<QTreeWidget>(w, "ListView1")->topLevelItem(0)->text(0),
                                                 QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // What the opener says before a restore can still stop it.
    w.beforeRestore = [] { return false; };
    control<QPushButton>(w, "HuiFu")->click();
    QTRY_VERIFY(!w.isBusy());
    QCOMPARE(control<QLabel>(w, "ZhuangTai")->text(), QStringLiteral("已取消恢复，数据库未作改动。"));
    QCOMPARE(RecordTable::countAll(*TData->Adata()), 21);

    bool asked = false;
    // The assignment yields true, so the restore goes on and also records that it asked.
    w.beforeRestore = [&asked] { return asked = true; };
    // Cleared so that only the restore's messages are compared below.
    responder.clear();
    w.findChild<QPushButton *>(QStringLiteral("HuiFu"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.restoredDatabase(), 60000);
    QTRY_VERIFY(!w.isBusy());
    // Exactly two messages, in this order: the question naming the backup's time and its 20
    // records, then the result.
    QCOMPARE(responder.texts(), (QStringList{backup::texts::restoreQuestion(made, 20), backup::texts::restored(20)}));
    QVERIFY(asked);
    QVERIFY(TData->isOpen());
    // Record 77 is gone; the rows match the snapshot taken before the backup.
    QCOMPARE(velmo::test::everyRow(*TData->Adata()), before);
    // The restored log goes on from the backup's last entry with the restore itself.
    const QList<audit::Entry> restoredEntry = audit::page(*TData->Adata(), {}, 0, 1);
    QCOMPARE(restoredEntry.first().event, audit::Event::RestoreMade);
    QVERIFY2(restoredEntry.first().detail.startsWith(QStringLiteral("已从备份恢复：")), qPrintable(restoredEntry.first().detail));
    QVERIFY(restoredEntry.first().detail.endsWith(QStringLiteral("，20 条咨询档案")));
    QVERIFY(audit::verify(*TData->Adata()).intact);
    // The database as it stood was saved first.
    w.refreshList();
    QCOMPARE(control<QTreeWidget>(w, "ListView1")->topLevelItemCount(), 2);
    QCOMPARE(control<QTreeWidget>(w, "ListView1")->topLevelItem(0)->text(4), QStringLiteral("恢复前自动备份"));
    QCOMPARE(control<QTreeWidget>(w, "ListView1")->topLevelItem(0)->text(2), QStringLiteral("21"));
}

void TstBackupWindow::exitScreenBacksUpFirst()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    QTemporaryDir dir;
    useFolder(dir);
    db.installDataModule();
    velmo::test::fillPractice(*TData->Adata(), 8);
    int ends = 0;
    THDaoRu::endProgramHandler() = [&ends] { ++ends; };
    THDaoRu d;
    d.setFadeDuration(0);
    // With the countdown running, the exit click below finds the automatic backup still in
    // progress.
    d.startCountdown();
    // "直接退出" while the backup runs waits for it.
    d.ZhiJieTuiChuClick();
    // The exit has not ended the program yet; it waits for the backup, which then ends it once.
    QCOMPARE(ends, 0);
    QTRY_COMPARE_WITH_TIMEOUT(ends, 1, 60000);
    QCOMPARE(d.BeiFenTiShi->text(), QStringLiteral("自动备份已完成，共 8 条咨询档案。"));
    // The backup folder is read directly, independent of the window, to count the files made.
    const QList<backup::Entry> made = backup::Store(dir.filePath(QStringLiteral("Backup")), db.dbSettings().engine).list();
    QCOMPARE(made.size(), 1);
    QCOMPARE(made.first().kind, backup::Kind::Automatic);
    QCOMPARE(audit::page(*TData->Adata(), {}, 0, 1).first().event, audit::Event::BackupMade);
    QVERIFY(audit::page(*TData->Adata(), {}, 0, 1).first().detail.startsWith(QStringLiteral("退出时自动备份已完成并通过校验：")));

    // With a fresh backup in place, leaving backs up nothing more.
    THDaoRu again;
    again.setFadeDuration(0);
    again.startCountdown();
    // The backup above is well within the 24-hour interval set by useFolder, so this exit ends
    // immediately without writing a second file.
    again.ZhiJieTuiChuClick();
    QCOMPARE(ends, 2);
    QCOMPARE(backup::Store(dir.filePath(QStringLiteral("Backup")), db.dbSettings().engine).list().size(), 1);
}

QTEST_MAIN(TstBackupWindow)
#include "tst_backupwindow.moc"
