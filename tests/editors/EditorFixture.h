/*
 * Gives each editor test a TestHost that keeps editor pages in one vertical layout and shows at
 * most one of them at a time. It also records how often the list was requested, and how often with
 * a refresh. Fixture::start() fixes the clock, clears YDangAnGuanLi statics, installs the data
 * module and logs in. Only then does it build both editors into the host window and show that
 * window. The remaining helpers find controls by object name, seed categories, and fill or store
 * records directly through the table classes. Two of them make writes to the records table fail
 * and then succeed again by adding and dropping triggers.
 */
#pragma once
// What the editor tests share: a small host standing in for the records
// window (it shows one editor page or the list and counts refreshes), both
// editors on a fresh database, and helpers to fill, read and break things.
#include "common/TestSupport.h"
#include "records/RecordsHost.h"
#include "records/RecordsUnit.h"
#include "records/editor/NewRecordEditor.h"
#include "records/editor/RecordDetailEditor.h"
#include "records/editor/RecordTools.h"
#include "shared/DataModule.h"
#include "shared/Schema.h"
#include "shared/TextFormat.h"
#include "shared/tables/DirTable.h"
#include "shared/tables/RecordTable.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

namespace edtest
{

// The records table's column names.
namespace col = velmo::RecordTable::col;

// The records window's side of the contract, as a test seam.
class TestHost : public RecordsHost
{
  public:
    // The QVBoxLayout built on win here becomes win's own layout, which add() reaches through
    // win.layout().
    TestHost()
    {
        win.resize(1100, 800);
        new QVBoxLayout(&win);
    }
    // Adding a page to win's layout reparents it to win; it starts hidden, so nothing shows until
    // showEditor picks it.
    void add(QWidget *page)
    {
        pages << page;
        win.layout()->addWidget(page);
        page->hide();
    }
    // lists counts every call, while refreshes counts only calls with refresh true, so a test can
    // tell a plain return to the list from one that reloads it.
    void showList(bool refresh) override
    {
        for (QWidget *p : pages)
            p->hide();
        shown = nullptr;
        ++lists;
        if (refresh)
            ++refreshes;
    }
    // Only the given page ends up visible among the added ones; a page never passed to add()
    // leaves every added page hidden yet still becomes shown.
    void showEditor(QWidget *page) override
    {
        for (QWidget *p : pages)
            p->setVisible(p == page);
        shown = page;
    }
    QWidget *window() override { return &win; }

    QWidget win;
    QList<QWidget *> pages;
    // The page last passed to showEditor, or null before any call and after showList.
    QWidget *shown = nullptr;
    int lists = 0;
    int refreshes = 0;
};

// Builds n numbered lines joined by '\n' with no trailing newline, e.g. lines(3) gives 第1行, 第2行
// and 第3行 on three lines. stem must contain %1, and an n of 0 or less gives an empty string.
inline QString lines(int n, const QString &stem = QStringLiteral("第%1行"))
{
    QStringList l;
    for (int i = 1; i <= n; ++i)
        l << stem.arg(i);
    return l.join(QLatin1Char('\n'));
}

// Members are destroyed in reverse order, so host goes before answers and db, taking with it the
// editors that live inside host->win; ~Fixture's body runs before any of them.
struct Fixture {
    velmo::test::TestDb db;
    std::unique_ptr<velmo::test::ScriptedResponder> answers;
    std::unique_ptr<TestHost> host;
    // ed and detail belong to host->win rather than to the fixture, and they stay null until
    // start().
    TNewRecordEditor *ed = nullptr;
    TRecordDetailEditor *detail = nullptr;

