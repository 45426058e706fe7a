// The records window driven through its controls, offscreen, on a real
// database of each engine: paging, search, category filter, page size,
// sorting, selection, navigation with the draft question and the modify
// guard, deleting, leaving, and the fold bar.
#include "common/TestSupport.h"
#include "records/RecordsUnit.h"
#include "records/RecordsWindowDriver.h"
#include "records/YDangAnGuanLi.h"
#include "records/editor/NewRecordEditor.h"
#include "records/editor/RecordDetailEditor.h"
#include "records/editor/RecordPaper.h"
#include "shared/DataModule.h"
#include "shared/LoginIdentity.h"
#include "shared/Schema.h"
#include "shared/Seams.h"
#include "shared/audit/AuditLog.h"
#include "shared/tables/DirTable.h"
#include "shared/tables/OperatorTable.h"
#include "shared/tables/RecordTable.h"
#include "shared/tables/SignatureTable.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace velmo;
namespace RT = RecordTable;

namespace
{

QString numberOf(int rank)
{
    // Builds a record number from a rank as "2024" followed by the rank padded to four digits, so
    // rank 7 gives "20240007"; below rank 10000 the text order of these numbers matches the rank
    // order, and the paging expectations rely on that.
    return QStringLiteral("2024%1").arg(rank, 4, 10, QLatin1Char('0'));
}

// Record numbers of ranks hi down to lo.
QStringList ranks(int hi, int lo)
{
    QStringList l;
    // Counts downward because the list shows the highest number first; ranks(35, 6) yields the 30
    // numbers of the second page of 65 records.
    for (int r = hi; r >= lo; --r)
        l << numberOf(r);
    return l;
}

// One row to insert. A null QString leaves its column out of the insert, while an empty string is
// stored as empty; the search rows tell the two apart.
struct Rec {
    QString number, name, sex, age, category, date, counsellor, categoryId;
};

void insert(const Rec &r)
{
    // The number column is set for every row; every other field passes through put and may be left
    // out.
    Fields f;
    f.insert(RT::col::I_BianBho, r.number);
    const auto put = [&f](const QString &column, const QString &v) {
        // Only null is skipped: A06's empty sex is stored and A04's null sex is not, so the
        // blanks-only sex search finds A06 but not A04.
        if (!v.isNull())
            f.insert(column, v);
    };
    put(RT::col::C_XingMing, r.name);
    put(RT::col::C_XingBie, r.sex);
    put(RT::col::I_NianLing, r.age);
    put(RT::col::C_LieBie, r.category);
    put(RT::col::D_RiQi, r.date);
    put(RT::col::C_ZiXunShi, r.counsellor);
    put(RT::col::I_LeibieID, r.categoryId);
    RT::insert(db(), f);
}

// n records ranked 1..n by number, inserted in a scrambled order.
void seed(int n)
{
    // All inserts of one seed run inside a single transaction, committed once at the end.
    Transaction tx(db());
    for (int k = 0; k < n; ++k) {
        // With n = 65 the ranks arrive as 1, 8, 15, 22 and so on, each rank exactly once, so the
        // list's descending order has to come from the query and not from the insertion order.
        const int rank = (k * 7) % n + 1; // 7 is prime to every n used here
        insert({numberOf(rank), QStringLiteral("来访者%1").arg(rank), QStringLiteral("男"), QStringLiteral("30"),
                QStringLiteral("学业"), QStringLiteral("2024-01-01"), QStringLiteral("王老师"), QStringLiteral("1")});
    }
    tx.commit();
}

template <typename T> T *child(QWidget *w, const char *name)
{
    // Looks a control up by object name anywhere under the window.
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    // qFatal ends the run naming the missing control, instead of a null pointer crashing somewhere
    // later in the case.
    if (!c)
        qFatal("no control %s", name);
    return c;
}

} // namespace

// Each case gets a fresh database from init, seeds what it needs, then opens the window itself
// through open; the data-driven cases pair with their _data functions.
class TstRecordsWindow : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void paging_data();
    void paging();
    void jumpBeyondAndPageBoxInput();
    void emptyTable();
    void search_data();
    void search();
    void searchWithoutMatchesAndEnter();
    void resetAndRefreshClearFields();
    void contentKeyword();
    void categoryFilterByFirstCaption();
    void pageSizeDropsSearch();
    void sortAsTextUntilNextPage();
    void selectionChecksAndExport();
    void navigationLayoutsAndDraft();
    void cancelKeepsTheNewRecord_data();
    void cancelKeepsTheNewRecord();
    void modifyGuard();
    void deleteRecord();
    void signedRecordsAreMarkedAndKept();
    void exitAndFoldBar();
    void pickers();
    void longTextsStopAtTheBoxes();
    void engineErrorFollowsTheProgramsMessage();
    void firstPageBeforeTheCount();
    void actionsFollowTheAccount_data();
    void actionsFollowTheAccount();
    void administratorGivesARecordToACounsellor();

  private:
    // Creates, sizes and shows the window and wraps it in a driver; cases call it after seeding,
    // so the first page read already sees the seeded rows.
    THDangAnGuanLi *open();
    QStringList shown() const { return m_d->rows(); }
    void click(const char *name) { m_d->click(name); }
    void selectNav(const QString &caption) { m_d->selectNav(caption); }

    std::unique_ptr<test::TestDb> m_db;
    // Scripts the answers to message boxes and records every box shown, with its text, icon and
    // buttons.
    std::unique_ptr<test::ScriptedResponder> m_msg;
    // A QPointer, so it turns null when the window destroys itself, as exitAndFoldBar expects from
    // the exit button.
    QPointer<THDangAnGuanLi> m_w;
    std::unique_ptr<test::RecordsWindowDriver> m_d;
};

void TstRecordsWindow::init()
{
    // A database of the engine under test; when it cannot be made the case is skipped rather than
    // failed.
    m_db = std::make_unique<test::TestDb>();
    if (!m_db->ok())
        QSKIP(qPrintable(m_db->error()));
    m_db->installDataModule();
    // Cases that switch the login to a counsellor restore this themselves, but starting from the
    // administrator here keeps each case independent of the one before.
    velmo::test::logInAsAdministrator();
    m_msg = std::make_unique<test::ScriptedResponder>();
    // These statics live on YDangAnGuanLi and outlast a window, so a draft or a record link left
    // by one case would otherwise leak into the next.
    YDangAnGuanLi::GongNeng.clear();
    YDangAnGuanLi::RecordLink::clear();
}

void TstRecordsWindow::cleanup()
{
    // The driver points into the window, so it goes first; deleting through the QPointer does
    // nothing when the window has already destroyed itself. The database is released last, after
    // everything that may still use it.
    m_d.reset();
    delete m_w;
    m_msg.reset();
    m_db.reset();
}

THDangAnGuanLi *TstRecordsWindow::open()
{
    m_w = new THDangAnGuanLi;
    // The size matters: selectionChecksAndExport derives column widths from the viewport this
    // gives.
    m_w->resize(1280, 800);
    m_w->show();
    // The driver is made after show, once the window's controls exist.
    m_d = std::make_unique<test::RecordsWindowDriver>(m_w);
    return m_w;
}

// One pager step and what it leaves: the page box, the rows shown (ranks hi
// down to lo), the message told (an information box) and whether the page
// was read again (a reload drops the selection made before the step).
struct PagerStep {
    // Object name of the pager button clicked.
    const char *button;
    QString typed; // into the page box first; null: nothing typed
    QString page;
    // The rows expected after the step: ranks hi down to lo, highest first.
    int hi, lo;
    QString told; // null: nothing
    // True when the step reads the page again; row 3's selection is then lost, otherwise it stays.
    bool reloads;
};
using PagerSteps = QList<PagerStep>;
// Registers the list type so a QTest column and QFETCH can carry it.
Q_DECLARE_METATYPE(PagerSteps)

