// The company window: the one row of table 001, added once and edited
// afterwards, values kept exactly as typed, failures rolled back.
#include "ShellFixture.h"
#include "common/TestSupport.h"
#include "operators/YGongXiXinXi.h"
#include "shared/DataModule.h"
#include "shared/LoginIdentity.h"
#include "shared/Schema.h"
#include "shared/tables/CompanyTable.h"
#include "shell/StartUp.h"
#include "shell/YVelmoClien.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace velmo;
using velmo::test::ScriptedResponder;
using velmo::test::TestDb;

namespace
{

// Holds the eight text fields of the company window in one fixed order, so that what is typed,
// what the window shows and what the table stores can all be checked with compare().
struct Company {
    QString name, shortName, phone, fax, qq, email, address, about;
};

// These values are typed in most tests, and compare() later expects them back unchanged, so any
// trimming or line-break loss by the window or the table shows up as a mismatch in the named
// field.
Company typical()
{
    // Blanks at either end and a multi-line description must survive.
    return {QStringLiteral("  心语心理咨询中心 "),
            QStringLiteral("心语 "),
            QStringLiteral(" 010-8888 6666"),
            QStringLiteral("010-8888 6667"),
            QStringLiteral("12345678"),
            QStringLiteral("info@xinyu.example"),
            QStringLiteral("北京市海淀区 学院路 1 号 "),
            QStringLiteral("  成立于 2010 年。\n专注个体与家庭咨询。\n")};
}

} // namespace

