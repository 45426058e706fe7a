// Another desk restored the database: this desk is told, goes back to the
// login, and works on the restored database afterwards. The records window
// reads its list again; an editor that was open keeps its text and can no
// longer write the record it read before the restore.
#include "SampleRecord.h"
#include "ShellFixture.h"
#include "common/TestSupport.h"
#include "operators/Passwords.h"
#include "records/RecordsUnit.h"
#include "records/RecordsWindowDriver.h"
#include "records/YDangAnGuanLi.h"
#include "records/editor/RecordDetailEditor.h"
#include "shared/DataModule.h"
#include "shared/LoginIdentity.h"
#include "shared/Schema.h"
#include "shared/TextFormat.h"
#include "shared/tables/GenerationTable.h"
#include "shared/tables/OperatorTable.h"
#include "shared/tables/RecordTable.h"
#include "shell/StartUp.h"
#include "shell/YDengLu.h"
#include "shell/YVelmoClien.h"

#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

using namespace velmo;
using velmo::test::ScriptedResponder;
using velmo::test::TestDb;

namespace
{
const QString kRestored = QStringLiteral("数据库已恢复，请重新登录");
const QString kTyped = QStringLiteral("恢复前写下、尚未保存的内容");
const QString kAskCopy =
    QStringLiteral("该咨询档案读取后数据库已被恢复，不能保存到恢复后的数据库中。是否把当前内容另存为一份新的咨询档案？");
} // namespace

class TstRelogin : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    int m_programEnds = 0;

  private slots:
    void initTestCase()
    {
        THDengLu::endProgramHandler() = [this] { ++m_programEnds; };
        QVERIFY(m_home.isValid());
        velmo::test::useHomeOf(m_home);
    }
    void cleanupTestCase() { velmo::releaseSingleInstance(); }

    void backToTheLoginAfterAnotherDesksRestore_data()
    {
        QTest::addColumn<bool>("bySave");
        QTest::newRow("the periodic look at the generation") << false;
        QTest::newRow("a save the database refused") << true;
    }
    void backToTheLoginAfterAnotherDesksRestore()
    {
        QFETCH(bool, bySave);
        TestDb db;
        VELMO_REQUIRE_DB(db);
        db.installDataModule();
        Clock::setFixed(QDateTime(QDate(2017, 8, 18), QTime(14, 5, 9)));
        Fields op{{OperatorTable::col::I_YuanGongID, QStringLiteral("CZ001")},
                  {OperatorTable::col::C_XingMing, QStringLiteral("admin")},
                  {OperatorTable::col::C_MiMa, Passwords::hash(QStringLiteral("pw"))},
                  {OperatorTable::col::C_JueSe, QStringLiteral("管理员")},
                  {OperatorTable::col::C_WeiXin, Passwords::hash(QStringLiteral("p"))}};
        OperatorTable::insert(velmo::db(), op);
        const qint64 id = velmo::test::insertSampleRecord();
        ScriptedResponder msgs;
        auto w = std::make_unique<THVelmoClient>();
        HVelmoClient = w.get();
        w->show();
        QTRY_VERIFY(!w->dateLine().isEmpty());
        velmo::test::logInAsAdministrator(); // as the login leaves it
        w->ZiXunDangAnClick();
        auto *rec = qobject_cast<THDangAnGuanLi *>(w->hostedWindow(1));
        QVERIFY(rec);
        const velmo::test::RecordsWindowDriver records(rec);
        records.selectRow(0);
        records.modifyButton->click();
        TRecordDetailEditor *ed = records.detail;
        QVERIFY(ed->isModifying());
        ed->paper()->narrative()->setPlainText(kTyped);

        // Another desk restores: a new generation, and a record of its own
        // under the same id.
        {
            auto other = db.connect();
            Transaction tx(*other);
            GenerationTable::renew(*other);
            other->exec(QStringLiteral("DELETE FROM %1").arg(tbl::Record));
            other->exec(QStringLiteral("INSERT INTO %1 (ID, I_BianBho, C_MingCheng, C_JianYaoXuShu, D_RiQi) VALUES"
                                       " (?, '2017081901', '咨询记录：000001', '恢复后另一台电脑的档案', '2017-08-19')")
                            .arg(tbl::Record),
                        {id});
            if (other->engine() == Engine::PostgreSQL)
                other->query(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'), (SELECT MAX(ID) FROM %1))")
                                 .arg(tbl::Record));
            tx.commit();
        }

        // The login that comes up is answered as a user would.
        HDengLu = new THDengLu(w.get());
        bool loginShown = false;
        velmo::test::whenModal(
            [&](QWidget *m) {
                auto *login = qobject_cast<THDengLu *>(m);
                if (!login)
                    return;
                loginShown = true;
                login->setFadeDuration(0);
                login->TiaoGuoClick();
                login->findChild<QLineEdit *>(QStringLiteral("YongHuMing"))->setText(QStringLiteral("admin"));
                login->findChild<QLineEdit *>(QStringLiteral("Mima"))->setText(QStringLiteral("pw"));
                login->DengLuClick();
            },
            w.get());
        msgs.clear();
        if (bySave) {
            ed->findChild<QToolButton *>(QStringLiteral("SpeedButton4"))->click();
            QVERIFY(msgs.texts().contains(QStringLiteral("是否修改当前咨询档案")));
        } else {
            w->GenerationTick();
        }
        QTRY_VERIFY(loginShown);
        QTRY_COMPARE(loginIdentity().C_XingMing, QStringLiteral("admin"));
        QTRY_VERIFY(!HDengLu->isVisible());
        // Told once, either by the refused save or by the window.
        int told = 0;
        for (const QString &t : msgs.texts())
            told += t.startsWith(kRestored) ? 1 : 0;
        QCOMPARE(told, 1);
        QCOMPARE(m_programEnds, 0);
        QCOMPARE(TData->Adata()->expectedGeneration(), GenerationTable::current(*TData->Adata()));

        // The records window stayed, with the editor and its text; its list
        // shows the restored database.
        QCOMPARE(w->hostedWindow(1), rec);
        QVERIFY(ed->isModifying());
        QCOMPARE(ed->paper()->narrative()->toPlainText(), kTyped);
        QCOMPARE(records.rows(), QStringList{QStringLiteral("2017081901")});

        // Nothing more to tell on the next look.
        msgs.clear();
        w->GenerationTick();
        QVERIFY(msgs.texts().isEmpty());

        // The editor's save: refused for the record, offered as a copy.
        ed->findChild<QToolButton *>(QStringLiteral("SpeedButton4"))->click();
        QVERIFY2(msgs.texts().contains(kAskCopy), qPrintable(msgs.texts().join(QLatin1Char('|'))));
        bool found = false;
        const Row other = RecordTable::byId(velmo::db(), id, &found);
        QVERIFY(found);
        QCOMPARE(other.text(RecordTable::col::C_JianYaoXuShu), QStringLiteral("恢复后另一台电脑的档案"));
        QCOMPARE(RecordTable::countAll(velmo::db()), 2);

        velmo::test::cancelModalActions();
        msgs.answerNo(); // the records window's question when the frame goes
        w.reset();
        HVelmoClient = nullptr;
        HDengLu = nullptr;
        loginIdentity().clear();
        Clock::setFixed(QDateTime());
    }
};

QTEST_MAIN(TstRelogin)
#include "tst_relogin.moc"