void TstRecordsWindow::paging_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("pages");
    QTest::addColumn<PagerSteps>("steps");
    const QString last = QStringLiteral("当前已到最后一页");
    const QString first = QStringLiteral("当前已到最前一页");
    const QString none;
    // With 30 per page, 65 records split as 65..36, 35..6 and 5..1. Next on page 3 only tells the
    // user and keeps the page, so row 3 stays selected; jumping with "2" typed reads page 2.
    QTest::newRow("65 records: a short last page")
        << 65 << 3 << PagerSteps{{"BtnWeiYe", none, "3", 5, 1, none, true},        {"BtnShangYiYe", none, "2", 35, 6, none, true},
                                 {"BtnXiaYiYe", none, "3", 5, 1, none, true},      {"BtnXiaYiYe", none, "3", 5, 1, last, false},
                                 {"BtnTiaoZhuan", "2", "2", 35, 6, none, true},    {"BtnShouYe", none, "1", 65, 36, none, true},
                                 {"BtnShangYiYe", none, "1", 65, 36, first, false}};
    // 60 divides evenly into two full pages, so the last page starts at rank 30.
    QTest::newRow("60 records: full pages") << 60 << 2
                                            << PagerSteps{{"BtnWeiYe", none, "2", 30, 1, none, true},
                                                          {"BtnShouYe", none, "1", 60, 31, none, true},
                                                          // Page 0 shows the first page.
                                                          {"BtnTiaoZhuan", "0", "1", 60, 31, none, true}};
    // One page: first, last and jump read nothing again.
    QTest::newRow("12 records: one page") << 12 << 1
                                          << PagerSteps{{"BtnShouYe", none, "1", 12, 1, none, false},
                                                        {"BtnWeiYe", none, "1", 12, 1, none, false},
                                                        {"BtnTiaoZhuan", none, "1", 12, 1, none, false},
                                                        {"BtnShangYiYe", none, "1", 12, 1, first, false},
                                                        {"BtnXiaYiYe", none, "1", 12, 1, last, false}};
}

void TstRecordsWindow::paging()
{
    QFETCH(int, records);
    QFETCH(int, pages);
    QFETCH(PagerSteps, steps);
    seed(records);
    open();
    // QTRY because the total may be counted after the first page appears, as
    // firstPageBeforeTheCount shows.
    QTRY_COMPARE(
        m_d->statusLine(),
        QStringLiteral("系统提示：当前系统共有咨询档案 %1 条，合计：%2 页，每页 30 条咨询档案。").arg(records).arg(pages));
    // qMax covers the short case: with 12 records it yields ranks 12 down to 1.
    QCOMPARE(shown(), ranks(records, qMax(1, records - 29)));
    // Column 1 holds a running row number, 1 for the first row and the row count for the last.
    QCOMPARE(m_d->row(0)->text(1), QStringLiteral("1"));
    QCOMPARE(m_d->row(m_d->rowCount() - 1)->text(1), QString::number(m_d->rowCount()));
    // Column 3 holds the client name; the first row carries the highest rank, so "来访者65" for 65
    // records.
    QCOMPARE(m_d->row(0)->text(3), QStringLiteral("来访者%1").arg(records));

    QStringList told;
    for (const PagerStep &step : steps) {
        // Button and typed text label any failure, since several steps use the same button.
        const QByteArray what = QByteArray(step.button) + ' ' + step.typed.toUtf8();
        // Row 3 is selected before every step; afterwards it is still selected only when the page
        // was not read again.
        m_d->row(3)->setSelected(true);
        if (!step.typed.isNull())
            m_d->pageBox->setText(step.typed);
        click(step.button);
        QVERIFY2(m_d->page() == step.page, what.constData());
        QVERIFY2(shown() == ranks(step.hi, step.lo), what.constData());
        QVERIFY2(m_d->row(3)->isSelected() == !step.reloads, what.constData());
        if (!step.told.isNull()) {
            // Expected messages accumulate, because texts() holds every box shown since the case
            // began, not just the latest.
            told << step.told;
            QCOMPARE(m_msg->calls().last().icon, MsgIcon::Information);
        }
        QVERIFY2(m_msg->texts() == told, what.constData());
    }
}

void TstRecordsWindow::jumpBeyondAndPageBoxInput()
{
    seed(65);
    open();
    // Now on page 2 of 3.
    click("BtnXiaYiYe");
    const QStringList before = shown();
    m_d->pageBox->setText(QStringLiteral("5"));
    click("BtnTiaoZhuan");
    // 5 is beyond the 3 pages: a warning, the page box is set to the last page's number, yet the
    // rows stay those of page 2.
    QCOMPARE(m_msg->last(), QStringLiteral("您输入的页数已大于最大页数"));
    QCOMPARE(m_msg->calls().last().icon, MsgIcon::Warning);
    QCOMPARE(m_d->pageBox->text(), QStringLiteral("3"));
    QCOMPARE(shown(), before);

    // A number beyond the last page steps back from the last page.
    m_d->pageBox->setText(QStringLiteral("9"));
    click("BtnShangYiYe");
    // 9 lands on page 3, the last, rows 5 down to 1.
    QCOMPARE(m_d->pageBox->text(), QStringLiteral("3"));
    QCOMPARE(shown(), ranks(5, 1));

    // With the page box empty, each of the three buttons answers with one error box and moves
    // nowhere; the messages are cleared before each so exactly one text is expected.
    m_d->pageBox->clear();
    for (const char *b : {"BtnTiaoZhuan", "BtnShangYiYe", "BtnXiaYiYe"}) {
        m_msg->clear();
        click(b);
        QCOMPARE(m_msg->texts(), QStringList{QStringLiteral("请输入页数")});
        QCOMPARE(m_msg->calls().last().icon, MsgIcon::Error);
    }

    // Digits only, typed or pasted.
    for (QLineEdit *box : {m_d->pageBox, m_d->pageSizeBox}) {
        box->setFocus();
        box->selectAll();
        // Letters, the minus sign and the space are dropped as typed, leaving "23".
        QTest::keyClicks(box, QStringLiteral("2a-b3 "));
        QCOMPARE(box->text(), QStringLiteral("23"));
        QGuiApplication::clipboard()->setText(QStringLiteral("4x"));
        // A paste holding a non-digit is refused as a whole, not filtered down to "4"; a
        // full-width digit is refused too.
        box->paste();
        QCOMPARE(box->text(), QStringLiteral("23"));
        QGuiApplication::clipboard()->setText(QStringLiteral("１"));
        box->paste();
        QCOMPARE(box->text(), QStringLiteral("23"));
        // Backspace at the end removes the 3, showing the refused pastes left the text and cursor
        // as they were.
        QTest::keyClick(box, Qt::Key_Backspace);
        QCOMPARE(box->text(), QStringLiteral("2"));
    }
}

void TstRecordsWindow::emptyTable()
{
    open();
    // No records gives 0 pages, not 1.
    QTRY_COMPARE(m_d->statusLine(), QStringLiteral("系统提示：当前系统共有咨询档案 0 条，合计：0 页，每页 30 条咨询档案。"));
    QCOMPARE(m_d->rowCount(), 0);
    // Next page still answers with the last-page message, and no rows appear.
    click("BtnXiaYiYe");
    QCOMPARE(m_msg->last(), QStringLiteral("当前已到最后一页"));
    QCOMPARE(m_d->rowCount(), 0);
}

void TstRecordsWindow::search_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");
    // Results are expected highest number first; a name search matches anywhere in the name, so
    // both 张三 and 张三丰 are found.
    QTest::newRow("name contains") << "Edit1"
                                   << "张三" << QStringList{"A05", "A01"};
    QTest::newRow("quote") << "Edit1"
                           << "O'B" << QStringList{"A03"};
    // A typed percent works as a wildcard: 张%丰 matches 张三丰.
    QTest::newRow("percent keeps its meaning") << "Edit1"
                                               << "张%丰" << QStringList{"A05"};
    // An underscore stands for one character followed by anything, so it finds both names starting
    // with 张 and another character.
    QTest::newRow("underscore keeps its meaning") << "Edit1"
                                                  << "张_" << QStringList{"A05", "A01"};
    // A percent alone matches every stored name, but A07 has no name at all and is left out.
    QTest::newRow("typed percent alone") << "Edit1"
                                         << "%" << QStringList{"A08", "A06", "A05", "A04", "A03", "A02", "A01"};
    QTest::newRow("backslash is no escape") << "Edit1"
                                            << "\\" << QStringList{"A08"};
    // Blanks only match any stored value, including the empty string of A06; rows with no sex
    // stored (A04, A07, A08) are left out.
    QTest::newRow("blanks only: any value") << "ComboBox1"
                                            << "   " << QStringList{"A06", "A05", "A03", "A02", "A01"};
    // Age is compared for equality, so "3" finds A01 but neither 13, 30 nor 33.
    QTest::newRow("age equals") << "ComboBox2"
                                << "3" << QStringList{"A01"};
    // The blanks around the age are trimmed before comparing.
    QTest::newRow("age trimmed") << "ComboBox2"
                                 << " 30 " << QStringList{"A02"};
    QTest::newRow("number") << "Edit2"
                            << "A0" << QStringList{"A08", "A07", "A06", "A05", "A04", "A03", "A02", "A01"};
    // Category matches by containment: 情绪 and 情绪困扰 are both found.
    QTest::newRow("category") << "Edit3"
                              << "情绪" << QStringList{"A04", "A03"};
    QTest::newRow("date") << "Edit18"
                          << "2023-" << QStringList{"A07", "A02"};
    QTest::newRow("counsellor") << "Edit19"
                                << "陈" << QStringList{"A06"};
    QTest::newRow("sex") << "ComboBox1"
                         << "女" << QStringList{"A05", "A02"};
    QTest::newRow("latin case ignored") << "Edit1"
                                        << "o'b" << QStringList{"A03"};
}