    // Call after VELMO_REQUIRE_DB(db).
    void start()
    {
        // The clock is fixed before the editors are built, so whatever they read from
        // velmo::Clock, during construction or later, is 2017-08-18 10:30:05.
        velmo::Clock::setFixed(QDateTime(QDate(2017, 8, 18), QTime(10, 30, 5)));
        YDangAnGuanLi::RecordLink::clear();
        YDangAnGuanLi::GongNeng.clear();
        YDangAnGuanLi::C_BuMenID.clear();
        YDangAnGuanLi::C_BuMenID1.clear();
        YDangAnGuanLi::mystamp.clear();
        db.installDataModule();
        velmo::test::logInAsAdministrator();
        // Each start() replaces answers and host, so a second call destroys the first host and the
        // editors inside it.
        answers = std::make_unique<velmo::test::ScriptedResponder>();
        host = std::make_unique<TestHost>();
        ed = new TNewRecordEditor(host.get(), &host->win);
        detail = new TRecordDetailEditor(host.get(), &host->win);
        host->add(ed);
        host->add(detail);
        host->win.show();
    }
    // Resets the fixed clock with a null QDateTime, whether or not start() ran, before any member
    // is destroyed.
    ~Fixture() { velmo::Clock::setFixed(QDateTime()); }

    enum class Filled { No, Yes };
    // The new-record editor on a fresh record, as the toolbar's "新建档案"
    // opens it; Filled::Yes then fills in what validation asks for (fillNew).
    void newRecord(Filled filled = Filled::No)
    {
        ed->startNew();
        if (filled == Filled::Yes)
            fillNew();
    }
    // start(), then newRecord(filled).
    void startOnNewRecord(Filled filled = Filled::No)
    {
        start();
        newRecord(filled);
    }

    velmo::Connection &c() { return velmo::db(); }

