// The category window's tree store: the worker fill and the inserts and
// deletes that change the table and the view together.
#include "CategoryFixture.h"

#include <QSemaphore>
#include <QTest>
#include <atomic>

using namespace cattest;
using velmo::test::TestDb;

namespace
{
// A real connection whose closing waits for the test: the fill has read
// everything by then but not yet handed it over. `read` tells the test.
class HeldOnClose : public velmo::Connection
{
  public:
    // Takes ownership of the real connection. Both semaphores are held by reference and must
    // outlive the wrapper.
    HeldOnClose(std::unique_ptr<velmo::Connection> c, QSemaphore &read, QSemaphore &gate)
        : m_c(std::move(c)), m_read(read), m_gate(gate)
    {
    }
    // Runs when the fill drops its connection. It first tells the test the rows are read, then
    // blocks until the test releases gate. m_c is destroyed only after this body, so the real
    // connection stays open while held.
    ~HeldOnClose() override
    {
        m_read.release();
        m_gate.acquire();
    }
    velmo::Engine engine() const override { return m_c->engine(); }
    velmo::Rows query(const QString &sql, const velmo::Params &p) override { return m_c->query(sql, p); }
    qint64 exec(const QString &sql, const velmo::Params &p) override { return m_c->exec(sql, p); }
    qint64 insertReturningId(const QString &sql, const velmo::Params &p, const QString &id) override
    {
        return m_c->insertReturningId(sql, p, id);
    }
    void begin() override { m_c->begin(); }
    void commit() override { m_c->commit(); }
    void rollback() override { m_c->rollback(); }
    bool inTransaction() const override { return m_c->inTransaction(); }

  private:
    std::unique_ptr<velmo::Connection> m_c;
    QSemaphore &m_read;
    QSemaphore &m_gate;
};
} // namespace