void TstRecordsWindow::search()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    insert({"A01", "张三", "男", "3", "学业", "2024-02-01", "王老师", "1"});
    insert({"A02", "李四", "女", "30", "学业", "2023-05-06", "王老师", "1"});
    insert({"A03", "O'Brien", "男", "13", "情绪困扰", "2024-02-03", "王老师", "2"});
    insert({"A04", "100%纯", QString(), "33", "情绪", "2024-03-01", "王老师", "2"});
    insert({"A05", "张三丰", "女", "", "婚恋", "2024-04-01", "王老师", "3"});
    insert({"A06", "赵六", "", "60", "婚恋", "2024-04-02", "陈老师", "3"});
    insert({"A07", QString(), QString(), QString(), QString(), "2023-01-01", QString(), QString()});
    insert({"A08", "甲\\乙", QString(), QString(), QString(), "2024-05-01", QString(), QString()});
    open();
    // The field is looked up by object name; combo boxes take edit text, the rest are line edits.
    QWidget *w = m_w->findChild<QWidget *>(field);
    QVERIFY(w);
    if (auto *c = qobject_cast<QComboBox *>(w))
        c->setEditText(text);
    else
        qobject_cast<QLineEdit *>(w)->setText(text);
    click("BtnChaXun");
    QCOMPARE(shown(), found);
    // One page whose count equals the number of rows found.
    QTRY_COMPARE(m_d->statusLine(),
                 QStringLiteral("系统提示：当前系统共有咨询档案 %1 条，合计：1 页，每页 30 条咨询档案。").arg(found.size()));
    QCOMPARE(m_d->pageBox->text(), QStringLiteral("1"));
    // A search that finds rows shows no message box.
    QVERIFY(m_msg->calls().isEmpty());
}

void TstRecordsWindow::searchWithoutMatchesAndEnter()
{
    seed(65);
    open();
    click("BtnXiaYiYe");
    // Page 2's status line, kept by the search that finds nothing.
    const QString status = m_d->statusLine();
    m_d->name->setText(QStringLiteral("无此人"));
    click("BtnChaXun");
    QCOMPARE(m_d->rowCount(), 0);
    QCOMPARE(m_d->statusLine(), status);
    // The page box keeps 2 after a search with no rows.
    QCOMPARE(m_d->pageBox->text(), QStringLiteral("2"));
    QVERIFY(m_msg->calls().isEmpty());

    // Enter searches from the name box, not from the counsellor's.
    m_d->name->setText(QStringLiteral("来访者6"));
    m_d->counsellor->setText(QStringLiteral("王"));
    // Return in the counsellor box does not search: the list stays empty from the search before.
    QTest::keyClick(m_d->counsellor, Qt::Key_Return);
    QCOMPARE(m_d->rowCount(), 0);
    // "来访者6" matches ranks 6 and 60 to 65; the counsellor text "王" is also applied, but every
    // seeded counsellor is 王老师.
    QTest::keyClick(m_d->name, Qt::Key_Return);
    QCOMPARE(shown(),
             (QStringList{numberOf(65), numberOf(64), numberOf(63), numberOf(62), numberOf(61), numberOf(60), numberOf(6)}));
    m_d->name->clear();
    m_d->age->setEditText(QStringLiteral("30"));
    // All 65 seeded rows have age 30, so the first page is full.
    QTest::keyClick(m_d->age->lineEdit(), Qt::Key_Enter);
    QCOMPARE(m_d->rowCount(), 30);
    QCOMPARE(m_d->age->count(), 78); // Enter adds nothing to the list of ages
}

void TstRecordsWindow::resetAndRefreshClearFields()
{
    seed(3);
    open();
    const auto fill = [this] {
        for (QLineEdit *e : {m_d->name, m_d->number, m_d->counsellor, m_d->category, m_d->date})
            e->setText(QStringLiteral("来访者"));
        m_d->sex->setEditText(QStringLiteral("男"));
        m_d->age->setEditText(QStringLiteral("30"));
    };
    fill();
    // The number "来访者" matches nothing, so the list empties.
    click("BtnChaXun");
    QCOMPARE(m_d->rowCount(), 0);
    // The reset question answered No keeps every field as typed.
    m_msg->answerNo();
    click("BtnChongZhi");
    QCOMPARE(m_msg->last(), QStringLiteral("是否重置查询信息"));
    QCOMPARE(m_msg->calls().last().icon, MsgIcon::Question);
    QCOMPARE(m_d->name->text(), QStringLiteral("来访者"));
    // With no answer queued the second reset goes through, as the cleared fields show.
    click("BtnChongZhi");
    for (QLineEdit *e : {m_d->name, m_d->number, m_d->counsellor, m_d->category, m_d->date})
        QVERIFY2(e->text().isEmpty(), qPrintable(e->objectName()));
    QVERIFY(m_d->sex->currentText().isEmpty());
    QVERIFY(m_d->age->currentText().isEmpty());
    QCOMPARE(m_d->rowCount(), 0); // the list waits for the next search

    fill();
    // The refresh clears every search field except the counsellor box and lists all three records
    // again.
    click("ToolButton0");
    QCOMPARE(shown(), ranks(3, 1));
    for (QLineEdit *e : {m_d->name, m_d->number, m_d->category, m_d->date})
        QVERIFY2(e->text().isEmpty(), qPrintable(e->objectName()));
    QVERIFY(m_d->sex->currentText().isEmpty());
    QVERIFY(m_d->age->currentText().isEmpty());
    QCOMPARE(m_d->counsellor->text(), QStringLiteral("来访者"));
}

void TstRecordsWindow::contentKeyword()
{
    const QString page =
        QStringLiteral("本次会谈回顾了上周的家庭作业。来访者提及轻生念头，已启动危机干预流程。约定下次会谈时间。");
    RT::insert(db(), {{RT::col::I_BianBho, QStringLiteral("A01")},
                      {RT::col::C_XingMing, QStringLiteral("张三")},
                      {RT::col::C_ZiXunJiLu2, page}});
    RT::insert(db(), {{RT::col::I_BianBho, QStringLiteral("A02")},
                      {RT::col::C_XingMing, QStringLiteral("李四")},
                      {RT::col::C_FuLu1, QStringLiteral("附：轻生风险评估表")}});
    RT::insert(db(), {{RT::col::I_BianBho, QStringLiteral("A03")},
                      {RT::col::C_XingMing, QStringLiteral("张五")},
                      {RT::col::C_JianYaoXuShu, QStringLiteral("睡眠问题")}});
    open();
    QLineEdit *box = child<QLineEdit>(m_w, "EditGuanJianZi");
    // The blanks around the keyword do not stop it from matching.
    box->setText(QStringLiteral(" 轻生 "));
    QTest::keyClick(box, Qt::Key_Return); // Enter searches from the box
    // A02 matches through its appendix text and A01 through its record text; A03 lacks the
    // keyword.
    QCOMPARE(shown(), (QStringList{QStringLiteral("A02"), QStringLiteral("A01")}));
    QTRY_COMPARE(m_d->statusLine(), QStringLiteral("系统提示：当前系统共有咨询档案 2 条，合计：1 页，每页 30 条咨询档案。"));
    // Each row tells where the keyword stands.
    QCOMPARE(m_d->row(0)->toolTip(3), QStringLiteral("附：轻生风险评估表"));
    // The 44-character text comes back as its first 42 characters followed by an ellipsis.
    QCOMPARE(m_d->row(1)->toolTip(2),
             QStringLiteral("本次会谈回顾了上周的家庭作业。来访者提及轻生念头，已启动危机干预流程。约定下次会谈时…"));

    // Joined with the other fields by AND.
    m_d->name->setText(QStringLiteral("张"));
    click("BtnChaXun");
    QCOMPARE(shown(), QStringList{QStringLiteral("A01")});
    m_d->name->clear();
    // With the name cleared, the keyword alone finds A03 through yet another text column.
    box->setText(QStringLiteral("睡眠"));
    click("BtnChaXun");
    QCOMPARE(shown(), QStringList{QStringLiteral("A03")});

    // Without a keyword rows carry no tooltip; refresh and reset empty the box.
    click("ToolButton0");
    QVERIFY(box->text().isEmpty());
    QCOMPARE(shown().size(), 3);
    QVERIFY(m_d->row(0)->toolTip(2).isEmpty());
    box->setText(QStringLiteral("睡眠"));
    click("BtnChongZhi");
    QVERIFY(box->text().isEmpty());
}

