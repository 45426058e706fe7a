// The administrator's account list and the operator window it opens, on a
// real database: adding with a role and the next number, a login name taken,
// disabling and enabling, the last administrator, a password reset, the
// practice's reading setting, and the refusal of an account that is not an
// administrator; each change's audit entry, naming the account changed and
// the administrator's own, written in the transaction of the change.
#include "../shell/ShellFixture.h"
#include "common/TestSupport.h"
#include "operators/Passwords.h"
#include "operators/YCaoZuoYuanGongXiangXi.h"
#include "operators/YZhangHuGuanLi.h"
#include "shared/DataModule.h"
#include "shared/LoginIdentity.h"
#include "shared/Schema.h"
#include "shared/Seams.h"
#include "shared/audit/AuditLog.h"
#include "shared/tables/AuditTable.h"
#include "shared/tables/OperatorTable.h"
#include "shared/tables/SettingTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace velmo;
using velmo::test::ScriptedResponder;
using velmo::test::TestDb;
namespace OT = velmo::OperatorTable;

// Each test starts on a fresh database that holds one seeded administrator. The tests depend on
// that account being numbered CZ001 and on the next account added being numbered CZ002.
class TstAccountWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    // Records every message the windows show, which the tests read back through last(), texts()
    // and calls(). After answerNo() the next yes/no question is answered No; without it the
    // question lets the change go ahead, as the disable test's first clicks show.
    std::unique_ptr<ScriptedResponder> m_msgs;
    // The account list under test. openAs replaces it, so opening as another account destroys the
    // window opened before.
    std::unique_ptr<THZhangHuGuanLi> m_win;
    // Queued answers for the text-prompt hook, one taken per prompt. When the list is empty the
    // hook returns an empty optional, which is how a cancelled prompt looks. init clears the list
    // so no test inherits leftover answers.
    QList<std::optional<QString>> m_answers;

    Connection &conn() { return velmo::db(); }
    // Looks a control up by object name. A missing control stops the whole run with qFatal instead
    // of failing one check, so a renamed control shows at once.
    template <typename T> T *get(QWidget *w, const char *name) const
    {
        T *c = w->findChild<T *>(QLatin1String(name));
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
    // Selects the row whose first column holds the account number. If no row matches, nothing is
    // selected and any earlier selection stays in place.
    void choose(const QString &number)
    {
        auto *list = get<QTableWidget>(m_win.get(), "LieBiao");
        for (int row = 0; row < list->rowCount(); ++row)
            if (list->item(row, 0)->text() == number)
                list->selectRow(row);
    }
    // Writes the account straight into the table, bypassing the window, so it leaves no entry of
    // its own. Every such account gets the password "pw". No number is given, so the table assigns
    // the next one.
    qint64 addAccount(const QString &name, const QString &role)
    {
        return OT::insert(
            conn(),
            {{OT::col::C_XingMing, name}, {OT::col::C_MiMa, Passwords::hash(QStringLiteral("pw"))}, {OT::col::C_JueSe, role}});
    }
    // The found flag is not checked, so an unknown number gives whatever byNumber returns for a
    // miss.
    Row account(const QString &number)
    {
        bool found = false;
        return OT::byNumber(conn(), number, &found);
    }
    // The login identity and the audit actor are both set before the window is built and shown, so
    // anything the window reads from them already names this account. The actor's name is taken
    // from the stored account, which is why the audit entries read "CZ001 <name>".
    void openAs(const QString &number)
    {
        velmo::loginIdentity().I_YuanGongID = number;
        audit::setActor(number, account(number).text(OT::col::C_XingMing));
        m_win = std::make_unique<THZhangHuGuanLi>();
        m_win->show();
    }

  private slots:
    // The hook is installed once for the whole run. It captures this and reads m_answers, which
    // each test refills.
    void initTestCase()
    {
        Shell::hooks().getText = [this](const QString &, const QString &, QLineEdit::EchoMode) {
            return m_answers.isEmpty() ? std::optional<QString>() : m_answers.takeFirst();
        };
    }
    // The database comes first, then the responder, then the seeded administrator. That
    // administrator is the only account of that role each test starts with.
    void init()
    {
        m_db = std::make_unique<TestDb>();
        VELMO_REQUIRE_DB(*m_db);
        m_db->installDataModule();
        m_msgs = std::make_unique<ScriptedResponder>();
        m_answers.clear();
        addAccount(QStringLiteral("张主任"), QStringLiteral("管理员"));
    }
    // The window is destroyed first, before the responder and the database it uses. The identity
    // and the actor are cleared so the next test does not inherit the last account opened.
    void cleanup()
    {
        m_win.reset();
        m_msgs.reset();
        m_db.reset();
        velmo::loginIdentity().clear();
        audit::setActor(QString(), QString());
    }

    // The entries after `seq`, oldest first: "event|account|detail".
    QStringList entriesAfter(qint64 seq)
    {
        // page is read with an empty filter, from offset 0, up to 1000 entries. It returns the
        // newest entries first, so walking it backwards gives oldest first. Only entries with a
        // seq above the baseline are kept.
        QStringList out;
        const QList<audit::Entry> all = audit::page(conn(), {}, 0, 1000);
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            if (it->seq > seq)
                out << QStringList{audit::eventText(it->event), it->accountNumber + QLatin1Char(' ') + it->operatorName,
                                   it->detail}
                           .join(QLatin1Char('|'));
        return out;
    }
    // The detail window the list opens: `edit` fills it, then 保存; a window
    // that stays open (a refusal, a failure) is closed.
    void inDetailWindow(const std::function<void(THCaoZuoYuanGongXiangXi *)> &edit)
    {
        // whenModal must be registered before the click that opens the detail window, because that
        // click blocks until the window closes. A QVERIFY inside the lambda returns only from the
        // lambda.
        velmo::test::whenModal(
            [this, edit](QWidget *m) {
                auto *w = qobject_cast<THCaoZuoYuanGongXiangXi *>(m);
                QVERIFY(w);
                edit(w);
                get<QPushButton>(w, "BaoCun")->click();
                // If the window is still visible after 保存, the save was refused or failed.
                // Rejecting it lets the blocked click in the test return.
                if (w->isVisible())
                    w->reject();
            },
            m_win.get());
    }

    // In the second row the name is the seeded administrator's own, so the add has to be refused
    // as a name already taken.
    void addGivesTheNextNumberAndTheChosenRole_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("added") << QStringLiteral("李老师") << QStringLiteral("操作员工添加成功！");
        QTest::newRow("name taken, letter case aside")
            << QStringLiteral("张主任") << QStringLiteral("该用户名已被其他账户使用，请换一个用户名");
    }
    // Adds an account through the detail window, opened from the list as the administrator, and
    // checks the number the window proposed, the message shown and whether the list grew.
    void addGivesTheNextNumberAndTheChosenRole()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        openAs(QStringLiteral("CZ001"));
        QString shownNumber;
        bool stayed = false;
        // The callback runs once the detail window opens. It records the proposed number and
        // whether the window stayed open after 保存, which it does when the save is refused.
        velmo::test::whenModal(
            [&](QWidget *m) {
                auto *w = qobject_cast<THCaoZuoYuanGongXiangXi *>(m);
                QVERIFY(w);
                shownNumber = get<QLineEdit>(w, "YongHuBianHao")->text();
                QVERIFY(get<QComboBox>(w, "JueSe")->isEnabled());
                get<QComboBox>(w, "JueSe")->setCurrentText(QStringLiteral("前台"));
                get<QLineEdit>(w, "YongHuMing")->setText(name);
                get<QLineEdit>(w, "GuanLiMiMa")->setText(QStringLiteral("pw"));
                get<QLineEdit>(w, "QueRenMiMa")->setText(QStringLiteral("pw"));
                get<QLineEdit>(w, "ZhaoHui")->setText(QStringLiteral("phrase"));
                get<QLineEdit>(w, "QueRenZhaoHui")->setText(QStringLiteral("phrase"));
                get<QPushButton>(w, "BaoCun")->click();
                stayed = w->isVisible();
                if (stayed)
                    w->reject();
            },
            m_win.get());
        // Clicked last because it blocks in the detail window until the callback closes it.
        get<QPushButton>(m_win.get(), "TianJia")->click();
        // The number is proposed before the name is checked, so it is CZ002 in both rows.
        QCOMPARE(shownNumber, QStringLiteral("CZ002"));
        QCOMPARE(m_msgs->last(), message);
        // A refused add leaves the window open and the list at its single seeded row. An accepted
        // add closes the window and shows two rows.
        const bool added = message == QStringLiteral("操作员工添加成功！");
        QCOMPARE(stayed, !added);
        QCOMPARE(get<QTableWidget>(m_win.get(), "LieBiao")->rowCount(), added ? 2 : 1);
        if (added) {
            QCOMPARE(account(QStringLiteral("CZ002")).text(OT::col::C_XingMing), QStringLiteral("李老师"));
            QCOMPARE(account(QStringLiteral("CZ002")).text(OT::col::C_JueSe), QStringLiteral("前台"));
        }
    }

    // The toggle's caption follows the selected account: 停用 for an active account, 启用 for a
    // disabled one. The caption is checked after each click.
    void disableEnableAndTheLastAdministrator()
    {
        addAccount(QStringLiteral("李老师"), QStringLiteral("咨询师"));
        openAs(QStringLiteral("CZ001"));
        auto *toggle = get<QPushButton>(m_win.get(), "TingYong");
        choose(QStringLiteral("CZ002"));
        QCOMPARE(toggle->text(), QStringLiteral("停用"));
        toggle->click();
        QVERIFY(OT::isDisabled(account(QStringLiteral("CZ002"))));
        QCOMPARE(toggle->text(), QStringLiteral("启用"));
        toggle->click();
        QVERIFY(!OT::isDisabled(account(QStringLiteral("CZ002"))));
        // The only administrator stays.
        choose(QStringLiteral("CZ001"));
        toggle->click();
        // The refusal text comes from OperatorTable itself, so the list window and the table share
        // one wording.
        QCOMPARE(m_msgs->last(), OT::refusalText(OT::Refusal::LastAdmin));
        QVERIFY(!OT::isDisabled(account(QStringLiteral("CZ001"))));
        // Asked first; No changes nothing.
        choose(QStringLiteral("CZ002"));
        // With the question answered No, the active account CZ002 stays active.
        m_msgs->answerNo();
        toggle->click();
        QVERIFY(!OT::isDisabled(account(QStringLiteral("CZ002"))));
    }

    // The first reset gives two different entries, so it is refused and the must-change flag stays
    // clear. The second reset gives two equal entries, so the flag is set and the stored hash
    // checks against the new password.
    void resetPasswordAsksForANewOneAtNextLogin()
    {
        addAccount(QStringLiteral("李老师"), QStringLiteral("咨询师"));
        openAs(QStringLiteral("CZ001"));
        choose(QStringLiteral("CZ002"));
        m_answers = {QStringLiteral("tmp-1"), QStringLiteral("tmp-2")};
        get<QPushButton>(m_win.get(), "ChongZhiMiMa")->click();
        QCOMPARE(m_msgs->last(), QStringLiteral("两次输入的密码不一致，密码未修改"));
        QVERIFY(!OT::mustChangePassword(account(QStringLiteral("CZ002"))));
        m_answers = {QStringLiteral("tmp-1"), QStringLiteral("tmp-1")};
        get<QPushButton>(m_win.get(), "ChongZhiMiMa")->click();
        const Row r = account(QStringLiteral("CZ002"));
        QVERIFY(OT::mustChangePassword(r));
        QCOMPARE(Passwords::checkPassword(r.text(OT::col::C_MiMa), QStringLiteral("tmp-1")), Passwords::Match::Hash);
        audit::Filter f;
        f.event = audit::Event::PasswordResetByAdmin;
        // Only the accepted reset wrote an entry; the refused one wrote none.
        QCOMPARE(audit::count(conn(), f), 1);
    }

    // The setting is kept in the settings table rather than on an account. A fresh database starts
    // it unchecked, one click stores "1" and the next stores "0".
    void readingSettingIsStoredForEveryDesk()
    {
        openAs(QStringLiteral("CZ001"));
        auto *box = get<QCheckBox>(m_win.get(), "ZiXunShiQuanBu");
        QVERIFY(!box->isChecked());
        box->click();
        QCOMPARE(SettingTable::value(conn(), SettingTable::CounsellorsReadAll), QStringLiteral("1"));
        box->click();
        QCOMPARE(SettingTable::value(conn(), SettingTable::CounsellorsReadAll), QStringLiteral("0"));
    }

    // Opened as the counsellor CZ002. Both the add and the disable are refused, and each refusal
    // writes its own access-refused entry, which gives the count of two.
    void otherRolesAreRefused()
    {
        addAccount(QStringLiteral("李老师"), QStringLiteral("咨询师"));
        openAs(QStringLiteral("CZ002"));
        get<QPushButton>(m_win.get(), "TianJia")->click();
        QCOMPARE(m_msgs->last(), QStringLiteral("您没有使用此功能的权限，请与管理员联系"));
        choose(QStringLiteral("CZ001"));
        get<QPushButton>(m_win.get(), "TingYong")->click();
        QVERIFY(!OT::isDisabled(account(QStringLiteral("CZ001"))));
        audit::Filter f;
        f.event = audit::Event::AccessRefused;
        QCOMPARE(audit::count(conn(), f), 2);
    }

    // Runs every kind of change once as the administrator, then one refused access as another
    // account, and compares the audit entries in order.
    void eachChangeNamesItsAccountAndTheAdministrator()
    {
        openAs(QStringLiteral("CZ001"));
        // The seq baseline keeps earlier entries, such as any the seeding produced, out of the
        // comparison.
        const qint64 before = AuditTable::last(conn()).seq;
        inDetailWindow([&](THCaoZuoYuanGongXiangXi *w) {
            get<QComboBox>(w, "JueSe")->setCurrentText(QStringLiteral("咨询师"));
            get<QLineEdit>(w, "YongHuMing")->setText(QStringLiteral("李老师"));
            get<QLineEdit>(w, "GuanLiMiMa")->setText(QStringLiteral("pw"));
            get<QLineEdit>(w, "QueRenMiMa")->setText(QStringLiteral("pw"));
            get<QLineEdit>(w, "ZhaoHui")->setText(QStringLiteral("phrase"));
            get<QLineEdit>(w, "QueRenZhaoHui")->setText(QStringLiteral("phrase"));
        });
        get<QPushButton>(m_win.get(), "TianJia")->click();
        choose(QStringLiteral("CZ002"));
        inDetailWindow([&](THCaoZuoYuanGongXiangXi *w) {
            get<QComboBox>(w, "JueSe")->setCurrentText(QStringLiteral("前台"));
            get<QPlainTextEdit>(w, "LianXiFangShi")->setPlainText(QStringLiteral("13900000000"));
        });
        // Changing both the role and the contact produces two entries: the modification, naming
        // the field changed, and then the role change showing the old and new role.
        get<QPushButton>(m_win.get(), "XiuGai")->click();
        // CZ002 is chosen again before the toggle, so it acts on that account whatever the
        // selection became after the edit.
        choose(QStringLiteral("CZ002"));
        // Two clicks: a disable and then an enable, each with its own entry.
        get<QPushButton>(m_win.get(), "TingYong")->click();
        get<QPushButton>(m_win.get(), "TingYong")->click();
        m_answers = {QStringLiteral("tmp-1"), QStringLiteral("tmp-1")};
        get<QPushButton>(m_win.get(), "ChongZhiMiMa")->click();
        get<QCheckBox>(m_win.get(), "ZiXunShiQuanBu")->click();
        // A refused change leaves no entry of the change.
        choose(QStringLiteral("CZ001"));
        // The last administrator's refused disable shows the refusal and adds nothing to the
        // expected list.
        get<QPushButton>(m_win.get(), "TingYong")->click();
        QCOMPARE(m_msgs->last(), OT::refusalText(OT::Refusal::LastAdmin));
        // The account acting is named by each entry; the reception desk is refused.
        openAs(QStringLiteral("CZ002"));
        get<QPushButton>(m_win.get(), "TianJia")->click();

        const QString admin = QStringLiteral("CZ001 张主任");
        QCOMPARE(entriesAfter(before),
                 (QStringList{QStringLiteral("添加操作员工|%1|CZ002 李老师（咨询师）").arg(admin),
                              QStringLiteral("修改操作员工|%1|CZ002 李老师：联系方式").arg(admin),
                              QStringLiteral("更改角色|%1|CZ002 李老师：咨询师 → 前台").arg(admin),
                              QStringLiteral("停用账户|%1|CZ002 李老师").arg(admin),
                              QStringLiteral("启用账户|%1|CZ002 李老师").arg(admin),
                              QStringLiteral("重置密码|%1|CZ002 李老师").arg(admin),
                              QStringLiteral("修改系统设置|%1|%2 = 1").arg(admin, SettingTable::CounsellorsReadAll),
                              QStringLiteral("权限拒绝|CZ002 李老师|CZ002 李老师：系统管理")}));
    }

    // The entry is written in the change's own transaction: where it cannot
    // be written, the change is not made either, and the user is told.
    void aChangeWhoseEntryCannotBeWrittenIsNotMade_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("add") << "add";
        QTest::newRow("role") << "role";
        QTest::newRow("disable") << "disable";
        QTest::newRow("password reset") << "reset";
        QTest::newRow("practice setting") << "setting";
    }
    // A trigger makes every insert into the audit log fail. Because each change writes its entry
    // inside its own transaction, the change itself has to roll back too, and a failure message
    // has to be shown.
    void aChangeWhoseEntryCannotBeWrittenIsNotMade()
    {
        QFETCH(QString, change);
        addAccount(QStringLiteral("李老师"), QStringLiteral("咨询师"));
        openAs(QStringLiteral("CZ001"));
        // The log refuses every new entry, as a full disk or a broken table would.
        if (conn().engine() == Engine::PostgreSQL) {
            conn().exec(QStringLiteral("CREATE FUNCTION refuse_entry() RETURNS trigger LANGUAGE plpgsql AS"
                                       " $$ BEGIN RAISE EXCEPTION 'log refused'; END $$"));
            conn().exec(
                QStringLiteral("CREATE TRIGGER RefuseEntry BEFORE INSERT ON %1 FOR EACH ROW EXECUTE FUNCTION refuse_entry()")
                    .arg(tbl::AuditLog));
        } else {
            conn().exec(
                QStringLiteral("CREATE TRIGGER RefuseEntry BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, 'log refused'); END")
                    .arg(tbl::AuditLog));
        }
        // The count is taken after the trigger exists. From here on, any entry that got through
        // would raise it.
        const qint64 entries = AuditTable::countAll(conn());
        // Every branch except the add acts on the selected counsellor CZ002.
        choose(QStringLiteral("CZ002"));
        if (change == QLatin1String("add")) {
            inDetailWindow([&](THCaoZuoYuanGongXiangXi *w) {
                get<QLineEdit>(w, "YongHuMing")->setText(QStringLiteral("王老师"));
                get<QLineEdit>(w, "GuanLiMiMa")->setText(QStringLiteral("pw"));
                get<QLineEdit>(w, "QueRenMiMa")->setText(QStringLiteral("pw"));
                get<QLineEdit>(w, "ZhaoHui")->setText(QStringLiteral("phrase"));
                get<QLineEdit>(w, "QueRenZhaoHui")->setText(QStringLiteral("phrase"));
            });
            get<QPushButton>(m_win.get(), "TianJia")->click();
        } else if (change == QLatin1String("role")) {
            inDetailWindow([&](THCaoZuoYuanGongXiangXi *w) {
                // A role change to administrator; the phrase boxes are filled as well before
                // saving.
                get<QComboBox>(w, "JueSe")->setCurrentText(QStringLiteral("管理员"));
                get<QLineEdit>(w, "ZhaoHui")->setText(QStringLiteral("phrase"));
                get<QLineEdit>(w, "QueRenZhaoHui")->setText(QStringLiteral("phrase"));
            });
            get<QPushButton>(m_win.get(), "XiuGai")->click();
        } else if (change == QLatin1String("disable")) {
            get<QPushButton>(m_win.get(), "TingYong")->click();
        } else if (change == QLatin1String("reset")) {
            m_answers = {QStringLiteral("tmp-1"), QStringLiteral("tmp-1")};
            get<QPushButton>(m_win.get(), "ChongZhiMiMa")->click();
        } else {
            get<QCheckBox>(m_win.get(), "ZiXunShiQuanBu")->click();
            // After the failed write the checkbox must return to unchecked and not show a setting
            // that was never stored.
            QVERIFY(!get<QCheckBox>(m_win.get(), "ZiXunShiQuanBu")->isChecked());
        }
        // On failure the check prints every message shown, joined by '/', to show what the window
        // said instead.
        QVERIFY2(m_msgs->last().contains(QStringLiteral("失败")), qPrintable(m_msgs->texts().join(QLatin1Char('/'))));
        QVERIFY(!m_msgs->last().contains(QStringLiteral("成功")));
        QCOMPARE(AuditTable::countAll(conn()), entries);
        // Still two accounts, so the refused add did not land. The checks that follow show CZ002
        // unchanged in role, in its disabled flag and in its must-change flag.
        QCOMPARE(OT::all(conn()).size(), 2);
        const Row r = account(QStringLiteral("CZ002"));
        QCOMPARE(r.text(OT::col::C_JueSe), QStringLiteral("咨询师"));
        QVERIFY(!OT::isDisabled(r));
        QVERIFY(!OT::mustChangePassword(r));
        // The "0" passed as a default covers a setting row that was never written.
        QCOMPARE(SettingTable::value(conn(), SettingTable::CounsellorsReadAll, QStringLiteral("0")), QStringLiteral("0"));
    }

    // A counsellor's own account: number and role are shown, not changed.
    void ownAccountKeepsNumberAndRole()
    {
        // The detail window is built directly, without the list, while logged in as the counsellor
        // it edits. Mode "2" with Var_BianHao set to CZ002 is assigned before show.
        addAccount(QStringLiteral("李老师"), QStringLiteral("咨询师"));
        velmo::loginIdentity().I_YuanGongID = QStringLiteral("CZ002");
        THCaoZuoYuanGongXiangXi w;
        w.Var_GongNeng = QStringLiteral("2");
        w.Var_BianHao = QStringLiteral("CZ002");
        w.show();
        QCOMPARE(get<QLineEdit>(&w, "YongHuMing")->text(), QStringLiteral("李老师"));
        // Both the number box and the role box are disabled for one's own account, and the 账户管理
        // button (ZhangHuGuanLi) is hidden.
        QVERIFY(!get<QLineEdit>(&w, "YongHuBianHao")->isEnabled());
        QVERIFY(!get<QComboBox>(&w, "JueSe")->isEnabled());
        QCOMPARE(get<QComboBox>(&w, "JueSe")->currentText(), QStringLiteral("咨询师"));
        QVERIFY(!get<QPushButton>(&w, "ZhangHuGuanLi")->isVisible());
        // The change made here is the short code (JianMa). The checks after saving show that it is
        // stored and that the role stays counsellor.
        get<QLineEdit>(&w, "JianMa")->setText(QStringLiteral("LLS"));
        get<QLineEdit>(&w, "ZhaoHui")->setText(QStringLiteral("phrase"));
        get<QLineEdit>(&w, "QueRenZhaoHui")->setText(QStringLiteral("phrase"));
        get<QPushButton>(&w, "BaoCun")->click();
        QCOMPARE(m_msgs->last(), QStringLiteral("操作员工修改成功！"));
        const Row r = account(QStringLiteral("CZ002"));
        QCOMPARE(r.text(OT::col::C_JianMa), QStringLiteral("LLS"));
        QCOMPARE(r.text(OT::col::C_JueSe), QStringLiteral("咨询师"));
    }
};

// The moc include below is needed because the Q_OBJECT test class is declared in this .cpp file.
QTEST_MAIN(TstAccountWindow)
#include "tst_accountwindow.moc"
