// The category management window, driven offscreen through its controls.
#include "CategoryFixture.h"

#include "categories/YDangAnLeiBie.h"
#include "shared/tables/RecordTable.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace cattest;
using velmo::test::ScriptedResponder;
using velmo::test::TestDb;

// Each test gets a fresh TestDb with the data module installed and a ScriptedResponder that
// records message boxes. The window is built per test. YDangAnLeiBie::ID and GongNeng are static
// and outlive any window instance.
class TstCategoryWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    // Captures the texts, icons and captions of message boxes and answers them as scripted.
    std::unique_ptr<ScriptedResponder> m_msgs;
    std::unique_ptr<THDangAnLeiBie> m_win;

    // The connection the data module installed, the same one the window writes through.
    velmo::Connection &conn() { return velmo::db(); }
    template <typename T> T *get(const char *name) const
    {
        T *w = m_win->findChild<T *>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    QTreeWidget *tree() const { return get<QTreeWidget>("TreeView1"); }
    QLineEdit *caption() const { return get<QLineEdit>("edtCaption"); }
    // QTest clicks reach the button like a real mouse, so a disabled button does nothing; remove()
    // calls the handler directly for that reason.
    void click(const char *button) { QTest::mouseClick(get<QPushButton>(button), Qt::LeftButton); }
    void open()
    {
        m_win = std::make_unique<THDangAnLeiBie>();
        m_win->show();
        // The tree is filled in the background. Waiting up to 20 seconds makes outline and
        // nodeByIndex see the table's rows rather than the root alone.
        QTRY_VERIFY_WITH_TIMEOUT(!TTreeFill::isPending(tree()), 20000);
    }
    // An index with no node gives nullptr, which clears the current item.
    void select(qint64 index) { tree()->setCurrentItem(nodeByIndex(tree(), index)); }

  private slots:
    void init()
    {
        // Static state would otherwise carry an armed action from one test into the next, as
        // enterRunsTheArmedActionOfAnEarlierOpening shows.
        YDangAnLeiBie::ID.clear();
        YDangAnLeiBie::GongNeng.clear();
        m_db = std::make_unique<TestDb>();
        VELMO_REQUIRE_DB(*m_db);
        m_db->installDataModule();
        m_msgs = std::make_unique<ScriptedResponder>();
    }

    void cleanup()
    {
        // The window goes first, and running fills are awaited before the responder and database
        // are destroyed. A fill still reading must not outlive the database it reads.
        m_win.reset();
        QTRY_COMPARE_WITH_TIMEOUT(TTreeFill::running(), 0, 20000);
        m_msgs.reset();
        m_db.reset();
    }

    void layoutOfAFreshWindow()
    {
        seed(conn(), QStringLiteral("1/0/A 2/1/B"));
        m_win = std::make_unique<THDangAnLeiBie>();
        QCOMPARE(m_win->windowTitle(), QStringLiteral("档案类别管理"));
        QCOMPARE(m_win->size(), QSize(321, 549));
        // A fixed border with only the system menu: no maximise, no minimise.
        const Qt::WindowFlags flags = m_win->windowFlags();
        QVERIFY(flags & Qt::CustomizeWindowHint);
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        QVERIFY(!(flags & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint)));
        // Equal minimum and maximum sizes keep the window fixed at 321 by 549.
        QCOMPARE(m_win->minimumSize(), m_win->maximumSize());
        // Root alone until the worker's rows arrive.
        QCOMPARE(outline(tree()), QStringLiteral("0:目录"));
        // Expected caption and enabled state of each button before any selection.
        const struct {
            const char *name;
            const char *text;
            bool enabled;
        } controls[] = {{"btnAdd", "添加节点", true},
                        {"btnAddChild", "添加子节点", true},
                        {"btnDelete", "删除节点", false},
                        {"SpeedButton2", "确定", false},
                        {"SpeedButton3", "关闭", true}};
        for (const auto &c : controls) {
            QCOMPARE(get<QPushButton>(c.name)->text(), QString::fromUtf8(c.text));
            QCOMPARE(get<QPushButton>(c.name)->isEnabled(), c.enabled);
        }
        QCOMPARE(get<QLabel>("Label2")->text(), QStringLiteral("类别名称"));
        m_win->show();
        QTRY_VERIFY_WITH_TIMEOUT(!TTreeFill::isPending(tree()), 20000);
        // Two blanks per level: A under the root, B under A, all expanded.
        QCOMPARE(outline(tree()), lines("0:目录|  1:A|    2:B"));
        QVERIFY(allExpanded(tree()));
        QVERIFY(!get<QPushButton>("SpeedButton2")->isEnabled());
    }

    void selectionArmsRename()
    {
        seed(conn(), QStringLiteral("1/0/A 2/1/B"));
        open();
        select(2);
        QCOMPARE(caption()->text(), QStringLiteral("B"));
        QCOMPARE(YDangAnLeiBie::ID, QStringLiteral("2"));
        // GongNeng "3" is what a selection leaves, and with it "确定" runs the rename tested below.
        QCOMPARE(YDangAnLeiBie::GongNeng, QStringLiteral("3"));
        QVERIFY(get<QPushButton>("SpeedButton2")->isEnabled());
        QVERIFY(get<QPushButton>("btnDelete")->isEnabled());
        select(0);
        QCOMPARE(YDangAnLeiBie::ID, QStringLiteral("0"));
        QCOMPARE(caption()->text(), QStringLiteral("目录"));
    }

    void enterInEmptyCaption()
    {
        open();
        // Return in an empty caption only warns; the table stays empty.
        QTest::keyClick(caption(), Qt::Key_Return);
        QCOMPARE(m_msgs->texts(), QStringList{QStringLiteral("请输入类别名称")});
        QCOMPARE(m_msgs->calls().last().icon, velmo::MsgIcon::Warning);
        QCOMPARE(m_msgs->calls().last().caption, QStringLiteral("您好"));
        QCOMPARE(table(conn()), QString());
    }

    void add_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("expectedRows");
        // Category 3 (C) has PID 0, so its sibling gets PID 0. New ids continue from 4, and the
        // caption is stored with its blanks, untrimmed.
        QTest::newRow("sibling of a first-level category, twice") << 3 << "btnAdd"
                                                                  << "1/0/A 2/1/B 3/0/C 4/0/  new   5/0/  new  ";
        QTest::newRow("sibling of a deeper category") << 2 << "btnAdd"
                                                      << "1/0/A 2/1/B 3/0/C 4/1/  new   5/1/  new  ";
        QTest::newRow("child of the root") << 0 << "btnAddChild"
                                           << "1/0/A 2/1/B 3/0/C 4/0/  new   5/0/  new  ";
        QTest::newRow("child of a category") << 1 << "btnAddChild"
                                             << "1/0/A 2/1/B 3/0/C 4/1/  new   5/1/  new  ";
    }
    void add()
    {
        QFETCH(int, selected);
        QFETCH(QString, button);
        QFETCH(QString, expectedRows);
        seed(conn(), QStringLiteral("1/0/A 2/1/B 3/0/C"));
        open();
        select(selected);
        click(button.toLatin1().constData());
        QCOMPARE(caption()->text(), QString());
        // Offscreen the window may never become active, and then focus cannot be checked.
        QVERIFY(caption()->hasFocus() || !m_win->isActiveWindow());
        QVERIFY(get<QPushButton>("SpeedButton2")->isEnabled());
        QTest::keyClicks(caption(), QStringLiteral("  new  "));
        // The armed action stays: a second press adds another category.
        click("SpeedButton2");
        // The first press added row 4; Return adds row 5 with the same armed action.
        QTest::keyClick(caption(), Qt::Key_Return);
        QCOMPARE(table(conn()), expectedRows);
        QVERIFY(m_msgs->calls().isEmpty());
        QVERIFY(nodeByIndex(tree(), 5));
    }

    // State left by an earlier opening arms "确定"; Enter runs it although
    // the button is still disabled.
    void enterRunsTheArmedActionOfAnEarlierOpening()
    {
        open();
        // btnAddChild leaves GongNeng "2" in the static state, which the next window starts with.
        click("btnAddChild");
        m_win.reset();
        open();
        QVERIFY(!get<QPushButton>("SpeedButton2")->isEnabled());
        QCOMPARE(YDangAnLeiBie::GongNeng, QStringLiteral("2"));
        QTest::keyClicks(caption(), QStringLiteral("Kept"));
        QTest::keyClick(caption(), Qt::Key_Enter);
        // A child of the root gets PID 0 and, in the empty table, id 1.
        QCOMPARE(table(conn()), QStringLiteral("1/0/Kept"));
    }

    void rename_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("goneFirst");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("expectedRows");
        const QString ask = QStringLiteral("是否修改当前类别名称");
        const QString done = QStringLiteral("类别名称修改成功");
        const QString gone = QStringLiteral("当前类别不存在或已删除");
        // Only outer blanks are trimmed; the inner single quote is stored as typed.
        QTest::newRow("trimmed") << 2 << false << true << "  B2 ' x  " << QStringList{ask, done} << "1/0/A 2/1/B2 ' x";
        QTest::newRow("blanks only: empty caption") << 2 << false << true << "   " << QStringList{ask, done} << "1/0/A 2/1/";
        QTest::newRow("answered No") << 2 << false << false << "Z" << QStringList{ask} << "1/0/A 2/1/B";
        // The root has no row in the table, so the rename reports it as missing.
        QTest::newRow("the root") << 0 << false << true << "Z" << QStringList{ask, gone} << "1/0/A 2/1/B";
        QTest::newRow("deleted meanwhile") << 2 << true << true << "Z" << QStringList{ask, gone} << "1/0/A";
    }
    void rename()
    {
        QFETCH(int, selected);
        QFETCH(bool, goneFirst);
        QFETCH(bool, yes);
        QFETCH(QString, typed);
        QFETCH(QStringList, messages);
        QFETCH(QString, expectedRows);
        seed(conn(), QStringLiteral("1/0/A 2/1/B"));
        open();
        select(selected);
        // Row 2 is deleted after selection, as another user would delete it.
        if (goneFirst)
            velmo::DirTable::deleteById(conn(), 2);
        caption()->setText(typed);
        // The next question is answered No instead of Yes.
        if (!yes)
            m_msgs->answerNo();
        click("SpeedButton2");
        QCOMPARE(m_msgs->texts(), messages);
        QCOMPARE(table(conn()), expectedRows);
        // A rename refills the tree from the table, and the renamed
        // category stays selected: "删除节点" acts on what is shown.
        QTRY_VERIFY_WITH_TIMEOUT(!TTreeFill::isPending(tree()), 20000);
        if (messages.contains(QStringLiteral("类别名称修改成功"))) {
            // section(-1) takes the text after the last slash, for example "B2 ' x", the caption
            // the node must show.
            QCOMPARE(nodeByIndex(tree(), 2)->text(0), expectedRows.section(QLatin1Char('/'), -1));
            QTRY_COMPARE(tree()->currentItem(), nodeByIndex(tree(), 2));
            QVERIFY(tree()->currentItem()->isSelected());
            QCOMPARE(YDangAnLeiBie::ID, QStringLiteral("2"));
        }
        // Enabled only with a node selected.
        QCOMPARE(get<QPushButton>("btnDelete")->isEnabled(),
                 tree()->currentItem() != nullptr && tree()->currentItem()->isSelected());
    }

    void refillLeavesDeleteDisabled()
    {
        // A refill that cannot select anything again (the category went
        // meanwhile) leaves "删除节点" disabled, not armed for nothing.
        seed(conn(), QStringLiteral("1/0/A 2/1/B"));
        open();
        select(2);
        QVERIFY(get<QPushButton>("btnDelete")->isEnabled());
        // The refill is started directly, not through a rename, and it leaves no node selected.
        TTreeUtils(tree()).FillTree();
        QTRY_VERIFY_WITH_TIMEOUT(!TTreeFill::isPending(tree()), 20000);
        QVERIFY(!tree()->currentItem() || !tree()->currentItem()->isSelected());
        QVERIFY(!get<QPushButton>("btnDelete")->isEnabled());
    }

    void remove_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<int>("selected"); // -1: never selected
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("expectedRows");
        const QString rows = QStringLiteral("1/0/A 2/1/B 3/0/C");
        // With -1 nothing is selected, and the handler asks for a selection.
        QTest::newRow("nothing selected") << rows << -1 << true << QStringList{"请选择删除类别"} << rows;
        // A (1) still has B (2) beneath it.
        QTest::newRow("has subcategories") << rows << 1 << true << QStringList{"当前类别还有子类别存在，请先删除子类别"} << rows;
        QTest::newRow("answered No") << rows << 2 << false << QStringList{"你确认要删除\"B\"吗?"} << rows;
        // C holds the record inserted below, so the delete is refused after confirmation.
        QTest::newRow("has records") << rows << 3 << true
                                     << QStringList{"你确认要删除\"C\"吗?", "当前类别有咨询档案存在，不能进行删除操作"} << rows;
        QTest::newRow("deleted") << rows << 2 << true << QStringList{"你确认要删除\"B\"吗?"} << "1/0/A 3/0/C";
        // With an empty table only the root exists; it is confirmed first, then refused with an
        // error icon.
        QTest::newRow("root without categories")
            << "" << 0 << true << QStringList{"你确认要删除\"目录\"吗?", "禁止删除根节点！"} << "";
    }
    void remove()
    {
        QFETCH(QString, rows);
        QFETCH(int, selected);
        QFETCH(bool, yes);
        QFETCH(QStringList, messages);
        QFETCH(QString, expectedRows);
        seed(conn(), rows);
        // Every case has one record in category 3.
        velmo::RecordTable::insert(conn(), {{QStringLiteral("I_LeibieID"), QStringLiteral("3")}});
        open();
        if (selected >= 0)
            select(selected);
        if (!yes)
            m_msgs->answerNo();
        // With nothing selected the button is still disabled; the handler is what runs.
        m_win->btnDeleteClick();
        QCOMPARE(m_msgs->texts(), messages);
        QCOMPARE(table(conn()), expectedRows);
        // Node 2 must be absent when B existed and was deleted, or when there were no rows at all.
        const bool gone = !expectedRows.contains(QStringLiteral("2/1/B")) && rows.contains(QStringLiteral("2/1/B"));
        QCOMPARE(nodeByIndex(tree(), 2) == nullptr, gone || rows.isEmpty());
        if (messages.contains(QStringLiteral("禁止删除根节点！"))) {
            QCOMPARE(m_msgs->calls().last().icon, velmo::MsgIcon::Error);
            QCOMPARE(outline(tree()), QStringLiteral("0:目录"));
        }
    }

    void closeKeepsUnitState()
    {
        seed(conn(), QStringLiteral("1/0/A"));
        open();
        select(1);
        // "关闭" only hides the window; the static ID and GongNeng survive its destruction.
        click("SpeedButton3");
        QVERIFY(!m_win->isVisible());
        m_win.reset();
        QCOMPARE(YDangAnLeiBie::ID, QStringLiteral("1"));
        QCOMPARE(YDangAnLeiBie::GongNeng, QStringLiteral("3"));
    }

    // The instance made at start-up is never shown and may be destroyed
    // while its fill is still reading.
    void windowGoneBeforeItsFillEnds()
    {
        seed(conn(), QStringLiteral("1/0/A 2/1/B 3/2/C"));
        // Built but never shown, its fill is already pending right after construction.
        HDangAnLeiBie = new THDangAnLeiBie;
        QVERIFY(TTreeFill::isPending(HDangAnLeiBie->findChild<QTreeWidget *>(QStringLiteral("TreeView1"))));
        delete HDangAnLeiBie;
        // The destructor clears the global that points at the window.
        QCOMPARE(HDangAnLeiBie, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(TTreeFill::running(), 0, 20000);
        // Events the fill queued after the window went are processed here, inside this test.
        QCoreApplication::processEvents();
    }
};

QTEST_MAIN(TstCategoryWindow)
#include "tst_categorywindow.moc"