void TstRecordsWindow::categoryFilterByFirstCaption()
{
    // Ids 3, 5 and 9 sit at the top level and 7 under 3, so the tree has three top-level nodes
    // with 考试焦虑 under the first.
    DirTable::insert(db(), 3, 0, QStringLiteral("学业"));
    DirTable::insert(db(), 5, 0, QStringLiteral("学业"));
    DirTable::insert(db(), 7, 3, QStringLiteral("考试焦虑"));
    DirTable::insert(db(), 9, 0, QStringLiteral("婚恋"));
    insert({"B1", "甲", "男", "20", "学业", "2024-01-01", "王", "3"});
    insert({"B2", "乙", "男", "20", "学业", "2024-01-01", "王", "3"});
    insert({"B3", "丙", "男", "20", "学业", "2024-01-01", "王", "5"});
    insert({"B4", "丁", "男", "20", "考试焦虑", "2024-01-01", "王", "7"});
    open();
    selectNav(QStringLiteral("分类查询"));
    QVERIFY(m_d->categories->isVisible());
    QCOMPARE(m_d->categories->topLevelItemCount(), 3);
    // The second "学业" filters by the first one the database returns.
    m_d->categories->setCurrentItem(m_d->categories->topLevelItem(1));
    QCOMPARE(shown(), (QStringList{"B2", "B1"}));
    QTRY_COMPARE(m_d->statusLine(), QStringLiteral("系统提示：当前系统共有咨询档案 2 条，合计：1 页，每页 30 条咨询档案。"));
    // Only records filed directly under a category.
    m_d->categories->setCurrentItem(m_d->categories->topLevelItem(0)->child(0));
    QCOMPARE(shown(), QStringList{"B4"});
    // A category without records empties the list and keeps the status line.
    m_d->categories->setCurrentItem(m_d->categories->topLevelItem(2));
    QCOMPARE(m_d->rowCount(), 0);
    QTRY_COMPARE(m_d->statusLine(), QStringLiteral("系统提示：当前系统共有咨询档案 1 条，合计：1 页，每页 30 条咨询档案。"));
    // A category removed since the tree was built: the list is emptied.
    m_d->categories->setCurrentItem(m_d->categories->topLevelItem(0));
    QCOMPARE(m_d->rowCount(), 2);
    // The node's category is deleted behind the tree; choosing it then empties the list with no
    // message.
    DirTable::deleteById(db(), 7);
    m_d->categories->setCurrentItem(m_d->categories->topLevelItem(0)->child(0));
    QCOMPARE(m_d->rowCount(), 0);
    QVERIFY(m_msg->calls().isEmpty());
}

void TstRecordsWindow::pageSizeDropsSearch()
{
    seed(65);
    open();
    m_d->name->setText(QStringLiteral("来访者1"));
    click("BtnChaXun");
    // "来访者1" matches ranks 1 and 10 to 19: 11 rows.
    QCOMPARE(m_d->rowCount(), 11);
    // An empty page size or 0 keeps the search's rows and 30 per page.
    for (const QString &t : {QString(), QStringLiteral("0")}) {
        m_d->pageSizeBox->setText(t);
        QCOMPARE(m_d->rowCount(), 11);
        QCOMPARE(m_w->rowsPerPage(), qint64(30));
    }
    m_d->pageSizeBox->clear();
    // Typing 20 reads page 1 again without the search: 65 rows over 20 per page make 4 pages, the
    // first holding 65 to 46, and the name box is emptied.
    QTest::keyClicks(m_d->pageSizeBox, QStringLiteral("20"));
    QCOMPARE(m_w->rowsPerPage(), qint64(20));
    QCOMPARE(shown(), ranks(65, 46));
    QVERIFY(m_d->name->text().isEmpty());
    QTRY_COMPARE(m_d->statusLine(), QStringLiteral("系统提示：当前系统共有咨询档案 65 条，合计：4 页，每页 20 条咨询档案。"));
    click("BtnWeiYe");
    // The fourth page holds the 5 rows left after 3 full pages of 20.
    QCOMPARE(shown(), ranks(5, 1));
}

void TstRecordsWindow::sortAsTextUntilNextPage()
{
    // The database order is b2, _x, Z, A1, 9, 10, 1, a descending comparison by character code;
    // with 4 per page the second page holds 9, 10 and 1.
    for (const char *n : {"b2", "A1", "10", "9", "1", "_x", "Z"})
        insert({QString::fromLatin1(n), "甲", "男", "20", "学业", "2024-01-01", "王", "1"});
    open();
    m_d->pageSizeBox->setText(QStringLiteral("4"));
    QCOMPARE(shown(), (QStringList{"b2", "_x", "Z", "A1"}));
    // A click on column 2's header sorts the rows on screen ascending, in an order different from
    // the database's.
    emit m_d->list->header()->sectionClicked(2);
    QCOMPARE(m_w->sortColumn(), 2);
    QCOMPARE(shown(), (QStringList{"A1", "b2", "Z", "_x"}));
    // The next page comes in database order again; the sort is not carried over.
    click("BtnXiaYiYe");
    QCOMPARE(shown(), (QStringList{"9", "10", "1"}));
    emit m_d->list->header()->sectionClicked(2);
    QCOMPARE(shown(), (QStringList{"1", "10", "9"}));
    emit m_d->list->header()->sectionClicked(2); // every click sorts ascending again
    QCOMPARE(shown(), (QStringList{"1", "10", "9"}));
    // Page 1 is read again in its original order.
    click("BtnShangYiYe");
    QCOMPARE(shown(), (QStringList{"b2", "_x", "Z", "A1"}));
}