    // Finds any descendant of root by object name and type. A missing or differently typed control
    // stops the whole run through qFatal rather than failing just one test.
    template <class T> T *get(QWidget *root, const char *name)
    {
        T *w = root->findChild<T *>(QString::fromLatin1(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    template <class T> T *n(const char *name) { return get<T>(ed, name); }
    template <class T> T *d(const char *name) { return get<T>(detail, name); }
    // root() picks ed whenever ed holds a widget of that name and detail otherwise, and box() then
    // searches that editor. A name found in neither gives a null pointer instead of qFatal.
    QTextEdit *box(const char *name) { return root(name)->findChild<QTextEdit *>(QString::fromLatin1(name)); }
    QWidget *root(const char *name)
    {
        return ed->findChild<QWidget *>(QString::fromLatin1(name)) ? static_cast<QWidget *>(ed) : detail;
    }
    void click(QWidget *root, const char *name) { get<QAbstractButton>(root, name)->click(); }

    // Categories: "个体咨询"(1) with "学业"(2) under it, "家庭"(3); a second
    // "学业"(4) under "家庭"; a row whose parent has a larger id (5 under 6).
    void seedCategories()
    {
        velmo::DirTable::insert(c(), 1, 0, QStringLiteral("个体咨询"));
        velmo::DirTable::insert(c(), 2, 1, QStringLiteral("学业"));
        velmo::DirTable::insert(c(), 3, 0, QStringLiteral("家庭"));
        velmo::DirTable::insert(c(), 4, 3, QStringLiteral("学业"));
        velmo::DirTable::insert(c(), 5, 6, QStringLiteral("孤儿"));
        velmo::DirTable::insert(c(), 6, 0, QStringLiteral("团体"));
    }

    // nth is decremented only on caption matches, because && skips the decrement otherwise. For
    // example, nth 1 with 学业 returns the second 学业 met in the iterator's walk, or null if there is
    // only one.
    QTreeWidgetItem *node(QTreeWidget *tree, const QString &caption, int nth = 0)
    {
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0) == caption && nth-- == 0)
                return *it;
        return nullptr;
    }

    // Picks a category through the new-record editor's picker.
    void pickCategory(const QString &caption, int nth = 0)
    {
        click(ed, "SpeedButton2");
        auto *tree = n<QTreeWidget>("TreeView3");
        // A caption with no match sets the current item to null before SpeedButton6 is clicked;
        // nth chooses among repeated captions as node() does.
        tree->setCurrentItem(node(tree, caption, nth));
        click(ed, "SpeedButton6");
    }

    // A complete new record: everything validation asks for.
    void fillNew(const QString &counsellor = QStringLiteral("李老师"))
    {
        // Categories are seeded only into an empty table, so a test that inserted its own keeps
        // them; picking 家庭 then needs that caption to exist among them.
        if (velmo::DirTable::allById(c()).isEmpty())
            seedCategories();
        pickCategory(QStringLiteral("家庭"));
        n<QLineEdit>("Edit8")->setText(counsellor);
        n<QComboBox>("ComboBox3")->setEditText(QStringLiteral("张三"));
        n<QTextEdit>("RichEdit2")->setPlainText(QStringLiteral("第一页的记录"));
    }

    // A stored record made directly in the table.
    qint64 store(const QString &number, const QString &date = QStringLiteral("2017-08-18"), const velmo::Fields &more = {})
    {
        // more is inserted after these defaults, so its keys are written last.
        velmo::Fields f{{col::I_BianBho, number},
                        {col::D_RiQi, date},
                        {col::C_MingCheng, QStringLiteral("咨询记录：000009")},
                        {col::C_LieBie, QStringLiteral("家庭")},
                        {col::I_LeibieID, QStringLiteral("3")},
                        {col::C_ZiXunShi, QStringLiteral("王老师")},
                        {col::C_XingMing, QStringLiteral("李四")},
                        {col::C_XingBie, QStringLiteral("女")},
                        {col::I_NianLing, QStringLiteral("31")},
                        {col::C_XueLi, QStringLiteral("本科")},
                        {col::C_ZhiYe, QStringLiteral("教师")},
                        {col::C_DianHua, QStringLiteral("13800000000")},
                        {col::C_JianYaoXuShu, QStringLiteral("简要叙述")},
                        {col::C_ZiXunJiLu1, QStringLiteral("第一页")},
                        {col::C_FuLu1, QStringLiteral("附录")}};
        for (auto it = more.constBegin(); it != more.constEnd(); ++it)
            f.insert(it.key(), it.value());
        return velmo::RecordTable::insert(c(), f);
    }

    velmo::Row row(qint64 id)
    {
        bool found = false;
        // A missing id ends the run through qFatal, so callers can use the returned row without
        // checking it.
        const velmo::Row r = velmo::RecordTable::byId(c(), id, &found);
        if (!found)
            qFatal("row %lld is gone", id);
        return r;
    }
    velmo::Row rowByNumber(const QString &number, bool *found = nullptr)
    {
        // found may be null when the caller does not need to know whether the number exists.
        return velmo::RecordTable::byNumber(c(), number, found);
    }
    qint64 count() { return velmo::RecordTable::countAll(c()); }

    // Every write to the records table fails from here on, inside its
    // transaction, as a refusing database would.
    void breakWrites()
    {
        // Both branches use BEFORE triggers, so the failing row makes its statement fail inside
        // its transaction. PostgreSQL needs a plpgsql function plus one trigger covering INSERT
        // and UPDATE. The other branch uses RAISE(ABORT, ...) with one trigger per operation,
        // named refuse_INSERT and refuse_UPDATE by the loop.
        if (c().engine() == velmo::Engine::PostgreSQL) {
            c().exec(QStringLiteral("CREATE FUNCTION velmo_refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION "
                                    "'refused by test'; END $$ LANGUAGE plpgsql"));
            c().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT OR UPDATE ON %1 FOR EACH ROW EXECUTE "
                                    "FUNCTION velmo_refuse()")
                         .arg(velmo::tbl::Record));
        } else {
            for (const char *op : {"INSERT", "UPDATE"})
                c().exec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON %2 BEGIN SELECT RAISE(ABORT, 'refused by "
                                        "test'); END")
                             .arg(QString::fromLatin1(op), velmo::tbl::Record));
        }
    }
    void mendWrites()
    {
        // The trigger is dropped before the function it calls, because PostgreSQL refuses to drop
        // a function that a trigger still depends on. Both branches drop exactly the names
        // breakWrites created, so this must follow breakWrites on the same connection.
        if (c().engine() == velmo::Engine::PostgreSQL) {
            c().exec(QStringLiteral("DROP TRIGGER refuse ON %1").arg(velmo::tbl::Record));
            c().exec(QStringLiteral("DROP FUNCTION velmo_refuse()"));
        } else {
            c().exec(QStringLiteral("DROP TRIGGER refuse_INSERT"));
            c().exec(QStringLiteral("DROP TRIGGER refuse_UPDATE"));
        }
    }
};

} // namespace edtest
