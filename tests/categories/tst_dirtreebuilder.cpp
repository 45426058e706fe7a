// The records window's category trees: top-level categories as roots, rows
// in id order, nodes carrying their id as text, and the icon rule.
#include "CategoryFixture.h"

#include <QTest>

using namespace cattest;
using velmo::test::TestDb;

namespace
{
// Builds a row holding just ID, PID and Caption, which is enough for AddNode in tests that use no
// table.
velmo::Row dirRow(qint64 id, qint64 pid, const QString &caption)
{
    velmo::Row r;
    r.set(QStringLiteral("ID"), id);
    r.set(QStringLiteral("PID"), pid);
    r.set(QStringLiteral("Caption"), caption);
    return r;
}
} // namespace

class TstDirTreeBuilder : public QObject
{
    Q_OBJECT

  private slots:
    void build_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty table: empty view") << ""
                                                 << "";
        // Rows read id/parent/caption. Traced: roots 1 and 3 come in id order, 2 hangs under 1 and
        // 4 under 2, so the outline is 1, 2, 4 then 3, with two spaces of indent per level.
        QTest::newRow("top level as roots, id order") << "3/0/C 1/0/A 2/1/B 4/2/D"
                                                      << "1:A|  2:B|    4:D|3:C";
        // Orphan 2 has no parent 9, so 3, whose parent is 2, is dropped with it.
        QTest::newRow("parent missing: skipped") << "1/0/A 2/9/orphan 3/2/below"
                                                 << "1:A";
        // Rows are taken in id order, so child 2 comes before its parent 5 is in the view and is
        // skipped.
        QTest::newRow("parent with a larger id: skipped") << "2/5/child 5/0/parent"
                                                          << "5:parent";
    }
    void build()
    {
        QFETCH(QString, rows);
        QFETCH(QString, expected);
        TestDb db;
        VELMO_REQUIRE_DB(db);
        db.installDataModule();
        seed(velmo::db(), rows);
        QTreeWidget view;
        // A rebuild starts from nothing.
        dirtree::AddNode(&view, nullptr, dirRow(99, 0, QStringLiteral("old")));
        dirtree::BuildDirTree(&view);
        QCOMPARE(outline(&view), lines(expected));
        // Updates must be enabled again after a build, and the error test below checks the same
        // when the build throws.
        QVERIFY(view.updatesEnabled());
    }

    void buildPassesDatabaseErrorsOn()
    {
        TestDb db;
        VELMO_REQUIRE_DB(db);
        db.installDataModule();
        // Closing the data module's connection makes the build's read raise DbError.
        TData->close();
        QTreeWidget view;
        QVERIFY_THROWS_EXCEPTION(velmo::DbError, dirtree::BuildDirTree(&view));
        QVERIFY(view.updatesEnabled());
    }

    void searchNodeMatchesWholeIdText()
    {
        QTreeWidget view;
        QTreeWidgetItem *a = dirtree::AddNode(&view, nullptr, dirRow(1, 0, QStringLiteral("A")));
        QTreeWidgetItem *b = dirtree::AddNode(&view, a, dirRow(12, 1, QStringLiteral("B")));
        // Matching is on the whole id text: "1" finds A and not 12, while " 1" and "2" find
        // nothing.
        QCOMPARE(dirtree::SearchNode(&view, QStringLiteral("12")), b);
        QCOMPARE(dirtree::SearchNode(&view, QStringLiteral("1")), a);
        QCOMPARE(dirtree::SearchNode(&view, QStringLiteral(" 1")), nullptr);
        QCOMPARE(dirtree::SearchNode(&view, QStringLiteral("2")), nullptr);
    }

    void iconRule()
    {
        QTreeWidget view;
        dirtree::InstallIconRule(&view);
        QTreeWidgetItem *parent = dirtree::AddNode(&view, nullptr, dirRow(1, 0, QStringLiteral("A")));
        QTreeWidgetItem *leaf = dirtree::AddNode(&view, parent, dirRow(2, 1, QStringLiteral("B")));
        // A collapsed node with children shows image 0 and a leaf shows image 1.
        QCOMPARE(dirtree::IconIndex(parent), 0);
        QCOMPARE(dirtree::IconIndex(leaf), 1);
        // Selecting a node expands it; an expanded node shows image 2, a
        // selected leaf stays image 1.
        view.setCurrentItem(parent);
        QVERIFY(parent->isExpanded());
        QCOMPARE(dirtree::IconIndex(parent), 2);
        view.setCurrentItem(leaf);
        QCOMPARE(dirtree::IconIndex(leaf), 1);
        parent->setExpanded(false);
        QCOMPARE(dirtree::IconIndex(parent), 0);
    }
};

QTEST_MAIN(TstDirTreeBuilder)
#include "tst_dirtreebuilder.moc"