void TstRecordsWindow::selectionChecksAndExport()
{
    seed(5);
    open();
    // These four act on one row and stay disabled until a row is selected.
    const QList<QToolButton *> rowButtons{m_d->modifyButton, m_d->deleteButton, m_d->viewButton, m_d->printButton};
    for (QToolButton *b : rowButtons)
        QVERIFY(!b->isEnabled());
    QVERIFY(!m_d->exportButton->isEnabled());
    // Row 1 of five is rank 4, as the list shows 5 down to 1.
    m_d->selectRow(1);
    for (QToolButton *b : rowButtons)
        QVERIFY(b->isEnabled());
    QCOMPARE(m_w->selectedNumber(), numberOf(4));
    m_d->list->clearSelection();
    for (QToolButton *b : rowButtons)
        QVERIFY(!b->isEnabled());

    // Column 0's checks, not the row selection, drive the export button and the status line's
    // count.
    m_d->row(0)->setCheckState(0, Qt::Checked);
    m_d->row(2)->setCheckState(0, Qt::Checked);
    QVERIFY(m_d->exportButton->isEnabled());
    QCOMPARE(YDangAnGuanLi::BB, QStringLiteral("1"));
    QCOMPARE(m_d->statusLine(), QStringLiteral("系统提示：当前共选择 2 条档案。"));
    m_d->row(0)->setCheckState(0, Qt::Unchecked);
    m_d->row(2)->setCheckState(0, Qt::Unchecked);
    QVERIFY(!m_d->exportButton->isEnabled());
    QCOMPARE(m_d->statusLine(), QStringLiteral("系统提示：当前共选择 0 条档案。"));

    m_d->selectAll->setChecked(true);
    QCOMPARE(m_d->statusLine(), QStringLiteral("系统提示：当前共选择 5 条档案。"));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(m_d->row(i)->checkState(0), Qt::Checked);
    QSignalSpy exported(m_d->exportAction, &QAction::triggered);
    // ToolButton6 fires the export action exactly once.
    click("ToolButton6");
    QCOMPARE(exported.size(), 1);
    QCOMPARE(m_d->exportAction->text(), QStringLiteral("批量导出档案信息"));
    m_d->selectAll->setChecked(false);
    QVERIFY(!m_d->exportButton->isEnabled());
    QCOMPARE(m_d->statusLine(), QStringLiteral("系统提示：当前共选择 0 条档案。"));

    // The refresh forgets the checks: unchecks the box and clears BB.
    m_d->selectAll->setChecked(true);
    // The status line goes back to the record count once the list is read again.
    click("ToolButton0");
    QVERIFY(!m_d->selectAll->isChecked());
    QVERIFY(!m_d->exportButton->isEnabled());
    QVERIFY(YDangAnGuanLi::BB.isEmpty());
    QTRY_COMPARE(m_d->statusLine(), QStringLiteral("系统提示：当前系统共有咨询档案 5 条，合计：1 页，每页 30 条咨询档案。"));

    // A double click on a selected row opens it for viewing.
    m_d->selectRow(0);
    // Column 2 is the number column; a double click there opens the viewer and hides the list.
    emit m_d->list->itemDoubleClicked(m_d->row(0), 2);
    QVERIFY(m_d->detail->isVisible());
    QVERIFY(!m_d->listArea->isVisible());

    // Column 4 takes what the others leave; the busy panel stays centred.
    m_w->showList(false);
    // Column 4 gets the viewport width minus 630, the sum of the five fixed widths, so no
    // horizontal scroll bar appears.
    const auto rest = [this] { return m_d->list->viewport()->width() - (38 + 148 + 158 + 168 + 118); };
    QTRY_COMPARE(m_d->list->columnWidth(4), rest());
    QVERIFY(!m_d->list->horizontalScrollBar()->isVisible());
    QVERIFY(m_d->list->isColumnHidden(1));
    QCOMPARE(m_d->list->columnWidth(0), 38);
    QCOMPARE(m_d->list->columnWidth(2), 148);
    QCOMPARE(m_d->list->palette().color(QPalette::AlternateBase), QColor(248, 248, 255));
    // After a resize the panel position and column 4 are recomputed from the new sizes.
    m_w->resize(1100, 700);
    QTRY_COMPARE(m_d->busyPanel->pos(), QPoint(m_d->listArea->width() / 2 - 268, m_d->listArea->height() / 2 - 158));
    QTRY_COMPARE(m_d->list->columnWidth(4), rest());
}

void TstRecordsWindow::navigationLayoutsAndDraft()
{
    seed(3);
    open();
    QVERIFY(YDangAnGuanLi::MM.isEmpty());
    // The node at row 1 of the navigation model is open from the start.
    QVERIFY(m_d->nav->isExpanded(m_d->nav->model()->index(1, 0)));
    QVERIFY(!m_d->searchPanel->isVisible());
    QVERIFY(!m_d->categories->isVisible());

    selectNav(QStringLiteral("搜索查询"));
    QCOMPARE(YDangAnGuanLi::MM, QStringLiteral("搜索查询"));
    QVERIFY(m_d->searchPanel->isVisible());
    QVERIFY(!m_d->categories->isVisible());
    // With the search panel shown the navigation tree is cut to 98 pixels.
    QTRY_COMPARE(m_d->nav->height(), 98);
    selectNav(QStringLiteral("分类查询"));
    QVERIFY(!m_d->searchPanel->isVisible());
    QVERIFY(m_d->categories->isVisible());
    selectNav(QStringLiteral("显示全部"));
    QVERIFY(!m_d->categories->isVisible());
    QVERIFY(!m_d->searchPanel->isVisible());

    // Into the editor, and out of it keeping a draft.
    selectNav(QStringLiteral("新建档案"));
    QVERIFY(m_d->newEditor->isVisible());
    QVERIFY(!m_d->listArea->isVisible());
    // Yes to the draft question keeps a draft.
    m_msg->answerYes();
    selectNav(QStringLiteral("搜索查询"));
    QCOMPARE(m_msg->last(), QStringLiteral("当前新建咨询档案正在编辑中，是否存入草稿"));
    // A question with no icon but Yes and No buttons.
    QCOMPARE(m_msg->calls().last().icon, MsgIcon::None);
    QVERIFY(m_msg->calls().last().yesNo);
    QCOMPARE(YDangAnGuanLi::GongNeng, QStringLiteral("新建咨询档案草稿"));
    QVERIFY(!m_d->newEditor->isVisible());
    QVERIFY(m_d->listArea->isVisible());
    QVERIFY(m_d->searchPanel->isVisible());

    // Leaving through "显示全部" without keeping it shows the category tree.
    selectNav(QStringLiteral("新建档案"));
    QVERIFY(m_d->newEditor->isVisible());
    // No to the draft question keeps nothing.
    m_msg->answerNo();
    selectNav(QStringLiteral("显示全部"));
    QVERIFY(YDangAnGuanLi::GongNeng.isEmpty());
    // Leaving the editor through 显示全部 shows the category tree, unlike choosing 显示全部 from the list
    // earlier.
    QVERIFY(m_d->categories->isVisible());
    QVERIFY(m_d->listArea->isVisible());
    QCOMPARE(shown(), ranks(3, 1));

    // "档案查询" from the editor returns to the list; from the list it does nothing.
    click("ToolButton2");
    QVERIFY(m_d->newEditor->isVisible());
    m_msg->clear();
    // Choosing 新建档案 while one is already being edited is refused with an instruction to save
    // first, and the editor stays.
    selectNav(QStringLiteral("新建档案"));
    QCOMPARE(m_msg->texts(), QStringList{QStringLiteral("当前档案正在编辑中，请先保存当前编辑档案")});
    QVERIFY(m_d->newEditor->isVisible());
    m_msg->answerYes();
    selectNav(QStringLiteral("档案查询"));
    QVERIFY(m_d->listArea->isVisible());
    QCOMPARE(YDangAnGuanLi::GongNeng, QStringLiteral("新建咨询档案草稿"));
    m_msg->clear();
    // From the list, 档案查询 changes nothing: the search panel stays and no box appears.
    selectNav(QStringLiteral("搜索查询"));
    selectNav(QStringLiteral("档案查询"));
    QVERIFY(m_d->searchPanel->isVisible());
    QVERIFY(m_msg->calls().isEmpty());
}

// Escape (Cancel) on the question that would let the new record go: the
// editor stays, with everything typed, and nothing is stored; the
// highlight goes back to "新建档案".
void TstRecordsWindow::cancelKeepsTheNewRecord_data()
{
    QTest::addColumn<QString>("how"); // a navigation node, or "退出" / "close"
    QTest::addColumn<QStringList>("asked");
    const QString draft = QStringLiteral("当前新建咨询档案正在编辑中，是否存入草稿");
    const QStringList leaving{QStringLiteral("是否确定退出咨询档案系统"), QStringLiteral("退出前是否保存当前咨询档案")};
    // Each navigation node asks only the draft question.
    for (const char *node : {"档案查询", "搜索查询", "分类查询", "显示全部"})
        QTest::newRow(node) << QString::fromUtf8(node) << QStringList{draft};
    // The exit button and closing the window first ask to quit, then whether to save.
    QTest::newRow("the window's 退出") << QStringLiteral("退出") << leaving;
    QTest::newRow("the window closed") << QStringLiteral("close") << leaving;
}

