// The windows' one error guard: what a handler throws reaches the error box
// with the text the windows have always shown, and the window goes on.
#include "common/TestSupport.h"
#include "shared/Db.h"
#include "shared/Guarded.h"

#include <QWidget>
#include <QtTest>
#include <stdexcept>

using namespace velmo;

class TstGuarded : public QObject
{
    Q_OBJECT
  private slots:
    void failuresReachTheErrorBox_data();
    void failuresReachTheErrorBox();
};

void TstGuarded::failuresReachTheErrorBox_data()
{
    // What the handler throws (empty: nothing), then the box's text (empty: no box).
    QTest::addColumn<QString>("thrown");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no failure: no box") << QString() << QString();
    QTest::newRow("database error: its message")
        << QStringLiteral("db:数据库正在恢复，请稍候") << QStringLiteral("数据库正在恢复，请稍候");
    QTest::newRow("other failure: its text, read as UTF-8")
        << QStringLiteral("std:无法打开文件 档案.db") << QStringLiteral("无法打开文件 档案.db");
}

void TstGuarded::failuresReachTheErrorBox()
{
    QFETCH(QString, thrown);
    QFETCH(QString, shown);
    test::ScriptedResponder boxes;
    QWidget owner;
    bool after = false;
    const bool ran = guarded(&owner, [&] {
        if (thrown.startsWith(QLatin1String("db:")))
            throw DbError(thrown.mid(3), DbError::Kind::Restoring);
        if (thrown.startsWith(QLatin1String("std:")))
            throw std::runtime_error(thrown.mid(4).toStdString());
        after = true;
    });
    QCOMPARE(ran, shown.isEmpty());
    QCOMPARE(after, shown.isEmpty());
    if (shown.isEmpty()) {
        QVERIFY(boxes.calls().isEmpty());
        return;
    }
    QCOMPARE(boxes.calls().size(), 1);
    QCOMPARE(boxes.calls().first().text, shown);
    QCOMPARE(boxes.calls().first().icon, MsgIcon::Error);
}

QTEST_MAIN(TstGuarded)
#include "tst_guarded.moc"