// Each test gets a fresh database, view and TTreeUtils from init, so no rows or nodes carry over.
class TstTreeUtils : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<QTreeWidget> m_view;
    std::unique_ptr<TTreeUtils> m_utils;

    // The connection returned by velmo::db(), through which tests seed and read the table once
    // init has installed the data module.
    velmo::Connection &conn() { return velmo::db(); }
    // FillTree returns before the rows are read, so this waits up to 20 seconds for the view to
    // have no fill pending.
    void fillAndWait()
    {
        m_utils->FillTree();
        QTRY_VERIFY_WITH_TIMEOUT(!TTreeFill::isPending(m_view.get()), 20000);
    }

  private slots:
    void init()
    {
        m_db = std::make_unique<TestDb>();
        VELMO_REQUIRE_DB(*m_db);
        m_db->installDataModule();
        m_view = std::make_unique<QTreeWidget>();
        m_utils = std::make_unique<TTreeUtils>(m_view.get());
    }

    void cleanup()
    {
        // Every fill has closed its connection before the database goes.
        QTRY_COMPARE_WITH_TIMEOUT(TTreeFill::running(), 0, 20000);
        // utils goes before the view it was given, and the database goes last, after no fill still
        // holds a connection.
        m_utils.reset();
        m_view.reset();
        m_db.reset();
    }

    void fill_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty table: the root alone") << ""
                                                     << "0:目录";
        // Traced: 1 and 3 sit under the root by id, 1 holds 2 and 5, and 2 holds 4, so the walk
        // gives 1, 2, 4, 5, 3.
        QTest::newRow("depth first, siblings by id") << "3/0/C 1/0/A 2/1/B 4/2/D 5/1/E"
                                                     << "0:目录|  1:A|    2:B|      4:D|    5:E|  3:C";
        QTest::newRow("parent missing: not shown") << "1/0/A 2/9/orphan"
                                                   << "0:目录|  1:A";
        // Unlike the records window's builder, a parent with a larger id still takes its child.
        QTest::newRow("parent with a larger id: shown") << "2/5/child 5/0/parent"
                                                        << "0:目录|  5:parent|    2:child";
        // The row with id 0 is not shown though its parent is 0. The 6-7 cycle and the
        // self-parented 8 have no path to the root, so only 1 and 2 appear.
        QTest::newRow("id 0 and parent cycles end") << "0/0/zero 1/0/A 2/1/B 6/7/X 7/6/Y 8/8/self"
                                                    << "0:目录|  1:A|    2:B";
    }
    void fill()
    {
        QFETCH(QString, rows);
        QFETCH(QString, expected);
        seed(conn(), rows);
        m_utils->FillTree();
        // The root shows at once, before anything is read.
        QCOMPARE(outline(m_view.get()), QStringLiteral("0:目录"));
        QTRY_VERIFY_WITH_TIMEOUT(!TTreeFill::isPending(m_view.get()), 20000);
        QCOMPARE(outline(m_view.get()), lines(expected));
        QVERIFY(allExpanded(m_view.get()));
    }

    void fillReadsOnItsOwnThread()
    {
        seed(conn(), QStringLiteral("1/0/A"));
        // It is atomic because the hook writes it on the fill's thread and the test reads it here.
        std::atomic<bool> onGuiThread{true};
        QThread *gui = QThread::currentThread();
        // The connection factory runs on the thread that reads, so recording its thread shows
        // where the read happens.
        m_utils->FillConn = [&, gui] {
            onGuiThread = QThread::currentThread() == gui;
            return m_db->connect();
        };
        fillAndWait();
        QVERIFY(!onGuiThread);
        QCOMPARE(outline(m_view.get()), lines("0:目录|  1:A"));
    }

    void fillErrorKeepsRoot()
    {
        seed(conn(), QStringLiteral("1/0/A"));
        // A factory that throws ends the fill with nothing read, and the root alone stays.
        m_utils->FillConn = []() -> std::unique_ptr<velmo::Connection> { throw velmo::DbError("no server"); };
        fillAndWait();
        QCOMPARE(outline(m_view.get()), QStringLiteral("0:目录"));
    }

    // The older of two overlapping fills finishes last, with rows read
    // before a change, and must not replace the newer result.
    void olderFillIsDropped()
    {
        seed(conn(), QStringLiteral("1/0/stale"));
        QSemaphore read, gate;
        m_utils->FillConn = [&]() -> std::unique_ptr<velmo::Connection> {
            return std::make_unique<HeldOnClose>(m_db->connect(), read, gate);
        };
        // The first fill reads stale and then blocks while closing its wrapper.
        m_utils->FillTree();
        // Waits until the first fill has read its rows, so the rename below comes after that read.
        read.acquire();
        velmo::DirTable::rename(conn(), 1, QStringLiteral("fresh"));
        // Clears the hook so the second fill is not held and reads the renamed row.
        m_utils->FillConn = {};
        fillAndWait();
        QCOMPARE(outline(m_view.get()), lines("0:目录|  1:fresh"));
        // Lets the first fill finish. Whatever it hands over is delivered by processEvents and
        // must leave the newer outline.
        gate.release();
        QTRY_COMPARE_WITH_TIMEOUT(TTreeFill::running(), 0, 20000);
        QCoreApplication::processEvents();
        QCOMPARE(outline(m_view.get()), lines("0:目录|  1:fresh"));
    }

    void destroyedViewIsLeftAlone()
    {
        seed(conn(), QStringLiteral("1/0/A 2/1/B"));
        QSemaphore gate;
        auto *view = new QTreeWidget;
        {
            TTreeUtils utils(view);
            utils.FillConn = [&] {
                // Holds the fill before it reads, until TTreeUtils and the view are both gone.
                gate.acquire();
                return m_db->connect();
            };
            utils.FillTree();
        }
        delete view;
        gate.release();
        QTRY_COMPARE_WITH_TIMEOUT(TTreeFill::running(), 0, 20000);
        QCoreApplication::processEvents();
        // The test has no compare: it passes by running the posted and deferred-delete events
        // without touching the deleted view.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A category added while a fill is under way stays in the view, though
    // that fill read the table before the insert.
    void insertDuringFillIsKept()
    {
        seed(conn(), QStringLiteral("1/0/A"));
        QSemaphore read, gate;
        m_utils->FillConn = [&]() -> std::unique_ptr<velmo::Connection> {
            return std::make_unique<HeldOnClose>(m_db->connect(), read, gate);
        };
        m_utils->FillTree();
        // The fill has read only row 1 when B is inserted as id 2.
        read.acquire();
        m_utils->FillConn = {};
        QVERIFY(m_utils->AddNode(QStringLiteral("B")));
        gate.release();
        QTRY_COMPARE_WITH_TIMEOUT(TTreeFill::running(), 0, 20000);
        // The held fill's result arrives after the insert, and B must survive it.
        QTRY_VERIFY(!TTreeFill::isPending(m_view.get()));
        QCOMPARE(outline(m_view.get()), lines("0:目录|  1:A|  2:B"));
    }

    void insert_data()
    {
        QTest::addColumn<QString>("extraRows");
        QTest::addColumn<int>("selected"); // -1: nothing selected
        QTest::addColumn<bool>("asChild");
        QTest::addColumn<qint64>("newId");
        QTest::addColumn<qint64>("pid");
        QTest::addColumn<QString>("expected");
        // The seeded tree is A(1) with child B(2), plus G(7), both directly under the root.
        const QString base = QStringLiteral("0:目录|  1:A|    2:B|  7:G");
        // With nothing selected or the root selected, the new row gets PID 0 whether it is added
        // as sibling or child.
        QTest::newRow("sibling, nothing selected") << "" << -1 << false << 8LL << 0LL << base + "|  8:new";
        QTest::newRow("child, nothing selected") << "" << -1 << true << 8LL << 0LL << base + "|  8:new";
        QTest::newRow("sibling of the root") << "" << 0 << false << 8LL << 0LL << base + "|  8:new";
        QTest::newRow("child of the root") << "" << 0 << true << 8LL << 0LL << base + "|  8:new";
        QTest::newRow("sibling of a first-level category") << "" << 1 << false << 8LL << 0LL << base + "|  8:new";
        // A sibling of B takes B's parent 1, and a child of B takes 2. The new node goes last
        // among its siblings, so 8 shows after 2 and before 7.
        QTest::newRow("sibling of a deeper category") << "" << 2 << false << 8LL << 1LL << "0:目录|  1:A|    2:B|    8:new|  7:G";
        QTest::newRow("child of a deeper category") << "" << 2 << true << 8LL << 2LL << "0:目录|  1:A|    2:B|      8:new|  7:G";
        // Row 8 is not shown because parent 99 is missing, yet the new id is 9: ids follow the
        // table, not the view.
        QTest::newRow("hidden row 8 is not hit") << "8/99/hidden" << 1 << false << 9LL << 0LL << base + "|  9:new";
    }
    void insert()
    {
        QFETCH(QString, extraRows);
        QFETCH(int, selected);
        QFETCH(bool, asChild);
        QFETCH(qint64, newId);
        QFETCH(qint64, pid);
        QFETCH(QString, expected);
        seed(conn(), QStringLiteral("1/0/A 2/1/B 7/0/G ") + extraRows);
        fillAndWait();
        // The selected value doubles as the id getSelNodeIndex must report, which is -1 when
        // nothing is selected.
        QTreeWidgetItem *sel = selected < 0 ? nullptr : nodeByIndex(m_view.get(), selected);
        m_view->setCurrentItem(sel);
        QCOMPARE(m_utils->getSelNodeIndex(), qint64(selected));

        QTreeWidgetItem *made = asChild ? m_utils->AddChildNode(QStringLiteral("new")) : m_utils->AddNode(QStringLiteral("new"));
        QVERIFY(made);
        // New ids are one above the highest id in the table, so 8 here after 7.
        QCOMPARE(nodeData(made)->Index, newId);
        QCOMPARE(m_utils->lastMessage(), QStringLiteral("执行成功！"));
        bool found = false;
        const velmo::Row row = velmo::DirTable::byId(conn(), newId, &found);
        QVERIFY(found);
        QCOMPARE(row.integer("PID"), pid);
        QCOMPARE(outline(m_view.get()), lines(expected));
        QCOMPARE(m_view->currentItem(), sel); // the new node is not selected
    }

    void captionStoredAsTyped_data()
    {
        QTest::addColumn<QString>("caption");
        // Captions are neither trimmed nor rejected, and the third row checks that quotes reach
        // the table unchanged.
        QTest::newRow("blanks around") << "  家庭 咨询  ";
        QTest::newRow("blanks only") << "   ";
        QTest::newRow("quotes") << "O'Brien \"x\"; --";
    }
    void captionStoredAsTyped()
    {
        QFETCH(QString, caption);
        fillAndWait();
        QTreeWidgetItem *made = m_utils->AddChildNode(caption);
        QVERIFY(made);
        QCOMPARE(made->text(0), caption);
        QCOMPARE(nodeData(made)->Caption, caption);
        // The table is empty and nothing is selected, so the row is 1/0/ followed by the caption
        // exactly.
        QCOMPARE(table(conn()), QStringLiteral("1/0/") + caption);
    }

    void failedStatementChangesNothing()
    {
        seed(conn(), QStringLiteral("1/0/A"));
        fillAndWait();
        QString msg;
        // A statement that does nothing succeeds and leaves the success text in msg.
        QVERIFY(m_utils->execSQL([](velmo::Connection &) {}, msg));
        QCOMPARE(msg, QStringLiteral("执行成功！"));
        // Inserting id 1 again fails, so execSQL returns false and puts a different, non-empty
        // message in msg, also kept as lastMessage.
        QVERIFY(!m_utils->execSQL([](velmo::Connection &c) { velmo::DirTable::insert(c, 1, 0, "dup"); }, msg));
        QVERIFY(!msg.isEmpty() && msg != QStringLiteral("执行成功！"));
        QCOMPARE(m_utils->lastMessage(), msg);

        // With the data module closed, both the insert and the delete fail with the same message,
        // and neither the view nor the table changes.
        TData->close();
        QVERIFY(!m_utils->AddNode(QStringLiteral("B")));
        QVERIFY(!m_utils->DeleteTree(nodeByIndex(m_view.get(), 1)));
        QCOMPARE(m_utils->lastMessage(), QStringLiteral("数据库未连接"));
        QCOMPARE(outline(m_view.get()), lines("0:目录|  1:A"));
        QCOMPARE(table(*m_db->connect()), QStringLiteral("1/0/A"));
    }

    void deepDelete()
    {
        // Traced: deleting 2 takes 3 and 4 below it, then 9 under 4 and 10 under 9, while 1, 5 and
        // 6 stay.
        seed(conn(), QStringLiteral("1/0/A 2/1/B 3/2/C 4/3/D 5/1/E 6/0/F 9/4/G 10/9/H"));
        fillAndWait();
        QVERIFY(m_utils->DeleteTree(nodeByIndex(m_view.get(), 2)));
        QCOMPARE(table(conn()), QStringLiteral("1/0/A 5/1/E 6/0/F"));
        QCOMPARE(outline(m_view.get()), lines("0:目录|  1:A|    5:E|  6:F"));
    }

    void rootDeleteRefused()
    {
        seed(conn(), QStringLiteral("1/0/A"));
        fillAndWait();
        QString message;
        try {
            // Deleting the root throws DbError rather than returning false. With no throw, message
            // stays empty and the compare fails.
            m_utils->DeleteTree(m_view->topLevelItem(0));
        } catch (const velmo::DbError &e) {
            message = e.message();
        }
        QCOMPARE(message, QStringLiteral("禁止删除根节点！"));
        QCOMPARE(table(conn()), QStringLiteral("1/0/A"));
        QCOMPARE(outline(m_view.get()), lines("0:目录|  1:A"));
    }
};

QTEST_MAIN(TstTreeUtils)
#include "tst_treeutils.moc"
