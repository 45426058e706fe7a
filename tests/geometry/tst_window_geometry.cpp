// Every window of the client at the screen sizes of the practice's desks,
// opened as the program opens them, against the recorded look in this
// folder. Each screen size runs in a process of its own, as the screen is
// chosen when the application starts.
#include "audit/YCaoZuoRiZhi.h"
#include "audit/YFangWenJiLu.h"
#include "backup/YShuJuBeiFen.h"
#include "categories/TreeUtils.h"
#include "categories/YDangAnLeiBie.h"
#include "common/GeometryRecord.h"
#include "common/TestSupport.h"
#include "operators/YCaoZuoYuanGongXiangXi.h"
#include "operators/YGongXiXinXi.h"
#include "operators/YZhangHuGuanLi.h"
#include "records/YDangAnGuanLi.h"
#include "shared/DataModule.h"
#include "shared/InstallSettings.h"
#include "shared/LoginIdentity.h"
#include "shared/TextFormat.h"
#include "shared/Version.h"
#include "shared/tables/DirTable.h"
#include "shared/tables/OperatorTable.h"
#include "shared/tables/RecordTable.h"
#include "shell/MainWindowDriver.h"
#include "shell/SampleRecord.h"
#include "shell/ShellFixture.h"
#include "shell/StartUp.h"
#include "shell/YDaoRu.h"
#include "shell/YDengLu.h"
#include "shell/YVelmoClien.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace velmo;
namespace geo = velmo::test::geometry;

namespace
{
// How long a window's own threads may take on a loaded machine.
constexpr int kSettleMs = 60000;
} // namespace

class TestWindowGeometry : public QObject
{
    Q_OBJECT

  public:
    explicit TestWindowGeometry(const QString &screen) : m_screen(screen) {}

  private:
    QString m_screen;
    QTemporaryDir m_home;
    std::unique_ptr<velmo::test::TestDb> m_db;
    std::unique_ptr<THVelmoClient> m_win;
    qint64 m_recordId = 0;