// Each test gets a fresh database, data module and main window from init(). The company window is
// created on first use and reused for the rest of that test, so a second opening shows the same
// instance again.
class TestCompanyWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Reset last in cleanup(), after the windows that use its connection are gone.
    std::unique_ptr<TestDb> m_db;
    // The company window's parent; init() also publishes it through HVelmoClient for the code
    // under test.
    std::unique_ptr<THVelmoClient> m_main;
    // Reset first in cleanup(), before its parent window.
    std::unique_ptr<THGongXiXinXi> m_win;

    // Valid only after init() has installed the data module on the test database.
    Connection &conn() { return *TData->Adata(); }

    // A second call only shows the existing window again. exitDiscardsWhatWasTyped expects such a
    // reopening to show the stored row, not what was last typed.
    THGongXiXinXi *openWindow()
    {
        if (!m_win)
            m_win = std::make_unique<THGongXiXinXi>(m_main.get());
        m_win->show();
        return m_win.get();
    }
    // Looks the combo up by object name; the callers dereference the result without a null check.
    static QComboBox *combo(THGongXiXinXi *w, const char *name) { return w->findChild<QComboBox *>(QLatin1String(name)); }

    // Sets the text directly instead of sending keys, so no Enter-driven focus moves happen and
    // the combos get edit text rather than new drop-down items.
    static void type(THGongXiXinXi *w, const Company &c)
    {
        w->findChild<QLineEdit *>(QStringLiteral("C_MingCheng"))->setText(c.name);
        combo(w, "C_JianCheng")->setEditText(c.shortName);
        combo(w, "I_DianHua")->setEditText(c.phone);
        combo(w, "I_ChuanZhen")->setEditText(c.fax);
        combo(w, "C_QQ")->setEditText(c.qq);
        combo(w, "C_Email")->setEditText(c.email);
        combo(w, "C_DiZhi")->setEditText(c.address);
        w->findChild<QPlainTextEdit *>(QStringLiteral("C_JianJie"))->setPlainText(c.about);
    }
    // currentText() of an editable combo is its edit text, so this reads back exactly what type()
    // put there.
    static Company shown(THGongXiXinXi *w)
    {
        return {w->findChild<QLineEdit *>(QStringLiteral("C_MingCheng"))->text(),
                combo(w, "C_JianCheng")->currentText(),
                combo(w, "I_DianHua")->currentText(),
                combo(w, "I_ChuanZhen")->currentText(),
                combo(w, "C_QQ")->currentText(),
                combo(w, "C_Email")->currentText(),
                combo(w, "C_DiZhi")->currentText(),
                w->findChild<QPlainTextEdit *>(QStringLiteral("C_JianJie"))->toPlainText()};
    }
    // Reads the first row of the company table; a caller that passes found learns whether a row
    // existed. The tests here call it only where a row is expected.
    Company stored(bool *found = nullptr)
    {
        bool f = false;
        const Row r = CompanyTable::first(conn(), &f);
        if (found)
            *found = f;
        return {r.text(QStringLiteral("C_MingCheng")), r.text(QStringLiteral("C_JianCheng")), r.text(QStringLiteral("I_DianHua")),
                r.text(QStringLiteral("I_ChuanZhen")), r.text(QStringLiteral("C_QQ")),        r.text(QStringLiteral("C_Email")),
                r.text(QStringLiteral("C_DiZhi")),     r.text(QStringLiteral("C_JianJie"))};
    }
    // A failed QCOMPARE returns only from this helper, so the calling test goes on after the
    // failure is recorded. Checking field by field names the first field that differs.
    static void compare(const Company &a, const Company &b)
    {
        QCOMPARE(a.name, b.name);
        QCOMPARE(a.shortName, b.shortName);
        QCOMPARE(a.phone, b.phone);
        QCOMPARE(a.fax, b.fax);
        QCOMPARE(a.qq, b.qq);
        QCOMPARE(a.email, b.email);
        QCOMPARE(a.address, b.address);
        QCOMPARE(a.about, b.about);
    }
    // Writes the row straight through the table with ID 001 and only four fields. The other fields
    // are left unset, and the tests' before values expect them to read back empty.
    void storeRow(const Company &c)
    {
        CompanyTable::insert(conn(), {{QStringLiteral("I_GongSiID"), QStringLiteral("001")},
                                      {QStringLiteral("C_MingCheng"), c.name},
                                      {QStringLiteral("C_JianCheng"), c.shortName},
                                      {QStringLiteral("C_DiZhi"), c.address}});
    }
    // Makes every write of table 001 fail inside the database.
    void refuseWrites()
    {
        // A PostgreSQL trigger needs a trigger function. The RAISE aborts each insert or update,
        // and the doubled single quotes escape the quote inside the function body string.
        if (conn().engine() == Engine::PostgreSQL) {
            conn().exec(QStringLiteral("CREATE FUNCTION refuse_write() RETURNS trigger LANGUAGE plpgsql AS "
                                       "'BEGIN RAISE EXCEPTION ''refused''; END'"));
            conn().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT OR UPDATE ON %1 FOR EACH ROW "
                                       "EXECUTE FUNCTION refuse_write()")
                            .arg(tbl::Company));
        } else {
            // This trigger form names one event per trigger, so one trigger is created for INSERT
            // and one for UPDATE.
            for (const char *op : {"INSERT", "UPDATE"})
                conn().exec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON %2 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                .arg(QLatin1String(op), tbl::Company));
        }
    }

  private slots:
    // The home is redirected before any window is built, so the launchers and the single-instance
    // lock land in the temporary folder.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        velmo::test::useHomeOf(m_home);
    }

    void cleanupTestCase()
    {
        // The lock lives in the temporary home, which goes before the statics.
        velmo::releaseSingleInstance();
    }

    // If the test database is not available, m_main stays null; every test starts with
    // VELMO_REQUIRE_DB on m_db before it touches a window.
    void init()
    {
        m_db = std::make_unique<TestDb>();
        if (!m_db->ok())
            return;
        m_db->installDataModule();
        m_main = std::make_unique<THVelmoClient>();
        HVelmoClient = m_main.get();
    }

    // The company window goes before its parent. The global pointer is cleared before the database
    // is dropped, so nothing is left pointing at a destroyed main window.
    void cleanup()
    {
        m_win.reset();
        m_main.reset();
        HVelmoClient = nullptr;
        m_db.reset();
    }

    // With no row yet, a save asks "是否添加公司信息" and reports success. It hides the window, stores the
    // typed values exactly under ID 001 and updates the login identity's name. A later save asks
    // "是否修改公司信息" and edits that same row.
    void rowIsAddedOnceAndEditedAfterwards()
    {
        VELMO_REQUIRE_DB(*m_db);
        ScriptedResponder msgs;
        THGongXiXinXi *w = openWindow();
        QCOMPARE(w->windowTitle(), QStringLiteral("公司基本信息"));
        QCOMPARE(w->size(), QSize(861, 471));
        // An empty table gives an all-empty window.
        compare(shown(w), Company{});

        const Company first = typical();
        type(w, first);
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("Button1")), Qt::LeftButton);
        QCOMPARE(msgs.texts(), (QStringList{QStringLiteral("是否添加公司信息"), QStringLiteral("公司信息添加成功！")}));
        // The confirmation has no icon and yes/no buttons. The responder's default answer lets the
        // save go ahead, as the stored row below shows.
        QCOMPARE(msgs.calls()[0].icon, MsgIcon::None);
        QVERIFY(msgs.calls()[0].yesNo);
        QCOMPARE(msgs.calls()[1].icon, MsgIcon::Information);
        QVERIFY(!w->isVisible());
        QCOMPARE(CompanyTable::count(conn()), 1);
        compare(stored(), first);
        QCOMPARE(CompanyTable::first(conn(), nullptr).text(QStringLiteral("I_GongSiID")), QStringLiteral("001"));
        QCOMPARE(velmo::loginIdentity().C_MingCheng, first.name);

        // The next opening shows the stored values; a save edits that row.
        msgs.clear();
        openWindow();
        compare(shown(w), first);
        Company second = first;
        second.name = QStringLiteral("心语心理咨询中心（总部）");
        // Clearing a field must store it empty rather than keep the old phone number.
        second.phone.clear();
        second.about = QStringLiteral("更新后的简介");
        type(w, second);
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("Button1")), Qt::LeftButton);
        QCOMPARE(msgs.texts(), (QStringList{QStringLiteral("是否修改公司信息"), QStringLiteral("公司信息修改成功！")}));
        QCOMPARE(msgs.calls()[0].icon, MsgIcon::None);
        QCOMPARE(CompanyTable::count(conn()), 1);
        compare(stored(), second);
        QCOMPARE(CompanyTable::first(conn(), nullptr).text(QStringLiteral("I_GongSiID")), QStringLiteral("001"));
        QCOMPARE(velmo::loginIdentity().C_MingCheng, second.name);

        // And a third time: still one row.
        openWindow();
        // Saving again with nothing changed still updates the row and never inserts a second one.
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("Button1")), Qt::LeftButton);
        QCOMPARE(CompanyTable::count(conn()), 1);
    }

    void requiredNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shortName");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focused");
        QTest::newRow("no name") << QString() << QStringLiteral("心语") << QStringLiteral("请输入公司名称")
                                 << QStringLiteral("C_MingCheng");
        QTest::newRow("blank name") << QStringLiteral("   ") << QStringLiteral("心语") << QStringLiteral("请输入公司名称")
                                    << QStringLiteral("C_MingCheng");
        QTest::newRow("no short name") << QStringLiteral("心语中心") << QString() << QStringLiteral("请输入公司简称")
                                       << QStringLiteral("C_JianCheng");
        // The "neither" row shows that the name is checked before the short name.
        QTest::newRow("neither") << QString() << QString() << QStringLiteral("请输入公司名称") << QStringLiteral("C_MingCheng");
    }
    // Button1Click is called directly. A missing name or short name gives a warning captioned
    // "您好", keeps the window open, moves focus to the missing field and writes nothing. A name of
    // only spaces counts as missing, even though blanks around real values are kept.
    void requiredNames()
    {
        VELMO_REQUIRE_DB(*m_db);
        QFETCH(QString, name);
        QFETCH(QString, shortName);
        QFETCH(QString, message);
        QFETCH(QString, focused);
        ScriptedResponder msgs;
        THGongXiXinXi *w = openWindow();
        // The window must be active for focus to land on one of its widgets. QTRY is used because
        // the focus change arrives through the event loop.
        w->activateWindow();
        Company c = typical();
        c.name = name;
        c.shortName = shortName;
        type(w, c);
        w->Button1Click();
        QCOMPARE(msgs.texts(), QStringList{message});
        QCOMPARE(msgs.calls()[0].icon, MsgIcon::Warning);
        QCOMPARE(msgs.calls()[0].caption, QStringLiteral("您好"));
        QVERIFY(w->isVisible());
        QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focused);
        QCOMPARE(CompanyTable::count(conn()), 0);
    }

    void noLeavesTheRowAsItWas_data()
    {
        QTest::addColumn<bool>("rowExists");
        QTest::newRow("add") << false;
        QTest::newRow("edit") << true;
    }
    // Answering No to the confirmation leaves the table as it was, with zero rows or the old row,
    // keeps the window open and leaves the login identity's name empty.
    void noLeavesTheRowAsItWas()
    {
        VELMO_REQUIRE_DB(*m_db);
        QFETCH(bool, rowExists);
        const Company before{QStringLiteral("旧名称"), QStringLiteral("旧"), {}, {}, {}, {}, QStringLiteral("旧地址"), {}};
        if (rowExists)
            storeRow(before);
        ScriptedResponder msgs;
        msgs.answerNo();
        THGongXiXinXi *w = openWindow();
        type(w, typical());
        w->Button1Click();
        QCOMPARE(msgs.texts(), QStringList{rowExists ? QStringLiteral("是否修改公司信息") : QStringLiteral("是否添加公司信息")});
        QVERIFY(w->isVisible());
        QCOMPARE(CompanyTable::count(conn()), rowExists ? 1 : 0);
        if (rowExists)
            compare(stored(), before);
        QCOMPARE(velmo::loginIdentity().C_MingCheng, QString());
    }

    void failedWriteIsRolledBackAndReported_data()
    {
        QTest::addColumn<bool>("rowExists");
        QTest::addColumn<QString>("failure");
        QTest::newRow("add") << false << QStringLiteral("公司信息添加失败");
        QTest::newRow("edit") << true << QStringLiteral("公司信息修改失败");
    }
    // With the triggers refusing writes, the save fails inside the database. The window must
    // report the failure, keep the typed values, leave no transaction open and leave the table and
    // the login identity as they were.
    void failedWriteIsRolledBackAndReported()
    {
        VELMO_REQUIRE_DB(*m_db);
        QFETCH(bool, rowExists);
        QFETCH(QString, failure);
        const Company before{QStringLiteral("旧名称"), QStringLiteral("旧"), {}, {}, {}, {}, QStringLiteral("旧地址"), {}};
        if (rowExists)
            storeRow(before);
        refuseWrites();
        ScriptedResponder msgs;
        THGongXiXinXi *w = openWindow();
        type(w, typical());
        w->Button1Click();
        // The first message is the yes/no confirmation; the second is the failure report.
        QCOMPARE(msgs.texts().size(), 2);
        QCOMPARE(msgs.texts()[1], failure);
        QCOMPARE(msgs.calls()[1].icon, MsgIcon::Information);
        QVERIFY(w->isVisible());
        compare(shown(w), typical());
        // An open transaction here would mean the failed write was neither committed nor rolled
        // back.
        QVERIFY(!conn().inTransaction());
        QCOMPARE(CompanyTable::count(conn()), rowExists ? 1 : 0);
        if (rowExists)
            compare(stored(), before);
        QCOMPARE(velmo::loginIdentity().C_MingCheng, QString());
    }

    // Button2 hides the window without asking and without writing. Reopening shows the stored row
    // again, not the discarded text.
    void exitDiscardsWhatWasTyped()
    {
        VELMO_REQUIRE_DB(*m_db);
        const Company before{QStringLiteral("旧名称"), QStringLiteral("旧"), {}, {}, {}, {}, QStringLiteral("旧地址"), {}};
        storeRow(before);
        ScriptedResponder msgs;
        THGongXiXinXi *w = openWindow();
        compare(shown(w), before);
        type(w, typical());
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("Button2")), Qt::LeftButton);
        QVERIFY(!w->isVisible());
        QVERIFY(msgs.texts().isEmpty());
        compare(stored(), before);
        openWindow();
        compare(shown(w), before);
    }

    // Both Return and keypad Enter move focus to the next field like Tab, without saving: no
    // message appears and no row is written.
    void enterMovesOnLikeTab()
    {
        VELMO_REQUIRE_DB(*m_db);
        ScriptedResponder msgs;
        THGongXiXinXi *w = openWindow();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        auto *name = w->findChild<QLineEdit *>(QStringLiteral("C_MingCheng"));
        name->setFocus();
        // Focus changes arrive through the event loop, so the comparison is retried until it
        // holds.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(name));
        QTest::keyClicks(name, QStringLiteral("Xinyu "));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(combo(w, "C_JianCheng")));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("XY"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(combo(w, "I_DianHua")));
        // Typed text never becomes an item of the drop-down.
        QCOMPARE(combo(w, "C_JianCheng")->count(), 0);
        QCOMPARE(combo(w, "C_JianCheng")->currentText(), QStringLiteral("XY"));
        // The trailing blank typed into the name is kept.
        QCOMPARE(name->text(), QStringLiteral("Xinyu "));
        QVERIFY(w->isVisible());
        QVERIFY(msgs.texts().isEmpty());
        QCOMPARE(CompanyTable::count(conn()), 0);
    }
};

QTEST_MAIN(TestCompanyWindow)
#include "tst_companywindow.moc"
