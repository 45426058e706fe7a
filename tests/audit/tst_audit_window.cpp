// The log window and the record's access view, through the real windows:
// newest first, paged with the record list's pager, filtered by date range,
// account, operator, record number and event; the verification with its progress
// bar, intact and broken; and the 访问记录 view of one record.
#include "audit/LogPager.h"
#include "audit/LogViewRules.h"
#include "audit/YCaoZuoRiZhi.h"
#include "audit/YFangWenJiLu.h"
#include "common/TestSupport.h"
#include "records/RecordsWindowDriver.h"
#include "records/YDangAnGuanLi.h"
#include "records/editor/RecordDetailEditor.h"
#include "shared/DataModule.h"
#include "shared/InstallSettings.h"
#include "shared/Schema.h"
#include "shared/Seams.h"
#include "shared/TextFormat.h"
#include "shared/audit/AuditLog.h"
#include "shared/tables/AddendumTable.h"
#include "shared/tables/AuditTable.h"
#include "shared/tables/RecordTable.h"
#include "shared/tables/SignatureTable.h"
#include "shell/ShellFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace velmo;
using velmo::test::ScriptedResponder;
using velmo::test::TestDb;

namespace
{
// kNumber is the record that every third fillLog entry names. kOther is a second number that
// fillLog never writes, so filtering by it finds nothing.
const QString kNumber = QStringLiteral("2017081801");
const QString kOther = QStringLiteral("2017081802");

// 45 entries over 9 days from 2017-08-01, five a day; the accounts CZ001
// (admin) and CZ002 (王老师) take turns, every third entry is about record
// kNumber and is a view, the rest logins.
void fillLog(Connection &c)
{
    // Entry i falls on day i/5 at minute i%5. So i = 19 lands on 2017-08-04 09:04:00, and i = 44,
    // the newest, on 2017-08-09 09:04:00.
    for (int i = 0; i < 45; ++i) {
        Clock::setFixed(QDateTime(QDate(2017, 8, 1).addDays(i / 5), QTime(9, i % 5, 0)));
        // Odd i go to CZ002 and even i to CZ001, giving 22 and 23 entries; every per-account count
        // below comes from this split.
        if (i % 2)
            audit::setActor(QStringLiteral("CZ002"), QStringLiteral("王老师"));
        else
            audit::setActor(QStringLiteral("CZ001"), QStringLiteral("admin"));
        // i%3 == 0 holds for i = 0, 3, …, 42: fifteen views, all with the detail 第 1 页. The other
        // thirty are logins whose detail 条目 i+1 names the entry's place, which is how the
        // assertions identify rows.
        if (i % 3 == 0)
            audit::record(c, audit::Event::RecordViewed, kNumber, QStringLiteral("第 1 页"));
        else
            audit::record(c, audit::Event::LoginSucceeded, {}, QStringLiteral("条目 %1").arg(i + 1));
    }
}
} // namespace