    // What differs from the record (nothing: empty). The folders of this run
    // and the build's number are not part of the look.
    QString compare(const QWidget *window, const QString &name) const
    {
        const geo::Replacements replace{{QCoreApplication::applicationDirPath(), QStringLiteral("<programs>")},
                                        {m_home.path(), QStringLiteral("<home>")},
                                        {QDir::tempPath(), QStringLiteral("<tmp>")},
                                        {velmo::programVersion(), QStringLiteral("<version>")}};
        const QString file = QStringLiteral(VELMO_GEOMETRY_DIR "/%1_%2.txt").arg(name, m_screen);
        QString diff = geo::compareOrRecord(file, geo::describe(window, name, m_screen, replace));
        // The Tab order is the same at every screen size.
        const QString focus = QStringLiteral(VELMO_GEOMETRY_DIR "/focus/%1.txt").arg(name);
        const QString focusDiff = geo::compareOrRecord(focus, geo::focusChain(window));
        if (!focusDiff.isEmpty())
            diff += (diff.isEmpty() ? QString() : QStringLiteral("\n")) + focusDiff;
        return diff;
    }
    // True once the work a window starts on threads of its own is done: its
    // trees filled, the records window's count known.
    static bool settled(const QWidget *window)
    {
        const auto trees = window->findChildren<QTreeWidget *>();
        for (const QTreeWidget *t : trees)
            if (TTreeFill::isPending(t))
                return false;
        const auto *records = qobject_cast<const THDangAnGuanLi *>(window);
        return !records || !records->countPending();
    }
    // Compares (or records) the look of `window` as `name` at this screen size.
    void check(const QWidget *window, const QString &name)
    {
        QVERIFY(window);
        QVERIFY(QTest::qWaitFor([window] { return settled(window); }, kSettleMs));
        QApplication::processEvents();
        const QString diff = compare(window, name);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
    // Runs `open`, which shows a modal window as the main window does, and
    // checks that window once it is up, then closes it.
    void checkModal(const std::function<void()> &open, const QString &name)
    {
        QString failure = QStringLiteral("no window was shown");
        velmo::test::whenModal([&](QWidget *m) {
            const bool done = QTest::qWaitFor([m] { return settled(m); }, kSettleMs);
            QApplication::processEvents();
            failure = done ? compare(m, name) : QStringLiteral("the window's threads did not finish");
            static_cast<QDialog *>(m)->reject();
        });
        open();
        velmo::test::cancelModalActions();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    QWidget *hosted(const QString &caption)
    {
        const velmo::test::MainWindowDriver main(m_win.get());
        for (int i = 1; i < main.tabCount(); ++i)
            if (main.tabText(i) == caption)
                return m_win->hostedWindow(i);
        return nullptr;
    }

  private slots:
    void initTestCase()
    {
        THDaoRu::endProgramHandler() = [] {};
        THDengLu::endProgramHandler() = [] {};
        QVERIFY(m_home.isValid());
        velmo::test::useHomeOf(m_home);
        QLocale::setDefault(QLocale::c());
        Clock::setFixed(QDateTime(QDate(2017, 8, 18), QTime(14, 5, 9)));
        // A backup folder of this run's own: the one beside the test programs
        // is shared with every other test.
        InstallSettings settings;
        settings.backupFolder = m_home.filePath(QStringLiteral("Backup"));
        InstallSettings::setCurrent(settings);
        m_db = std::make_unique<velmo::test::TestDb>();
        QVERIFY2(m_db->ok(), qPrintable(m_db->error()));
        m_db->installDataModule();
        DirTable::insert(db(), 1, 0, QStringLiteral("学业"));
        m_recordId = velmo::test::insertSampleRecord();

        // As main.cpp shows it.
        m_win = std::make_unique<THVelmoClient>();
        HVelmoClient = m_win.get();
        m_win->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(m_win.get()));
        QTRY_VERIFY(!m_win->dateLine().isEmpty());
        // As the login leaves it; the main window starts with nobody logged in.
        velmo::test::logInAsAdministrator();
        velmo::loginIdentity().C_XingMing = QStringLiteral("测试管理员");
    }

    void cleanupTestCase()
    {
        velmo::test::cancelModalActions();
        m_win.reset();
        HVelmoClient = nullptr;
        HGongXiXinXi = nullptr;
        velmo::releaseSingleInstance();
        Clock::setFixed(QDateTime());
        InstallSettings::setCurrent(InstallSettings());
        m_db.reset();
    }

    void mainWindow()
    {
        QTRY_COMPARE(m_win->windowState() & Qt::WindowMaximized, Qt::WindowMaximized);
        QApplication::processEvents();
        check(m_win.get(), QStringLiteral("THVelmoClient"));
    }

    void recordsWindow()
    {
        m_win->ZiXunDangAnClick();
        QWidget *w = hosted(QStringLiteral("咨询档案系统"));
        QVERIFY(w);
        QTRY_VERIFY(w->isVisible());
        QApplication::processEvents();
        check(w, QStringLiteral("THDangAnGuanLi"));
    }

    void logWindow()
    {
        m_win->CaoZuoRiZhiClick();
        QWidget *w = hosted(QStringLiteral("操作日志"));
        QVERIFY(w);
        QTRY_VERIFY(w->isVisible());
        QApplication::processEvents();
        check(w, QStringLiteral("THCaoZuoRiZhi"));
    }

    // The practice with its one account: its own account's window.
    void operatorWindow()
    {
        checkModal([this] { m_win->CaoZuoYuanGongClick(); }, QStringLiteral("THCaoZuoYuanGongXiangXi"));
    }

    // A second account: the administrator's account list.
    void accountList()
    {
        OperatorTable::insert(db(), {{QStringLiteral("I_YuanGongID"), QStringLiteral("CZ002")},
                                     {QStringLiteral("C_XingMing"), QStringLiteral("王老师")},
                                     {QStringLiteral("C_JueSe"), QStringLiteral("咨询师")}});
        checkModal([this] { m_win->CaoZuoYuanGongClick(); }, QStringLiteral("THZhangHuGuanLi"));
    }

    void companyWindow()
    {
        checkModal([this] { m_win->GongSiXinXiClick(); }, QStringLiteral("THGongXiXinXi"));
    }

    void categoryWindow()
    {
        checkModal([this] { m_win->DangAnLeiBieClick(); }, QStringLiteral("THDangAnLeiBie"));
    }

    void backupWindow()
    {
        checkModal([this] { m_win->BeiFenHuiFuClick(); }, QStringLiteral("THShuJuBeiFen"));
    }

    // As the detail editor opens it.
    void accessLog()
    {
        checkModal(
            [this] {
                THFangWenJiLu w(m_recordId, QStringLiteral("2017081801"), m_win.get());
                w.exec();
            },
            QStringLiteral("THFangWenJiLu"));
    }
};

namespace
{

const QStringList kScreens{QStringLiteral("1366x768"), QStringLiteral("1920x1080")};

// The offscreen platform with one screen of the given size.
QByteArray platformFor(const QString &screen, const QTemporaryDir &dir)
{
    const QStringList wh = screen.split(QLatin1Char('x'));
    const QString path = dir.filePath(QStringLiteral("screen.json"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QByteArray();
    f.write(QStringLiteral("{\"screens\":[{\"name\":\"desk\",\"x\":0,\"y\":0,\"width\":%1,\"height\":%2,"
                           "\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}")
                .arg(wh.value(0), wh.value(1))
                .toUtf8());
    return "offscreen:configfile=" + QFile::encodeName(path);
}

// Without --screen: runs this program once per screen size.
int runEveryScreen(int argc, char **argv, const QStringList &rest)
{
    QCoreApplication app(argc, argv);
    int failed = 0;
    for (const QString &screen : kScreens) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--screen"), screen} + rest);
        if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            ++failed;
    }
    return failed;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList rest;
    QString screen;
    bool record = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--screen") && i + 1 < argc)
            screen = QString::fromLocal8Bit(argv[++i]);
        else if (a == QLatin1String("--record"))
            record = true;
        else
            rest << a;
    }
    if (screen.isEmpty()) {
        if (record)
            rest.prepend(QStringLiteral("--record"));
        return runEveryScreen(argc, argv, rest);
    }
    geo::setRecording(record || geo::recording());
    QTemporaryDir dir;
    qputenv("QT_QPA_PLATFORM", platformFor(screen, dir));
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    TestWindowGeometry test(screen);
    QStringList args{QString::fromLocal8Bit(argv[0])};
    args << rest;
    return QTest::qExec(&test, args);
}

#include "tst_window_geometry.moc"
