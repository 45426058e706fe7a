// The switches that let a test drive a program with nobody at the screen
// (VELMO_TEST_MSG_LOG, VELMO_TEST_OPEN_LOG, VELMO_TEST_SAVE_NAME) are in the
// test copies of the programs only. A program a user runs, started with them
// set, shows its real message box and writes no file.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TstTestSwitches : public QObject
{
    Q_OBJECT
  private slots:
    void programsHoldNoSwitch_data();
    void programsHoldNoSwitch();
    void plainGeneratorIgnoresTheVariables();

  private:
    // Starts the generator with every switch set in a folder without
    // PeiZhi.ini, so its first act is the message box "配置文件不全或不存在".
    bool startGenerator(QProcess &p, const QString &exe, const QTemporaryDir &work) const;
};

void TstTestSwitches::programsHoldNoSwitch_data()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<bool>("switched");
    QTest::newRow("VelmoClien") << QStringLiteral(VELMO_PLAIN_CLIENT) << false;
    QTest::newRow("Tessaro") << QStringLiteral(VELMO_PLAIN_TESSARO) << false;
    QTest::newRow("VelmoClien, test copy") << QStringLiteral(VELMO_TEST_CLIENT) << true;
    QTest::newRow("Tessaro, test copy") << QStringLiteral(VELMO_TEST_TESSARO) << true;
}

void TstTestSwitches::programsHoldNoSwitch()
{
    QFETCH(QString, exe);
    QFETCH(bool, switched);
    QFile f(exe);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(exe));
    const QByteArray bytes = f.readAll();
    for (const char *name : {"VELMO_TEST_MSG_LOG", "VELMO_TEST_OPEN_LOG", "VELMO_TEST_SAVE_NAME"})
        QVERIFY2(bytes.contains(name) == switched, name);
    // The programs a user runs and the test copies are never in one folder.
    QVERIFY(QFileInfo(QStringLiteral(VELMO_PLAIN_CLIENT)).absolutePath() !=
            QFileInfo(QStringLiteral(VELMO_TEST_CLIENT)).absolutePath());
}

bool TstTestSwitches::startGenerator(QProcess &p, const QString &exe, const QTemporaryDir &work) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VELMO_TEST_MSG_LOG"), work.filePath(QStringLiteral("msg.log")));
    env.insert(QStringLiteral("VELMO_TEST_OPEN_LOG"), work.filePath(QStringLiteral("open.log")));
    env.insert(QStringLiteral("VELMO_TEST_SAVE_NAME"), work.filePath(QStringLiteral("saved")));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(work.path());
    p.start(exe, {});
    return p.waitForStarted();
}

void TstTestSwitches::plainGeneratorIgnoresTheVariables()
{
    // The test copy answers the box into the file and ends by itself...
    QTemporaryDir testWork;
    QProcess copy;
    QVERIFY(startGenerator(copy, QStringLiteral(VELMO_TEST_TESSARO), testWork));
    QVERIFY(copy.waitForFinished(30000));
    QFile log(testWork.filePath(QStringLiteral("msg.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(log.readAll()).trimmed(), QStringLiteral("您好\t配置文件不全或不存在"));

    // ...the plain program shows the real box and waits for a person to answer it.
    QTemporaryDir work;
    QProcess plain;
    QVERIFY(startGenerator(plain, QStringLiteral(VELMO_PLAIN_TESSARO), work));
    QVERIFY(!plain.waitForFinished(3000));
    QCOMPARE(plain.state(), QProcess::Running);
    QVERIFY(!QFile::exists(work.filePath(QStringLiteral("msg.log"))));
    QVERIFY(!QFile::exists(work.filePath(QStringLiteral("open.log"))));
    plain.kill();
    plain.waitForFinished();
}

QTEST_MAIN(TstTestSwitches)
#include "tst_testswitches.moc"