// Drives the log window and the access view the way a user does, with a fresh database, backup
// folder and message recorder for each test function.
class TstAuditWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<QTemporaryDir> m_backups;
    // Collects every message the windows show instead of letting a box block, so tests can read
    // texts(), last() and each call's icon.
    std::unique_ptr<ScriptedResponder> m_msgs;

    // Looks a control up by object name. A missing name stops the whole run with qFatal, rather
    // than handing back a null pointer that crashes later.
    template <typename T> static T *get(QWidget *w, const char *name)
    {
        T *c = w->findChild<T *>(QLatin1String(name));
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
    // The details of the rows shown, top to bottom.
    static QStringList shownDetails(QTreeWidget *list)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(5);
        return out;
    }
    // The status line Label34 carries the entry count, page count and page size that the paging
    // tests compare.
    static QString status(QWidget *w) { return get<QLabel>(w, "Label34")->text(); }

  private slots:
    void initTestCase()
    {
        // The desk's last look at the log goes to the test's own folder.
        QStandardPaths::setTestModeEnabled(true);
    }
    void init()
    {
        // Each test's database has a backup folder of its own, as each
        // practice has: the log's check compares the log with the backups there.
        m_backups = std::make_unique<QTemporaryDir>();
        // The settings become current before the database is created and the data module
        // installed, so whatever reads InstallSettings::current from then on finds this test's
        // own, empty backup folder.
        InstallSettings settings;
        settings.backupFolder = m_backups->path();
        InstallSettings::setCurrent(settings);
        m_db = std::make_unique<TestDb>();
        VELMO_REQUIRE_DB(*m_db);
        m_db->installDataModule();
        // The account drop-down later offers this login as CZ001 测试管理员, while fillLog's entries
        // carry the name admin for the same number.
        velmo::test::logInAsAdministrator();
        m_msgs = std::make_unique<ScriptedResponder>();
    }
    // Modal handlers are cancelled first. Then the fixed clock, the audit actor and the install
    // settings are cleared, and the database goes last.
    void cleanup()
    {
        velmo::test::cancelModalActions();
        m_msgs.reset();
        // An empty QDateTime clears the fixed time that fillLog and the access test leave behind.
        Clock::setFixed(QDateTime());
        audit::setActor(QString(), QString());
        InstallSettings::setCurrent(InstallSettings());
        m_db.reset();
    }

    void newestFirstPagedLikeTheRecordList()
    {
        fillLog(db());
        THCaoZuoRiZhi w;
        w.show();
        // 45 entries at 30 per page make ceil(45/30) = 2 pages.
        QCOMPARE(status(&w), QStringLiteral("系统提示：当前共有操作日志 45 条，合计：2 页，每页 30 条。"));
        QCOMPARE(get<QTreeWidget>(&w, "ListView1")->topLevelItemCount(), 30);
        // Only the date and time are checked: section(' ', 2) takes everything after the cell's
        // own second space, so whatever follows the time compares equal to itself.
        QCOMPARE(get<QTreeWidget>(&w, "ListView1")->topLevelItem(0)->text(0),
                 QStringLiteral("2017-08-09 09:04:00 ") +
                     get<QTreeWidget>(&w, "ListView1")->topLevelItem(0)->text(0).section(QLatin1Char(' '), 2));
        // The top row is i = 44, a login since 44 % 3 = 2, with detail 条目 45.
        QCOMPARE(get<QTreeWidget>(&w, "ListView1")->topLevelItem(0)->text(5), QStringLiteral("条目 45"));
        // Row 28 is i = 44 − 28 = 16, a login, 条目 17.
        QCOMPARE(get<QTreeWidget>(&w, "ListView1")->topLevelItem(28)->text(5), QStringLiteral("条目 17"));
        // Row 29, the last on page one, is i = 15, a view since 15 % 3 = 0.
        QCOMPARE(get<QTreeWidget>(&w, "ListView1")->topLevelItem(29)->text(3), QStringLiteral("查看档案")); // entry 16

        get<QPushButton>(&w, "BtnXiaYiYe")->click();
        // The second page holds the remaining 45 − 30 = 15 rows, with the oldest entry at the
        // bottom.
        QCOMPARE(get<QTreeWidget>(&w, "ListView1")->topLevelItemCount(), 15);
        QCOMPARE(get<QTreeWidget>(&w, "ListView1")->topLevelItem(14)->text(3), QStringLiteral("查看档案")); // entry 1
        QCOMPARE(get<QLineEdit>(&w, "Edit")->text(), QStringLiteral("2"));
        get<QPushButton>(&w, "BtnXiaYiYe")->click();
        // Asking past the last page leaves the list as it is and shows this message.
        QCOMPARE(m_msgs->last(), QStringLiteral("当前已到最后一页"));
        get<QPushButton>(&w, "BtnShouYe")->click();
        QCOMPARE(get<QTreeWidget>(&w, "ListView1")->topLevelItem(0)->text(5), QStringLiteral("条目 45"));
        get<QLineEdit>(&w, "Edit")->setText(QStringLiteral("3"));
        get<QPushButton>(&w, "BtnTiaoZhuan")->click();
        // Page 3 is beyond the 2 pages, so the jump is refused with a message.
        QCOMPARE(m_msgs->last(), QStringLiteral("您输入的页数已大于最大页数"));

        // A smaller page: counted again, from the newest.
        get<QLineEdit>(&w, "Edits")->setText(QStringLiteral("20"));
        // The page-size box takes effect as its text changes, without a button: 45 entries at 20 a
        // page make 3 pages.
        QCOMPARE(status(&w), QStringLiteral("系统提示：当前共有操作日志 45 条，合计：3 页，每页 20 条。"));
        get<QPushButton>(&w, "BtnWeiYe")->click();
        // The last of three pages holds 45 − 40 = 5 rows.
        QCOMPARE(get<QTreeWidget>(&w, "ListView1")->topLevelItemCount(), 5);
        // The record list's pager panel, with its text size box for this list.
        get<QSpinBox>(&w, "SpinEdit2")->setValue(20);
        // The spin box value becomes the list font's point size.
        QCOMPARE(get<QTreeWidget>(&w, "ListView1")->font().pointSize(), 20);
    }

    void filters_data()
    {
        QTest::addColumn<QString>("from"); // empty: no date range
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("operatorName");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("newest"); // detail of the top row
        QTest::newRow("everything") << ""
                                    << ""
                                    << ""
                                    << ""
                                    << "全部" << 45 << "条目 45";
        // Aug 3 is day 2, which is i = 10…14, so five entries. The newest, i = 14, is a login: 条目
        // 15.
        QTest::newRow("one day, both ends included") << "2017-08-03"
                                                     << "2017-08-03"
                                                     << ""
                                                     << ""
                                                     << "全部" << 5 << "条目 15";
        // Aug 2 to Aug 4 covers i = 5…19, fifteen entries, and the newest, i = 19, shows 条目 20.
        QTest::newRow("date range") << "2017-08-02"
                                    << "2017-08-04"
                                    << ""
                                    << ""
                                    << "全部" << 15 << "条目 20";
        // ADMIN matches the 23 even-i entries written as admin, so the operator match ignores
        // letter case.
        QTest::newRow("operator, any letter case") << ""
                                                   << ""
                                                   << "ADMIN"
                                                   << ""
                                                   << "全部" << 23 << "条目 45";
        // All 15 views name kNumber; the newest, i = 42, shows 第 1 页.
        QTest::newRow("record number") << ""
                                       << ""
                                       << "" << kNumber << "全部" << 15 << "第 1 页";
        // 登录 matches the 30 logins.
        QTest::newRow("event") << ""
                               << ""
                               << ""
                               << ""
                               << "登录" << 30 << "条目 45";
        // Aug 1–5 is i = 0…24. The odd i among them that are multiples of 3 are 3, 9, 15 and 21,
        // hence 4.
        QTest::newRow("all four") << "2017-08-01"
                                  << "2017-08-05"
                                  << "王老师" << kNumber << "查看档案" << 4 << "第 1 页";
        QTest::newRow("nothing matches") << ""
                                         << ""
                                         << "" << kOther << "全部" << 0 << "";
    }
    void filters()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, operatorName);
        QFETCH(QString, number);
        QFETCH(QString, event);
        QFETCH(int, count);
        QFETCH(QString, newest);
        fillLog(db());
        THCaoZuoRiZhi w;
        w.show();
        // The date range only takes part when the check box is on; rows with an empty from switch
        // it off.
        get<QCheckBox>(&w, "AnRiQi")->setChecked(!from.isEmpty());
        if (!from.isEmpty()) {
            get<QDateEdit>(&w, "RiQiCong")->setDate(QDate::fromString(from, Qt::ISODate));
            get<QDateEdit>(&w, "RiQiZhi")->setDate(QDate::fromString(to, Qt::ISODate));
        }
        get<QLineEdit>(&w, "CaoZuoYuan")->setText(operatorName);
        get<QLineEdit>(&w, "BianHao")->setText(number);
        auto *events = get<QComboBox>(&w, "ShiJian");
        events->setCurrentIndex(events->findText(event));
        get<QPushButton>(&w, "ChaXun")->click();
        // Any message here means the query was refused; the failure text lists the messages joined
        // by '/'.
        QVERIFY2(m_msgs->texts().isEmpty(), qPrintable(m_msgs->texts().join(QLatin1Char('/'))));
        QCOMPARE(get<LogPager>(&w, "LogPager")->total(), count);
        // The list shows at most one page of 30 rows, so 45 matches fill only 30.
        QCOMPARE(get<QTreeWidget>(&w, "ListView1")->topLevelItemCount(), qMin(count, 30));
        if (count)
            QCOMPARE(get<QTreeWidget>(&w, "ListView1")->topLevelItem(0)->text(5), newest);

        // "重置" shows everything again.
        get<QPushButton>(&w, "ChongZhi")->click();
        // Reset clears every filter that the row set.
        QCOMPARE(get<LogPager>(&w, "LogPager")->total(), 45);
    }

    void accountFilter_data()
    {
        QTest::addColumn<QString>("account"); // the drop-down's text
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("newest"); // detail of the top row
        QTest::addColumn<QString>("shown");  // its account column
        QTest::newRow("all accounts") << "全部"
                                      << "全部" << 45 << "条目 45"
                                      << "CZ001 admin";
        // CZ002 owns the 22 odd-i entries; the newest, i = 43, is 条目 44.
        QTest::newRow("one account") << "CZ002 王老师"
                                     << "全部" << 22 << "条目 44"
                                     << "CZ002 王老师";
        // The drop-down names CZ001 by its current name 测试管理员. Its 23 entries still match and
        // still show admin, the name stored when they were written, so matching goes by account
        // number.
        QTest::newRow("the other, whatever its name now") << "CZ001 测试管理员"
                                                          << "全部" << 23 << "条目 45"
                                                          << "CZ001 admin";
        // The odd multiples of 3 up to 44 are 3, 9, 15, 21, 27, 33 and 39: seven views.
        QTest::newRow("an account and an event") << "CZ002 王老师"
                                                 << "查看档案" << 7 << "第 1 页"
                                                 << "CZ002 王老师";
        // CZ003 wrote nothing, yet it is still offered, marked as stopped.
        QTest::newRow("a disabled account without entries") << "CZ003 赵老师（已停用）"
                                                            << "全部" << 0 << ""
                                                            << "";
    }
    void accountFilter()
    {
        QFETCH(QString, account);
        QFETCH(QString, event);
        QFETCH(int, count);
        QFETCH(QString, newest);
        QFETCH(QString, shown);
        // Two more accounts of table 003 beside the administrator, one disabled.
        const QString add = QStringLiteral("INSERT INTO %1 (I_YuanGongID, C_XingMing, C_JueSe, I_TingYong, I_GengGaiMiMa)"
                                           " VALUES (?, ?, '咨询师', ?, '0')")
                                .arg(tbl::Operator);
        // The third bound value is I_TingYong: '0' for CZ002 and '1' for CZ003, which the
        // drop-down then marks with （已停用）.
        db().exec(add, {QStringLiteral("CZ002"), QStringLiteral("王老师"), QStringLiteral("0")});
        db().exec(add, {QStringLiteral("CZ003"), QStringLiteral("赵老师"), QStringLiteral("1")});
        fillLog(db());
        THCaoZuoRiZhi w;
        w.show();
        auto *accounts = get<QComboBox>(&w, "ZhangHu");
        QStringList offered;
        for (int i = 0; i < accounts->count(); ++i)
            offered << accounts->itemText(i);
        // The list starts with 全部 and shows each operator row, the administrator included, as its
        // number and current name.
        QCOMPARE(offered, (QStringList{QStringLiteral("全部"), QStringLiteral("CZ001 测试管理员"), QStringLiteral("CZ002 王老师"),
                                       QStringLiteral("CZ003 赵老师（已停用）")}));
        accounts->setCurrentIndex(accounts->findText(account));
        // findText returns -1 for text that is not offered; this check turns that into a failure
        // instead of a silently unfiltered query.
        QVERIFY(accounts->currentIndex() >= 0);
        auto *events = get<QComboBox>(&w, "ShiJian");
        events->setCurrentIndex(events->findText(event));
        get<QPushButton>(&w, "ChaXun")->click();
        QVERIFY2(m_msgs->texts().isEmpty(), qPrintable(m_msgs->texts().join(QLatin1Char('/'))));
        QCOMPARE(get<LogPager>(&w, "LogPager")->total(), count);
        QCOMPARE(get<QTreeWidget>(&w, "ListView1")->topLevelItemCount(), qMin(count, 30));
        if (count) {
            // Column 1 is headed 账户 and holds the number and the name.
            QCOMPARE(get<QTreeWidget>(&w, "ListView1")->headerItem()->text(1), QStringLiteral("账户"));
            QCOMPARE(get<QTreeWidget>(&w, "ListView1")->topLevelItem(0)->text(5), newest);
            QCOMPARE(get<QTreeWidget>(&w, "ListView1")->topLevelItem(0)->text(1), shown);
        }
        // Every row shown is the chosen account's.
        for (int i = 0; account != QStringLiteral("全部") && i < get<QTreeWidget>(&w, "ListView1")->topLevelItemCount(); ++i)
            QVERIFY(get<QTreeWidget>(&w, "ListView1")->topLevelItem(i)->text(1).startsWith(account.left(5)));
        // The pages after the first keep the filter.
        if (count > 30) {
            // Only the all-accounts row exceeds 30 matches; its second page holds 45 − 30 = 15
            // rows.
            get<QPushButton>(&w, "BtnXiaYiYe")->click();
            QCOMPARE(get<QTreeWidget>(&w, "ListView1")->topLevelItemCount(), count - 30);
        }

        // "重置" shows every account's entries again.
        get<QPushButton>(&w, "ChongZhi")->click();
        // Reset returns the drop-down to 全部 as well.
        QCOMPARE(accounts->currentText(), QStringLiteral("全部"));
        QCOMPARE(get<LogPager>(&w, "LogPager")->total(), 45);
    }

    void aDateRangeBackwardsIsRefused()
    {
        fillLog(db());
        THCaoZuoRiZhi w;
        get<QCheckBox>(&w, "AnRiQi")->setChecked(true);
        get<QDateEdit>(&w, "RiQiCong")->setDate(QDate(2017, 8, 5));
        get<QDateEdit>(&w, "RiQiZhi")->setDate(QDate(2017, 8, 4));
        get<QPushButton>(&w, "ChaXun")->click();
        // From Aug 5 to Aug 4 runs backwards, so the refusal is the only message.
        QCOMPARE(m_msgs->texts(), QStringList{QStringLiteral("开始日期不能晚于结束日期，请从新选择")});
        QCOMPARE(get<LogPager>(&w, "LogPager")->total(), 45); // what was shown stays
    }

    void verification_data()
    {
        QTest::addColumn<QString>("tamper"); // SQL run on the log by hand; empty for none
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("warning");
        QTest::newRow("intact") << QString() << QStringLiteral("日志完整") << false;
        // With Seq counted from 1, Seq 20 is i = 19: day 19/5 = 3 gives Aug 4, and minute 19%5 =
        // 4. That is the time the message names.
        QTest::newRow("detail edited") << QStringLiteral("UPDATE AuditLog SET C_XiangQing = '条目 x' WHERE Seq = 20")
                                       << QStringLiteral("日志不完整：第20条（2017-08-04 09:04:00") << true;
        // Deleting Seq 33 leaves a gap that the check names by its number.
        QTest::newRow("entry removed") << QStringLiteral("DELETE FROM AuditLog WHERE Seq = 33")
                                       << QStringLiteral("日志不完整：第33条已被删除") << true;
    }
    void verification()
    {
        QFETCH(QString, tamper);
        QFETCH(QString, message);
        QFETCH(bool, warning);
        fillLog(db());
        // The tamper runs after fillLog and before the window opens, so the check meets the
        // already changed table.
        if (!tamper.isEmpty())
            db().exec(tamper);
        THCaoZuoRiZhi w;
        w.show();
        auto *bar = get<QProgressBar>(&w, "JinDu");
        auto *button = get<QPushButton>(&w, "YanZheng");
        QVERIFY(!bar->isVisible());
        button->click();
        // The walk runs beside the window: the bar shows, the button waits.
        QVERIFY(w.isVerifying());
        QVERIFY(bar->isVisible());
        QVERIFY(!button->isEnabled());
        // QTRY_VERIFY spins the event loop until the walk ends or its default timeout passes.
        QTRY_VERIFY(!w.isVerifying());
        QVERIFY(!bar->isVisible());
        QVERIFY(button->isEnabled());
        // Exactly one message reports the outcome. The startsWith check allows text after the
        // expected prefix, such as the rest of the named entry.
        QCOMPARE(m_msgs->calls().size(), 1);
        QVERIFY2(m_msgs->last().startsWith(message), qPrintable(m_msgs->last()));
        // A broken log gets the warning icon; an intact one gets the information icon.
        QCOMPARE(m_msgs->calls().first().icon, warning ? MsgIcon::Warning : MsgIcon::Information);
        // The check is kept in the log too, newest on the first page.
        QCOMPARE(get<QTreeWidget>(&w, "ListView1")->topLevelItem(0)->text(3), QStringLiteral("验证日志"));
        // The new entry's detail is the very text that was shown.
        QCOMPARE(get<QTreeWidget>(&w, "ListView1")->topLevelItem(0)->text(5), m_msgs->last());
    }

    // The check also hashes every signed record and addendum again: an
    // intact database keeps the intact log's message as it was; a row changed
    // directly in the database is named by its number.
    void verificationListsSignedRecordsThatDoNotMatch_data()
    {
        QTest::addColumn<QString>("tamper"); // SQL run by hand; empty for none
        QTest::addColumn<QString>("listed"); // the number the message names
        // With nothing tampered, the message contains no 不符 and keeps the information icon.
        QTest::newRow("intact") << QString() << QString();
        QTest::newRow("signed row changed") << QStringLiteral(
                                                   "UPDATE DangAn005 SET C_XingMing = '改名' WHERE I_BianBho = '2017081801'")
                                            << kNumber;
        // Only kOther gets an addendum, so changing every addendum row names kOther alone.
        QTest::newRow("addendum changed") << QStringLiteral("UPDATE RecordAddendum SET C_NeiRong = '改过'") << kOther;
    }
    void verificationListsSignedRecordsThatDoNotMatch()
    {
        QFETCH(QString, tamper);
        QFETCH(QString, listed);
        fillLog(db());
        // Clears the time fillLog left fixed at entry 45's, before the records are signed.
        Clock::setFixed(QDateTime());
        for (const QString &number : {kNumber, kOther}) {
            const qint64 id = RecordTable::insert(
                db(), {{RecordTable::col::I_BianBho, number}, {RecordTable::col::C_XingMing, QStringLiteral("来访者")}});
            // Each record must be signed by CZ001 with the outcome Done; only kOther then receives
            // an addendum.
            QCOMPARE(SignatureTable::sign(db(), id, QStringLiteral("CZ001")), SignatureTable::Outcome::Done);
            if (number == kOther)
                QCOMPARE(AddendumTable::add(db(), id, QStringLiteral("CZ001"), QStringLiteral("补记。")),
                         SignatureTable::Outcome::Done);
        }
        if (!tamper.isEmpty())
            db().exec(QString(tamper).replace(QStringLiteral("DangAn005"), tbl::Record));
        THCaoZuoRiZhi w;
        w.show();
        get<QPushButton>(&w, "YanZheng")->click();
        QTRY_VERIFY(!w.isVerifying());
        QCOMPARE(m_msgs->calls().size(), 1);
        const QString text = m_msgs->last();
        // A changed record leaves the log itself intact, so the message always opens with 日志完整,
        // and any mismatch follows it.
        QVERIFY2(text.startsWith(QStringLiteral("日志完整")), qPrintable(text));
        if (listed.isEmpty()) {
            QVERIFY2(!text.contains(QStringLiteral("不符")), qPrintable(text));
            QCOMPARE(m_msgs->calls().first().icon, MsgIcon::Information);
        } else {
            QVERIFY2(text.contains(QStringLiteral("编号 %1").arg(listed)), qPrintable(text));
            // The other signed record must not be named, so only the changed row counts as not
            // matching.
            const QString other = listed == kNumber ? kOther : kNumber;
            QVERIFY2(!text.contains(QStringLiteral("编号 %1").arg(other)), qPrintable(text));
            QCOMPARE(m_msgs->calls().first().icon, MsgIcon::Warning);
        }
    }

    void closingDuringVerificationStopsIt()
    {
        fillLog(db());
        // Made on the heap because closing deletes the window itself.
        auto *w = new THCaoZuoRiZhi;
        w->show();
        // Calls the button's slot directly, so the walk is running when close comes.
        w->YanZhengClick();
        QVERIFY(w->close()); // waits for the walk to stop; frees itself
        // Runs the pending deferred delete, so the window is really destroyed within this test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A stopped walk shows no result message.
        QVERIFY(m_msgs->texts().isEmpty());
    }

    void accessViewListsTheRecordsEntries()
    {
        RecordTable::insert(db(), {{QStringLiteral("I_BianBho"), kNumber},
                                   {QStringLiteral("C_MingCheng"), QStringLiteral("咨询记录：000001")},
                                   {QStringLiteral("D_RiQi"), QStringLiteral("2017-08-18")},
                                   {QStringLiteral("C_ZiXunJiLu1"), QStringLiteral("第一页。")},
                                   {QStringLiteral("C_ZiXunJiLu2"), QStringLiteral("第二页。")}});
        RecordTable::insert(db(),
                            {{QStringLiteral("I_BianBho"), kOther}, {QStringLiteral("D_RiQi"), QStringLiteral("2017-08-18")}});
        // The ID column is read from the row that byNumber returns.
        const qint64 id = RecordTable::byNumber(db(), kNumber, nullptr).integer(QStringLiteral("ID"));
        const qint64 otherId = RecordTable::byNumber(db(), kOther, nullptr).integer(QStringLiteral("ID"));
        // The clock stays fixed at this time for the rest of the test. All entries therefore share
        // one time, and the expected newest-first order follows the order in which they are
        // written.
        Clock::setFixed(QDateTime(QDate(2017, 8, 20), QTime(10, 0, 0)));
        audit::setActor(QStringLiteral("CZ002"), QStringLiteral("王老师"));
        // The print is recorded as CZ002's against kNumber's id. The view written next is against
        // kOther's id and must stay out of kNumber's access view.
        audit::record(db(), audit::Event::RecordPrinted, kNumber, QStringLiteral("任务 003"), id);
        audit::record(db(), audit::Event::RecordViewed, kOther, QStringLiteral("第 1 页"), otherId);

        THDangAnGuanLi rec;
        rec.show();
        rec.ToolButton0Click();
        const velmo::test::RecordsWindowDriver records(&rec);
        // Column 2 holds the record number, trimmed before the comparison.
        for (int i = 0; i < records.rowCount(); ++i)
            if (records.row(i)->text(2).trimmed() == kNumber)
                records.selectRow(i);
        // Switched before opening the record, so the entries that viewing adds are CZ001's while
        // the print stays CZ002's.
        audit::setActor(QStringLiteral("CZ001"), QStringLiteral("admin"));
        records.viewButton->click();
        // The two newest expected entries, 显示页面 第 2 页 and 查看档案 第 1 页 by CZ001 admin, are the ones
        // this view and this call leave behind.
        records.detail->SpeedButton34Click();

        QStringList events, operators, details;
        QString caption;
        // The handler must be set before the click that opens the dialog, because the dialog runs
        // modally. It reads the list and then closes the window, so the click returns.
        velmo::test::whenModal([&](QWidget *m) {
            auto *dlg = qobject_cast<THFangWenJiLu *>(m);
            // Any other modal window is closed without being read.
            if (dlg) {
                caption = get<QLabel>(dlg, "Label1")->text();
                auto *list = get<QTreeWidget>(dlg, "ListView1");
                for (int i = 0; i < list->topLevelItemCount(); ++i) {
                    events << list->topLevelItem(i)->text(3);
                    operators << list->topLevelItem(i)->text(1);
                    // In this dialog the detail sits in column 4, not in column 5 as in the log
                    // window.
                    details << list->topLevelItem(i)->text(4);
                }
            }
            m->close();
        });
        // If the detail window is hidden, a message stopped the view; the failure text shows that
        // message.
        QVERIFY2(records.detail->isVisible(), qPrintable(m_msgs->texts().join(QLatin1Char('/'))));
        get<QToolButton>(records.detail, "FangWenJiLu")->click();
        // This record's entries only, newest first; the other record's view is not among them.
        QCOMPARE(events, (QStringList{QStringLiteral("显示页面"), QStringLiteral("查看档案"), QStringLiteral("打印")}));
        // Each names its account by number and name.
        QCOMPARE(operators,
                 (QStringList{QStringLiteral("CZ001 admin"), QStringLiteral("CZ001 admin"), QStringLiteral("CZ002 王老师")}));
        QCOMPARE(details, (QStringList{QStringLiteral("第 2 页"), QStringLiteral("第 1 页"), QStringLiteral("任务 003")}));
        // The caption names the record's number.
        QVERIFY(caption.contains(kNumber));
    }
};

// QTEST_MAIN builds the application object the widgets need and runs every private slot in turn.
QTEST_MAIN(TstAuditWindow)
#include "tst_audit_window.moc"