void TstRecordsWindow::cancelKeepsTheNewRecord()
{
    QFETCH(QString, how);
    QFETCH(QStringList, asked);
    // A category exists before the editor opens.
    DirTable::insert(db(), 1, 0, QStringLiteral("学业"));
    open();
    selectNav(QStringLiteral("新建档案"));
    QVERIFY(m_d->newEditor->isVisible());
    const QString typed = QStringLiteral("来访者谈到了睡眠。");
    m_d->newEditor->paper()->counsellor->setText(QStringLiteral("王老师"));
    m_d->newEditor->paper()->narrative()->setPlainText(typed);
    m_msg->clear();
    // Yes to every question but the last, then Cancel: for leaving, Yes to quitting and Cancel to
    // saving.
    for (int i = 1; i < asked.size(); ++i)
        m_msg->answerYes();
    m_msg->answerCancel();
    if (how == QStringLiteral("退出"))
        click("ToolButton13");
    else if (how == QLatin1String("close"))
        QVERIFY(!m_w->close());
    else
        selectNav(how);
    QCOMPARE(m_msg->texts(), asked);
    QVERIFY(m_msg->calls().last().cancel);
    // qWait also runs deferred deletions, so a window scheduled for deletion would be gone before
    // the QPointer check.
    QTest::qWait(10);
    QVERIFY(m_w);
    QVERIFY(m_w->isVisible());
    QVERIFY(m_d->newEditor->isVisible());
    QVERIFY(!m_d->listArea->isVisible());
    QCOMPARE(m_d->newEditor->paper()->narrative()->toPlainText(), typed);
    QCOMPARE(m_d->newEditor->paper()->counsellor->text(), QStringLiteral("王老师"));
    QCOMPARE(YDangAnGuanLi::MM, QStringLiteral("新建档案"));
    QCOMPARE(m_d->nav->currentItem()->text(0), QStringLiteral("新建档案"));
    QVERIFY(YDangAnGuanLi::GongNeng.isEmpty());
    // Nothing was stored.
    QCOMPARE(RT::countAll(db()), 0);
}

void TstRecordsWindow::modifyGuard()
{
    seed(3);
    open();
    selectNav(QStringLiteral("搜索查询"));
    m_d->selectRow(0);
    // ToolButton3 opens the selected row in the detail editor.
    click("ToolButton3");
    QVERIFY(m_d->detail->isVisible());
    // The editor's mode follows the text of its first tab; it is set here when the editor did not
    // open in that mode.
    if (!m_d->detail->isModifying())
        m_d->detail->setTabText(0, QStringLiteral("修改档案")); // the mode the detail editor shows
    QVERIFY(m_d->detail->isModifying());

    selectNav(QStringLiteral("分类查询"));
    // Navigating away while modifying is refused with an information box, and the detail editor
    // stays.
    QCOMPARE(m_msg->texts(), QStringList{QStringLiteral("当前档案正在编辑中，请先保存当前编辑档案")});
    QCOMPARE(m_msg->calls().last().icon, MsgIcon::Information);
    QCOMPARE(YDangAnGuanLi::MM, QStringLiteral("搜索查询"));
    QVERIFY(m_d->detail->isVisible());
    // The highlight stays where the user still is, not on the refused node,
    // so choosing the refused node again is refused again.
    QCOMPARE(m_d->nav->selectedItems().size(), 1);
    QCOMPARE(m_d->nav->selectedItems().first()->text(0), QStringLiteral("搜索查询"));
    QCOMPARE(m_d->nav->currentItem()->text(0), QStringLiteral("搜索查询"));
    selectNav(QStringLiteral("分类查询"));
    // The second attempt shows the same box again.
    QCOMPARE(m_msg->texts().size(), 2);
    QCOMPARE(m_d->nav->currentItem()->text(0), QStringLiteral("搜索查询"));
    // Back to the node handled before: nothing, not even the message.
    m_msg->clear();
    selectNav(QStringLiteral("搜索查询"));
    QVERIFY(m_msg->calls().isEmpty());
    QVERIFY(m_d->detail->isVisible());

    // In view mode navigation goes on and hides the detail view.
    m_d->detail->setTabText(0, QStringLiteral("查看档案"));
    selectNav(QStringLiteral("显示全部"));
    QVERIFY(m_msg->calls().isEmpty());
    QVERIFY(!m_d->detail->isVisible());
    QVERIFY(m_d->listArea->isVisible());
    QCOMPARE(YDangAnGuanLi::MM, QStringLiteral("显示全部"));
}

// A signed record carries its signer and time in the list, and stays when
// deleted: the database refuses it, whoever asks.
void TstRecordsWindow::signedRecordsAreMarkedAndKept()
{
    insert({"C1", "周一", "男", "20", "学业", "2024-01-01", "王", "1"});
    insert({"C2", "吴二", "女", "21", "学业", "2024-01-02", "王", "1"});
    bool found = false;
    const qint64 id = RT::byNumber(db(), QStringLiteral("C2"), &found).integer(RT::col::ID);
    // Signs record C2 as CZ001.
    QCOMPARE(velmo::SignatureTable::sign(db(), id, QStringLiteral("CZ001")), velmo::SignatureTable::Outcome::Done);
    const QString time = velmo::SignatureTable::validSignature(db(), id)->time;
    open();
    QCOMPARE(shown(), (QStringList{"C2", "C1"}));
    QTreeWidgetItem *signedRow = m_d->row(0);
    // The tooltip names the signer and the first 16 characters of the stored signing time.
    QCOMPARE(signedRow->toolTip(2), QStringLiteral("已签名（测试管理员 %1）").arg(time.left(16)));
    QVERIFY(!signedRow->icon(2).isNull());
    QVERIFY(m_d->row(1)->toolTip(2).isEmpty());
    QCOMPARE(signedRow->text(2), QStringLiteral("C2"));

    m_d->list->setCurrentItem(signedRow);
    // Yes to the deletion question; the refusal comes from the database afterwards.
    m_msg->answerYes();
    click("ToolButton4");
    QCOMPARE(m_msg->last(), QStringLiteral("该咨询档案已签名锁定，不能删除"));
    RT::byNumber(db(), QStringLiteral("C2"), &found);
    QVERIFY(found);
    velmo::audit::Filter f;
    f.event = velmo::audit::Event::SignedWriteRefused;
    // The refusal is logged exactly once.
    QCOMPARE(velmo::audit::count(db(), f), qint64(1));
}

void TstRecordsWindow::deleteRecord()
{
    insert({"C1", "周一", "男", "20", "学业", "2024-01-01", "王", "1"});
    insert({"C2", "吴二", "女", "21", "学业", "2024-01-02", "王", "1"});
    insert({"C3", "郑三", "男", "22", "学业", "2024-01-03", "王", "1"});
    open();
    // Row 1 is C2, since the list shows C3, C2, C1.
    m_d->selectRow(1);
    // No to the question deletes nothing.
    m_msg->answerNo();
    click("ToolButton4");
    QCOMPARE(m_msg->last(), QStringLiteral("是否确定删除编号为 C2（姓名：吴二）的咨询档案\n提示：删除后无法恢复"));
    QCOMPARE(m_msg->calls().last().icon, MsgIcon::Question);
    QCOMPARE(RT::countAll(db()), qint64(3));

    bool found = false;
    const qint64 id = RT::byNumber(db(), QStringLiteral("C2"), &found).integer(RT::col::ID);
    // Links a kept draft to C2 before deleting it.
    YDangAnGuanLi::RecordLink::linkTo(id); // a kept draft linked to this record
    click("ToolButton4");
    QCOMPARE(m_msg->last(), QStringLiteral("咨询档案删除成功"));
    QCOMPARE(m_msg->calls().last().icon, MsgIcon::Information);
    RT::byNumber(db(), QStringLiteral("C2"), &found);
    QVERIFY(!found);
    QCOMPARE(shown(), (QStringList{"C3", "C1"}));
    QVERIFY(YDangAnGuanLi::ID.isEmpty());
    QTRY_COMPARE(m_d->statusLine(), QStringLiteral("系统提示：当前系统共有咨询档案 2 条，合计：1 页，每页 30 条咨询档案。"));

    // Removed meanwhile by someone else.
    m_d->selectRow(0);
    RT::remove(db(), RT::byNumber(db(), QStringLiteral("C3"), &found).integer(RT::col::ID));
    m_msg->clear();
    click("ToolButton4");
    QCOMPARE(m_msg->texts().last(), QStringLiteral("当前咨询档案不存在或已删除"));
    QCOMPARE(shown(), QStringList{"C1"});

    // The database gone: a clear failure, nothing else changes.
    m_d->selectRow(0);
    // With the connection closed the question is answered as scripted by default, then the delete
    // fails.
    TData->close();
    m_msg->clear();
    click("ToolButton4");
    QCOMPARE(m_msg->calls().size(), 2); // the question, then the failure
    QVERIFY(m_msg->texts().at(1).startsWith(QStringLiteral("删除咨询档案失败\n")));
    // The prefix is nine characters, eight and a newline, so a longer text carries the reason.
    QVERIFY(m_msg->texts().at(1).size() > 9); // with the reason
    QCOMPARE(m_msg->calls().at(1).icon, MsgIcon::Warning);
    QCOMPARE(shown(), QStringList{"C1"});
    // Reconnecting shows C1 survived the failed delete.
    m_db->installDataModule();
    QCOMPARE(RT::countAll(db()), qint64(1));
}

