// The backup window and the exit screen's automatic backup, through the
// real windows: buttons found by name, message boxes answered by script.
#include "../shell/ShellFixture.h"
#include "BackupFixture.h"
#include "backup/YShuJuBeiFen.h"
#include "shared/DataModule.h"
#include "shared/InstallSettings.h"
#include "shared/backup/BackupTexts.h"
#include "shell/YDaoRu.h"
#include "shell/YVelmoClien.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace velmo;
using velmo::test::ScriptedResponder;
using velmo::test::TestDb;

class TstBackupWindow : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase() { velmo::test::useHomeOf(m_home); }
    void navigationHasTheEntry();
    void backupThenRestore();
    void exitScreenBacksUpFirst();

  private:
    void useFolder(const QTemporaryDir &dir, int intervalHours = 24)
    {
        InstallSettings s;
        s.backupFolder = dir.filePath(QStringLiteral("Backup"));
        s.backupIntervalHours = intervalHours;
        InstallSettings::setCurrent(s);
    }
    QTemporaryDir m_home;
};

void TstBackupWindow::navigationHasTheEntry()
{
    THVelmoClient w;
    QStringList captions;
    for (QToolButton *b : w.findChildren<QToolButton *>())
        if (b->objectName().startsWith(QLatin1String("Nav_")))
            captions << b->text();
    QCOMPARE(captions, (QStringList{"咨询档案系统", "档案类别管理", "操作员工管理", "公司基本信息", "数据备份与恢复",
                                    "软件使用说明", "退出"}));
}

void TstBackupWindow::backupThenRestore()
{
    TestDb db;
    VELMO_REQUIRE_DB(db);
    QTemporaryDir dir;
    useFolder(dir);
    db.installDataModule();
    velmo::test::fillPractice(*TData->Adata(), 20);
    const QStringList before = velmo::test::everyRow(*TData->Adata());
    ScriptedResponder responder;

    THShuJuBeiFen w;
    QCOMPARE(w.ListView1->topLevelItemCount(), 0);
    w.findChild<QPushButton *>(QStringLiteral("LiJiBeiFen"))->click();
    QVERIFY(w.isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(!w.isBusy(), 60000);
    QCOMPARE(responder.last(), backup::texts::succeeded(20));
    QCOMPARE(w.ListView1->topLevelItemCount(), 1);
    QCOMPARE(w.ListView1->topLevelItem(0)->text(2), QStringLiteral("20"));
    QCOMPARE(w.ListView1->topLevelItem(0)->text(3), QStringLiteral("已验证"));

    velmo::test::addRecord(*TData->Adata(), 77);
    w.ListView1->setCurrentItem(w.ListView1->topLevelItem(0));
    const QDateTime made = QDateTime::fromString(w.ListView1->topLevelItem(0)->text(0), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    responder.clear();
    w.findChild<QPushButton *>(QStringLiteral("HuiFu"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.restoredDatabase(), 60000);
    QTRY_VERIFY(!w.isBusy());
    QCOMPARE(responder.texts(), (QStringList{backup::texts::restoreQuestion(made, 20), backup::texts::restored(20)}));
    QVERIFY(TData->isOpen());
    QCOMPARE(velmo::test::everyRow(*TData->Adata()), before);
    // The database as it stood was saved first.
    w.refreshList();
    QCOMPARE(w.ListView1->topLevelItemCount(), 2);
    QCOMPARE(w.ListView1->topLevelItem(0)->text(4), QStringLiteral("恢复前自动备份"));
    QCOMPARE(w.ListView1->topLevelItem(0)->text(2), QStringLiteral("21"));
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
    d.startCountdown();
    // "直接退出" while the backup runs waits for it.
    d.ZhiJieTuiChuClick();
    QCOMPARE(ends, 0);
    QTRY_COMPARE_WITH_TIMEOUT(ends, 1, 60000);
    QCOMPARE(d.BeiFenTiShi->text(), QStringLiteral("自动备份已完成，共 8 条咨询档案。"));
    const QList<backup::Entry> made = backup::Store(dir.filePath(QStringLiteral("Backup")), db.dbSpec().engine).list();
    QCOMPARE(made.size(), 1);
    QCOMPARE(made.first().kind, backup::Kind::Automatic);

    // With a fresh backup in place, leaving backs up nothing more.
    THDaoRu again;
    again.setFadeDuration(0);
    again.startCountdown();
    again.ZhiJieTuiChuClick();
    QCOMPARE(ends, 2);
    QCOMPARE(backup::Store(dir.filePath(QStringLiteral("Backup")), db.dbSpec().engine).list().size(), 1);
}

QTEST_MAIN(TstBackupWindow)
#include "tst_backupwindow.moc"