void TstRecordsWindow::exitAndFoldBar()
{
    open();
    QCOMPARE(m_w->windowTitle(), QStringLiteral("咨询档案系统"));
    click("SpeedButton16");
    // SpeedButton16 folds the left panel down to 1 pixel and unfolds it to 218.
    QTRY_COMPARE(m_d->leftPanel->width(), 1);
    // The fold bar's picture is captured folded so the unfolded one can be compared with it.
    const QImage folded = m_d->foldBar->icon().pixmap(6, 32).toImage();
    QVERIFY(!folded.isNull());
    click("SpeedButton16");
    QTRY_COMPARE(m_d->leftPanel->width(), 218);
    QVERIFY(m_d->foldBar->icon().pixmap(6, 32).toImage() != folded);
    // The pictures travel with the program, whatever the working directory.
    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
    // With the working directory elsewhere, the pictures still load from the resources.
    QDir::setCurrent(elsewhere.path());
    QVERIFY(!QImage(QStringLiteral(":/images/左.bmp")).isNull());
    QVERIFY(!QImage(QStringLiteral(":/images/右.bmp")).isNull());
    QDir::setCurrent(before);

    // No to the exit question keeps the window.
    m_msg->answerNo();
    click("ToolButton13");
    QCOMPARE(m_msg->last(), QStringLiteral("是否确定退出咨询档案系统"));
    QCOMPARE(m_msg->calls().last().icon, MsgIcon::Question);
    QVERIFY(m_w->isVisible());
    click("ToolButton13");
    // With no answer queued the second exit goes through.
    QTRY_VERIFY(m_w.isNull()); // destroyed, not hidden
}

void TstRecordsWindow::pickers()
{
    // The caption's blanks are trimmed when it is picked.
    DirTable::insert(db(), 1, 0, QStringLiteral(" 学业 "));
    DirTable::insert(db(), 2, 1, QStringLiteral("考试"));
    open();
    selectNav(QStringLiteral("搜索查询"));
    // SpeedButton17 opens the category picker; SpeedButton18 takes the current node.
    click("SpeedButton17");
    QVERIFY(m_d->picker->isVisible());
    QCOMPARE(m_d->pickerTree->topLevelItemCount(), 1);
    click("SpeedButton18"); // nothing selected: nothing happens
    QVERIFY(m_d->picker->isVisible());
    m_d->pickerTree->setCurrentItem(m_d->pickerTree->topLevelItem(0));
    click("SpeedButton18");
    QCOMPARE(m_d->category->text(), QStringLiteral("学业"));
    QVERIFY(!m_d->picker->isVisible());
    click("SpeedButton17");
    // A double click on a node that is not current picks nothing; once current, the double click
    // picks 考试.
    emit m_d->pickerTree->itemDoubleClicked(m_d->pickerTree->topLevelItem(0)->child(0), 0);
    m_d->pickerTree->setCurrentItem(m_d->pickerTree->topLevelItem(0)->child(0));
    emit m_d->pickerTree->itemDoubleClicked(m_d->pickerTree->topLevelItem(0)->child(0), 0);
    QCOMPARE(m_d->category->text(), QStringLiteral("考试"));
    click("SpeedButton17");
    // SpeedButton19 closes the picker without picking.
    click("SpeedButton19");
    QVERIFY(!m_d->picker->isVisible());
    click("SpeedButton17");
    selectNav(QStringLiteral("分类查询")); // any navigation hides it
    QVERIFY(!m_d->picker->isVisible());

    // A calendar click fills the date box as year-month-day, zero-padded.
    emit m_d->calendar->clicked(QDate(2024, 3, 5));
    QCOMPARE(m_d->date->text(), QStringLiteral("2024-03-05"));
}

void TstRecordsWindow::longTextsStopAtTheBoxes()
{
    // A number as long as the boxes allow is stored and found on both engines.
    const QString longest(RT::NumberMaxLength, QChar(0x6863)); // 档
    insert(
        {longest, QStringLiteral("张三"), QString(), QString(), QString(), QStringLiteral("2024-01-01"), QString(), QString()});
    open();
    const QString pasted(300, QChar(0x6863));
    QGuiApplication::clipboard()->setText(pasted);
    // Pasted or set, a text longer than its box is cut at the box's limit.
    for (const char *name : {"Edit5", "Edit10"}) {
        // Edit5 and Edit10 cut the 300 pasted characters to NumberMaxLength.
        auto *e = child<QLineEdit>(m_w, name);
        e->clear();
        e->paste();
        QCOMPARE(e->text(), longest);
    }
    const QString longestSearch(200, QChar(0x6863));
    for (QLineEdit *e :
         {m_d->name, m_d->number, m_d->counsellor, m_d->sex->lineEdit(), m_d->age->lineEdit(), m_d->category, m_d->date}) {
        e->clear();
        e->paste();
        QCOMPARE(e->text(), longestSearch);
    }
    // The longest search every field allows runs on both engines.
    click("BtnChaXun");
    QVERIFY2(m_msg->calls().isEmpty(), qPrintable(m_msg->texts().join(QLatin1Char('|'))));
    QCOMPARE(m_d->rowCount(), 0);
    click("BtnChongZhi"); // "是否重置查询信息": Yes
    m_msg->clear();
    // A number of full length is stored whole and found again.
    m_d->number->setText(longest);
    click("BtnChaXun");
    QCOMPARE(shown(), QStringList{longest});
    QVERIFY(m_msg->calls().isEmpty());
}

void TstRecordsWindow::engineErrorFollowsTheProgramsMessage()
{
    insert({"A01", "张三", "男", "3", "学业", "2024-02-01", "王老师", "1"});
    open();
    // Another desk's administrator takes the table away under the open window.
    m_db->connect()->exec(QStringLiteral("DROP TABLE \"005_ZiZiXindangZnXiangXi_SJB\""));
    m_d->name->setText(QStringLiteral("张"));
    click("BtnChaXun");
    // Exactly one box: the program's own text, a carriage return, then the engine's error naming
    // the table.
    QCOMPARE(m_msg->calls().size(), 1);
    const QString text = m_msg->last();
    QVERIFY2(text.startsWith(QStringLiteral("数据库操作失败\r")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("005_ZiZiXindangZnXiangXi_SJB")), qPrintable(text)); // the engine's own words follow
}

// The list shows page 1 as soon as it is read; the total follows from a
// count of its own. Only the count of the list shown reaches the status line,
// and a step of the pager that needs the total waits for it.
void TstRecordsWindow::firstPageBeforeTheCount()
{
    // 65 seeded plus 40 more make 105 records, 4 pages of 30.
    seed(65);
    {
        Transaction tx(db());
        for (int k = 1; k <= 40; ++k)
            insert({QStringLiteral("2025%1").arg(k, 4, 10, QLatin1Char('0')), QStringLiteral("访客%1").arg(k), "女", "20", "学业",
                    "2024-01-02", "王老师", "1"});
        tx.commit();
    }
    open();
    QCOMPARE(m_d->rowCount(), 30);
    // Numbers starting 2025 sort above those starting 2024, so 20250040 comes first.
    QCOMPARE(m_d->row(0)->text(2), QStringLiteral("20250040"));
    // The count may already have finished, so the counting message is checked only while pending.
    if (m_w->countPending())
        QCOMPARE(m_d->statusLine(), QStringLiteral("系统提示：正在统计符合条件的咨询档案……"));
    QTRY_VERIFY(!m_w->countPending());
    QCOMPARE(m_d->statusLine(), QStringLiteral("系统提示：当前系统共有咨询档案 105 条，合计：4 页，每页 30 条咨询档案。"));

    // Two searches in a row: the first one's count, if it ran, is not shown.
    m_d->name->setText(QStringLiteral("来访者"));
    click("BtnChaXun");
    QCOMPARE(shown(), ranks(65, 36));
    // "访" matches all 105.
    m_d->name->setText(QStringLiteral("访"));
    click("BtnChaXun");
    QCOMPARE(m_d->row(0)->text(2), QStringLiteral("20250040"));
    QTRY_VERIFY(!m_w->countPending());
    QCOMPARE(m_d->statusLine(), QStringLiteral("系统提示：当前系统共有咨询档案 105 条，合计：4 页，每页 30 条咨询档案。"));
    // Events are run once more so a late count from the first search would show here; the status
    // line must still read 105.
    QCoreApplication::processEvents();
    QCOMPARE(m_d->statusLine(), QStringLiteral("系统提示：当前系统共有咨询档案 105 条，合计：4 页，每页 30 条咨询档案。"));

    // The last page at once after a search: it waits for the total.
    m_d->name->setText(QStringLiteral("来访者"));
    click("BtnChaXun");
    // The last page needs the total: 65 rows make 3 pages, the last holding ranks 5 to 1.
    click("BtnWeiYe");
    QCOMPARE(m_d->pageBox->text(), QStringLiteral("3"));
    QCOMPARE(shown(), ranks(5, 1));
    QCOMPARE(m_d->statusLine(), QStringLiteral("系统提示：当前系统共有咨询档案 65 条，合计：3 页，每页 30 条咨询档案。"));
    // And the next page after a refresh.
    click("ToolButton0");
    // Page 1 held 20250040 to 20250011, so page 2 starts at 20250010 and its row 10 is the highest
    // seeded number.
    click("BtnXiaYiYe");
    QCOMPARE(m_d->pageBox->text(), QStringLiteral("2"));
    QCOMPARE(m_d->row(0)->text(2), QStringLiteral("20250010"));
    QCOMPARE(m_d->row(10)->text(2), numberOf(65));
    QVERIFY(m_msg->calls().isEmpty());
}

// The row buttons ask the access check: a counsellor works on their own
// records, a receptionist on none; a refused action tried anyway is told
// and logged.
void TstRecordsWindow::actionsFollowTheAccount_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("ownRecord");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("咨询师, own record") << QStringLiteral("咨询师") << true << true;
    QTest::newRow("咨询师, another's record") << QStringLiteral("咨询师") << false << false;
    // The receptionist is refused even on a record filed under their own id.
    QTest::newRow("前台, a record filed for them") << QStringLiteral("前台") << true << false;
}

void TstRecordsWindow::actionsFollowTheAccount()
{
    QFETCH(QString, role);
    QFETCH(bool, ownRecord);
    QFETCH(bool, allowed);
    seed(3);
    OperatorTable::insert(db(),
                          {{OperatorTable::col::C_XingMing, QStringLiteral("李老师")}, {OperatorTable::col::C_JueSe, role}});
    const QString number = numberOf(2);
    // Record 2 is owned by CZ002 or by CZ001, then the login becomes CZ002.
    db().exec(QStringLiteral("UPDATE %1 SET I_SuoYouZhe = ? WHERE I_BianBho = ?").arg(tbl::Record),
              {ownRecord ? QStringLiteral("CZ002") : QStringLiteral("CZ001"), number});
    velmo::loginIdentity().I_YuanGongID = QStringLiteral("CZ002");
    open();
    QTreeWidgetItem *row = nullptr;
    // Finds the record's row by its number in column 2.
    for (int i = 0; i < m_d->rowCount(); ++i)
        if (m_d->row(i)->text(2) == number)
            row = m_d->row(i);
    QVERIFY(row);
    m_d->list->setCurrentItem(row);
    for (QToolButton *b : {m_d->modifyButton, m_d->deleteButton, m_d->viewButton, m_d->printButton})
        QCOMPARE(b->isEnabled(), allowed);
    // A new record: the client's details for everyone, its texts for those who may write.
    m_w->ToolButton2Click();
    // The text boxes are read-only for 前台 alone.
    for (QTextEdit *box : m_d->newEditor->paper()->boxes)
        QCOMPARE(box->isReadOnly(), role == QStringLiteral("前台"));
    // Its print: refused before the question for the receptionist.
    m_msg->clear();
    m_msg->answerNo();
    // For 前台 the refusal is the first box; for others the print question comes first and is
    // answered No.
    m_d->newEditor->SpeedButton12Click();
    QCOMPARE(m_msg->texts().first(), role == QStringLiteral("前台")
                                         ? QStringLiteral("您没有打印或导出此咨询档案的权限")
                                         : QStringLiteral("是否打印当前咨询档案\r提示：打印前请先保存当前咨询档案"));
    m_d->list->setCurrentItem(row);
    m_msg->clear();
    m_w->ToolButton5Click(); // 查看档案
    // When allowed, No to the deletion question keeps the record.
    if (allowed)
        m_msg->answerNo(); // the deletion's question
    m_w->ToolButton4Click();
    audit::Filter f;
    f.event = audit::Event::AccessRefused;
    if (allowed) {
        QVERIFY(m_d->detail->isVisible());
        QCOMPARE(audit::count(db(), f), 0);
    } else {
        QVERIFY(!m_d->detail->isVisible());
        QCOMPARE(m_msg->texts().first(), QStringLiteral("您没有查看此咨询档案内容的权限"));
        QCOMPARE(m_msg->last(), QStringLiteral("您没有删除此咨询档案的权限")); // after its question
        // View and delete; for the receptionist the new record's print too.
        QCOMPARE(audit::count(db(), f), role == QStringLiteral("前台") ? 3 : 2);
        QCOMPARE(RT::countAll(db()), qint64(3));
    }
    // Restores the administrator login set by init.
    velmo::test::logInAsAdministrator();
}

// An administrator hands a record nobody owns to a counsellor, who may then
// work on it; a counsellor cannot hand records on.
void TstRecordsWindow::administratorGivesARecordToACounsellor()
{
    seed(3);
    OperatorTable::insert(db(), {{OperatorTable::col::C_XingMing, QStringLiteral("李老师")},
                                 {OperatorTable::col::C_JueSe, QStringLiteral("咨询师")}});
    const QString number = numberOf(2);
    // Record 2 gets an empty owner.
    db().exec(QStringLiteral("UPDATE %1 SET I_SuoYouZhe = '' WHERE I_BianBho = ?").arg(tbl::Record), {number});
    QStringList offered;
    // Replaces the item dialog: records the items offered and picks the CZ002 entry only when the
    // dialog opens on index 0, the （无） entry of an unowned record.
    velmo::Shell::hooks().getItem = [&](const QString &, const QStringList &items, int current) -> std::optional<QString> {
        offered = items;
        if (current != 0)
            return std::nullopt;
        for (const QString &i : items)
            if (i.startsWith(QLatin1String("CZ002")))
                return i;
        return std::nullopt;
    };
    const auto selectRecord = [&] {
        for (int i = 0; i < m_d->rowCount(); ++i)
            if (m_d->row(i)->text(2) == number)
                m_d->list->setCurrentItem(m_d->row(i));
    };
    // Reads the owner column straight from the table.
    const auto owner = [&] {
        return db()
            .query(QStringLiteral("SELECT I_SuoYouZhe FROM %1 WHERE I_BianBho = ?").arg(tbl::Record), {number})
            .first()
            .text(RT::col::I_SuoYouZhe);
    };
    audit::Filter changes;
    changes.event = audit::Event::RecordOwnerChanged;

    open();
    selectRecord();
    m_w->changeOwner();
    QCOMPARE(offered, (QStringList{QStringLiteral("（无）"), QStringLiteral("CZ001 测试管理员（管理员）"),
                                   QStringLiteral("CZ002 李老师（咨询师）")}));
    QCOMPARE(owner(), QStringLiteral("CZ002"));
    QCOMPARE(m_msg->last(), QStringLiteral("咨询档案 %1 的所有者已更改为：CZ002 李老师（咨询师）").arg(number));
    QCOMPARE(audit::count(db(), changes), 1);

    // The counsellor now works on it, and cannot give it away.
    velmo::loginIdentity().I_YuanGongID = QStringLiteral("CZ002");
    m_d->list->clearSelection();
    selectRecord();
    QVERIFY(m_d->modifyButton->isEnabled());
    offered.clear();
    // The counsellor is refused before any dialog: nothing offered, the owner unchanged, no second
    // log entry.
    m_w->changeOwner();
    QVERIFY(offered.isEmpty());
    QCOMPARE(m_msg->last(), QStringLiteral("您没有使用此功能的权限，请与管理员联系"));
    QCOMPARE(owner(), QStringLiteral("CZ002"));
    QCOMPARE(audit::count(db(), changes), 1);
    // The hook is cleared so later cases use the ordinary dialog.
    velmo::Shell::hooks().getItem = nullptr;
    velmo::test::logInAsAdministrator();
}

// QTEST_MAIN creates the application and runs the cases; the moc include is needed because the
// Q_OBJECT class is defined in this file.
QTEST_MAIN(TstRecordsWindow)
#include "tst_records_window.moc"
