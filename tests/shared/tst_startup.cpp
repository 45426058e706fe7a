// The client's start: one copy per user, the database found beside the
// program whatever the working directory (or where an installed copy keeps
// it), and the launchers.
#include "shared/Db.h"
#include "shared/Layout.h"
#include "shared/ProgramSetup.h"
#include "shared/Version.h"
#include "shell/StartUp.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

// Most tests start the built client as a child process with a controlled environment. They read
// back what it leaves: lock files, databases, launchers, and a log of the message boxes it showed.
class TstStartup : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase();
    void secondCopyIsRefused();
    void databaseIsFoundBesideTheProgram();
    void launchersAreRewrittenWithTheirNames();
    void firstStartInTheProgramsFolderMeetsNoError();
    void installedCopyKeepsItsSettingsAndDataWhereItsLayoutSays();
    void qtDialogsSpeakChineseAndCaptionsStayAsSet();
    void versionIsToldWithoutDatabaseOrWindow();
    void userOutsideTheGroupIsToldOnceAndStopped();
    void wrongDatabasePasswordIsNamed();

  private:
    // Builds a child's environment: the offscreen platform so no display is needed, the given
    // runtime folder, and HOME and the XDG config and data folders inside m_home. Launchers and
    // settings written by the child therefore stay out of the real home.
    QProcessEnvironment envFor(const QString &runtimeDir) const;
    // Shared by every test in this object. It is used for the children's HOME and, in
    // launchersAreRewrittenWithTheirNames, for this process's own HOME.
    QTemporaryDir m_home;
    QString m_client;
};

void TstStartup::initTestCase()
{
    // The client executable is expected beside this test's executable. Every process test starts
    // it or a copy of it.
    m_client = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("VelmoClien"));
    QVERIFY(QFile::exists(m_client));
}

QProcessEnvironment TstStartup::envFor(const QString &runtimeDir) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral(".local/share")));
    return env;
}

void TstStartup::secondCopyIsRefused()
{
    QTemporaryDir runtime, work;
    // The runtime folder is restricted to its owner (mode 0700), as the XDG base directory
    // specification requires of XDG_RUNTIME_DIR.
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile conf(work.filePath(QStringLiteral("Velmo.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    // SqlitePath points into the work folder, and VELMO_CONF below tells the client to use this
    // file.
    conf.write(QStringLiteral("[Database]\nSqlitePath=%1\n").arg(work.filePath(QStringLiteral("Data/Adata.db"))).toUtf8());
    conf.close();
    QProcessEnvironment env = envFor(runtime.path());
    env.insert(QStringLiteral("VELMO_CONF"), conf.fileName());

    QProcess first;
    first.setProcessEnvironment(env);
    first.setWorkingDirectory(work.path());
    first.start(m_client, {});
    QVERIFY(first.waitForStarted());
    // The first copy holds the lock once its main window exists.
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(runtime.path()).entryList({QStringLiteral("HVelmoClient*")}, QDir::Files).isEmpty(), 20000);

    QProcess second;
    const QString log = work.filePath(QStringLiteral("messages.log"));
    QProcessEnvironment env2 = env;
    // VELMO_TEST_MSG_LOG names a file where the client records each message box it shows. As the
    // expected text shows, each line holds a caption, a tab and the message.
    env2.insert(QStringLiteral("VELMO_TEST_MSG_LOG"), log);
    second.setProcessEnvironment(env2);
    second.setWorkingDirectory(work.path());
    second.start(m_client, {});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    // The refused copy exits normally with code 0 after showing its one message.
    QCOMPARE(second.exitCode(), 0);
    QFile f(log);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()).trimmed(), QStringLiteral("您好\t当前系统已运行"));
    QCOMPARE(first.state(), QProcess::Running); // the first copy is not disturbed

    // A copy that died without cleaning up does not lock the user out.
    first.kill();
    QVERIFY(first.waitForFinished());
    QProcess third;
    const QString ready = work.filePath(QStringLiteral("ready.log"));
    QProcessEnvironment env3 = env2;
    // VELMO_TEST_READY_LOG names a file the client creates once its login window is up.
    env3.insert(QStringLiteral("VELMO_TEST_READY_LOG"), ready);
    third.setProcessEnvironment(env3);
    third.setWorkingDirectory(work.path());
    third.start(m_client, {});
    QVERIFY(third.waitForStarted());
    // The wait ends on either readiness or exit, so the following state check tells the two apart
    // instead of timing out.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready) || third.state() != QProcess::Running, 20000);
    QCOMPARE(third.state(), QProcess::Running);
    third.kill();
    third.waitForFinished();
}

void TstStartup::databaseIsFoundBesideTheProgram()
{
    // A private copy of the program, started from another folder.
    QTemporaryDir app, elsewhere, runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A private copy, so the Data folder is made beside this copy and not beside the shared build.
    const QString exe = app.filePath(QStringLiteral("VelmoClien"));
    QVERIFY(QFile::copy(m_client, exe));
    QProcess p;
    QProcessEnvironment env = envFor(runtime.path());
    // With VELMO_CONF removed, the client has to find its own settings and database from where the
    // executable lies.
    env.remove(QStringLiteral("VELMO_CONF"));
    env.insert(QStringLiteral("VELMO_TEST_MSG_LOG"), elsewhere.filePath(QStringLiteral("messages.log")));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(elsewhere.path());
    p.start(exe, {});
    QVERIFY(p.waitForStarted());
    const QString db = app.filePath(QStringLiteral("Data/Adata.db"));
    // The wait is for a non-empty file, not only for its existence. The next check shows nothing
    // was made in the working directory.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(db) && QFileInfo(db).size() > 0, 20000);
    QVERIFY(!QFile::exists(elsewhere.filePath(QStringLiteral("Data/Adata.db"))));
    p.kill();
    p.waitForFinished();
    // A folder shared by nobody gives a database of the user's alone (the
    // user's own bits of QFile::permissions left out).
    QCOMPARE(QFile::permissions(db) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TstStartup::firstStartInTheProgramsFolderMeetsNoError()
{
    // The build puts a settings file with every key empty beside the programs.
    const QString delivered = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("PeiZhi.ini"));
    QFile ini(delivered);
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(ini.readAll());
    // Each key line must be present in the delivered file. Its values are not checked.
    for (const char *line : {"[DengLuXinZi]", "ZhangHao=", "[CanShu]", "GongNeng=", "ShuJuID="})
        QVERIFY2(text.contains(QString::fromLatin1(line)), line);

    // A fresh copy of the programs' folder, started there as its launchers do:
    // no error. Once its settings file is gone, the start says so.
    QTemporaryDir app, runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(QFile::copy(m_client, app.filePath(QStringLiteral("VelmoClien"))));
    QVERIFY(QFile::copy(delivered, app.filePath(QStringLiteral("PeiZhi.ini"))));
    // Both passes reuse the same folder. The first runs with the delivered profile file, and the
    // second after deleting it.
    for (const bool withIni : {true, false}) {
        if (!withIni)
            QVERIFY(QFile::remove(app.filePath(QStringLiteral("PeiZhi.ini"))));
        const QString log = app.filePath(QStringLiteral("messages.log"));
        // Old logs from the previous pass are removed, so each pass reads only what its own run
        // wrote.
        QFile::remove(log);
        QProcessEnvironment env = envFor(runtime.path());
        env.remove(QStringLiteral("VELMO_CONF"));
        env.insert(QStringLiteral("VELMO_TEST_MSG_LOG"), log);
        const QString ready = app.filePath(QStringLiteral("ready.log"));
        QFile::remove(ready);
        env.insert(QStringLiteral("VELMO_TEST_READY_LOG"), ready);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(app.path());
        p.start(app.filePath(QStringLiteral("VelmoClien")), {});
        QVERIFY(p.waitForStarted());
        const auto shown = [&] {
            QFile f(log);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        // With its settings the start is over once the login window is up;
        // without them it says so.
        if (withIni)
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready) || p.state() != QProcess::Running, 20000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(!shown().isEmpty() || p.state() != QProcess::Running, 20000);
        // The client is killed whichever way the wait ended, and only then is the log judged.
        p.kill();
        p.waitForFinished();
        if (withIni)
            QVERIFY2(shown().isEmpty(), qPrintable(shown()));
        else
            QCOMPARE(shown().trimmed(), QStringLiteral("您好\t系统加载失败，问题#002"));
    }
}

void TstStartup::installedCopyKeepsItsSettingsAndDataWhereItsLayoutSays()
{
    // A copy of the program with the marker of an installed copy, naming
    // places of this test for its settings, its data and its launcher.
    QTemporaryDir root, home, runtime, work;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QDir r(root.path());
    // Stands for the places an installed copy uses: programs in lib, settings in etc, data in
    // var/Data.
    QVERIFY(r.mkpath(QStringLiteral("lib")) && r.mkpath(QStringLiteral("etc")) && r.mkpath(QStringLiteral("var/Data")));
    // The data folder is shared by a group, as the package makes it.
    QCOMPARE(QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("2770"), r.filePath(QStringLiteral("var/Data"))}), 0);
    const QString exe = r.filePath(QStringLiteral("lib/VelmoClien"));
    QVERIFY(QFile::copy(m_client, exe));
    QFile marker(r.filePath(QStringLiteral("lib/")) + velmo::Layout::markerName());
    QVERIFY(marker.open(QIODevice::WriteOnly));
    // The marker's relative paths resolve from lib. For example, ../etc/Velmo.conf becomes
    // root/etc/Velmo.conf, and ../bin/velmo becomes root/bin/velmo.
    marker.write("[Layout]\nSettings=../etc/Velmo.conf\nData=../var/Data\nLauncher=../bin/velmo\nIcon=velmo\n");
    marker.close();
    QFile conf(r.filePath(QStringLiteral("etc/Velmo.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    // LAYOUTCHECK reappears in the launcher's Comment line below. That shows the client read this
    // settings file, the one named by the marker.
    conf.write("[Database]\nPassword=layoutkey\n[Client]\nShortcutDescription=LAYOUTCHECK\n");
    conf.close();
    // The profile file is read from the working directory, as the settings tests show for
    // ProfileIni::defaultPath. It is therefore copied into work.
    QVERIFY(QFile::copy(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("PeiZhi.ini")),
                        work.filePath(QStringLiteral("PeiZhi.ini"))));

    QProcessEnvironment env = envFor(runtime.path());
    env.remove(QStringLiteral("VELMO_CONF"));
    // A home of its own, so the desktop launcher can be looked for under home/Desktop.
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(work.path());
    p.start(exe, {});
    QVERIFY(p.waitForStarted());
    const QString db = r.filePath(QStringLiteral("var/Data/Adata.db"));
    const QString launcher = home.filePath(QStringLiteral("Desktop/Velmo心理档案管理系统2.0.desktop"));
    // Both the database and the desktop launcher must become non-empty files before the client is
    // stopped.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(db).size() > 0 && QFileInfo(launcher).size() > 0, 20000);
    p.kill();
    p.waitForFinished();

    // No Data folder may appear beside the installed executable.
    QVERIFY(!QFile::exists(r.filePath(QStringLiteral("lib/Data"))));
    // Every member of the folder's group may open the database, nobody else.
    QCOMPARE(QFile::permissions(db) & 0x7077,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup);
    // It was made with the key of the layout's settings file.
    velmo::ConnectionSettings dbSettings;
    dbSettings.sqlitePath = db;
    dbSettings.password = QStringLiteral("layoutkey");
    // openConnection throws DbError on failure. The catch turns that into a test failure carrying
    // the message.
    try {
        QVERIFY(velmo::openConnection(dbSettings));
    } catch (const velmo::DbError &e) {
        QFAIL(qPrintable(e.message()));
    }
    // The desktop launcher starts the installed launcher with the theme's
    // icon; the package's own menu entry stands for the menu launcher.
    QFile f(launcher);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // Exec names the marker's Launcher, quoted and resolved to root/bin/velmo. The icon is the
    // theme name, and no Path line is written.
    QVERIFY2(text.contains(QStringLiteral("Exec=\"%1\"\n").arg(r.filePath(QStringLiteral("bin/velmo")))), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Icon=velmo\n")));
    QVERIFY(text.contains(QStringLiteral("Comment=LAYOUTCHECK\n")));
    QVERIFY(!text.contains(QStringLiteral("Path=")));
    // The menu launcher's name differs only by a space before ".desktop". It must not be written
    // for an installed copy.
    QVERIFY(!QFile::exists(home.filePath(QStringLiteral(".local/share/applications/Velmo心理档案管理系统2.0 .desktop"))));
}

void TstStartup::launchersAreRewrittenWithTheirNames()
{
    // These variables change this process's environment, so the launcher paths below resolve under
    // m_home.
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral(".local/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral(".config")).toUtf8());
    const QString desktop = velmo::desktopLauncherPath();
    const QString menu = velmo::menuLauncherPath();
    QVERIFY(desktop.endsWith(QStringLiteral("/Velmo心理档案管理系统2.0.desktop")));
    QVERIFY(menu.endsWith(QStringLiteral("/Velmo心理档案管理系统2.0 .desktop")));
    QVERIFY(desktop.startsWith(m_home.path()));
    QVERIFY(menu.startsWith(m_home.path()));
    QFile old(desktop);
    QDir().mkpath(QFileInfo(desktop).absolutePath());
    QVERIFY(old.open(QIODevice::WriteOnly));
    // A stale desktop launcher must be replaced, not kept or appended to. The check that each file
    // starts with [Desktop Entry] shows this.
    old.write("stale");
    old.close();
    velmo::refreshLaunchers();
    // The second call runs over launchers that already exist. The files must still read correctly
    // after it.
    velmo::refreshLaunchers();
    for (const QString &path : {desktop, menu}) {
        QFile f(path);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY(text.startsWith(QStringLiteral("[Desktop Entry]")));
        // This test's own executable and folder stand in the Exec and Path lines, because
        // applicationFilePath and applicationDirPath describe the running test.
        QVERIFY(text.contains(QStringLiteral("Exec=\"%1\"").arg(QCoreApplication::applicationFilePath())));
        QVERIFY(text.contains(QStringLiteral("Path=%1\n").arg(QCoreApplication::applicationDirPath())));
        // The program's picture, installed in the user's icon theme folder.
        QVERIFY(text.contains(QStringLiteral("Icon=%1\n").arg(velmo::launcherIconPath())));
    }
    const QString icon = velmo::launcherIconPath();
    QCOMPARE(icon, m_home.filePath(QStringLiteral(".local/share/icons/hicolor/256x256/apps/velmo-client.png")));
    // The icon file must exist in the user's hicolor 256x256 apps folder as a 256 by 256 image.
    QCOMPARE(QImage(icon).size(), QSize(256, 256));
}

void TstStartup::qtDialogsSpeakChineseAndCaptionsStayAsSet()
{
    // setUpProgram must succeed before the translation checks that follow.
    QVERIFY(velmo::setUpProgram(QStringLiteral("VelmoClien")));
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Open);
    QCOMPARE(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    QCOMPARE(box.button(QDialogButtonBox::Open)->text(), QStringLiteral("打开"));
    for (const char *source : {"Look in:", "File &name:", "Files of type:"}) {
        const QString shown = QCoreApplication::translate("QFileDialog", source);
        // Each QFileDialog source text must be translated, and the result must not still contain
        // the English word "File".
        QVERIFY2(shown != QLatin1String(source) && !shown.contains(QLatin1String("File")), source);
    }
    QCOMPARE(QLocale().language(), QLocale::Chinese);
    // Without a display name of its own, the window system is given every
    // caption exactly as the program sets it.
    QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("VelmoClien"));
}

void TstStartup::versionIsToldWithoutDatabaseOrWindow()
{
    // A copy of its own with no settings, started without any display.
    QTemporaryDir app, runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString exe = app.filePath(QStringLiteral("VelmoClien"));
    QVERIFY(QFile::copy(m_client, exe));
    QProcessEnvironment env = envFor(runtime.path());
    // With no platform or display variables, any attempt to open a window would fail. VELMO_CONF
    // is removed too, so no settings are read.
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "VELMO_CONF"})
        env.remove(QString::fromLatin1(name));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(app.path());
    p.start(exe, {QStringLiteral("--version")});
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    // The output must be exactly the program name, the version and a newline. The version must
    // begin with "2.".
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), QStringLiteral("VelmoClien %1\n").arg(velmo::programVersion()));
    QVERIFY(velmo::programVersion().startsWith(QStringLiteral("2.")));
    // Nothing was opened: no database, no lock of a running copy.
    QVERIFY(!QFile::exists(app.filePath(QStringLiteral("Data"))));
    // The runtime folder stays empty, so no lock file was made.
    QVERIFY(QDir(runtime.path()).isEmpty());
}

void TstStartup::userOutsideTheGroupIsToldOnceAndStopped()
{
    // Needs root to chown files and change ownership, and setpriv to start the client as nobody.
    // Without both, the test is skipped.
    if (geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("running the client as a user outside a group needs root and setpriv");
    // An installed copy whose settings and data belong to root and its group
    // (as the package gives them to the group velmo), started by nobody.
    QTemporaryDir root, runtime;
    const QDir r(root.path());
    QVERIFY(r.mkpath(QStringLiteral("lib")) && r.mkpath(QStringLiteral("etc")) && r.mkpath(QStringLiteral("var/Data")) &&
            r.mkpath(QStringLiteral("home")) && r.mkpath(QStringLiteral("log")));
    const auto run = [](const QStringList &args) { return QProcess::execute(args.first(), args.mid(1)); };
    // 0755 on the root, lib, etc and var lets nobody walk down to the files.
    QCOMPARE(run({QStringLiteral("chmod"), QStringLiteral("0755"), r.path(), r.filePath(QStringLiteral("lib")),
                  r.filePath(QStringLiteral("etc")), r.filePath(QStringLiteral("var"))}),
             0);
    // 2770 on var/Data leaves nobody outside both the owner and the group, so it cannot enter.
    QCOMPARE(run({QStringLiteral("chmod"), QStringLiteral("2770"), r.filePath(QStringLiteral("var/Data"))}), 0);
    const QString exe = r.filePath(QStringLiteral("lib/VelmoClien"));
    QVERIFY(QFile::copy(m_client, exe));
    QFile marker(r.filePath(QStringLiteral("lib/")) + velmo::Layout::markerName());
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.write("[Layout]\nSettings=../etc/Velmo.conf\nData=../var/Data\nHome=../var\n");
    marker.close();
    QFile conf(r.filePath(QStringLiteral("etc/Velmo.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("[Database]\nPassword=groupkey\n");
    conf.close();
    // 0640 means nobody cannot read the settings file either.
    QCOMPARE(run({QStringLiteral("chmod"), QStringLiteral("0640"), conf.fileName()}), 0);
    const QString log = r.filePath(QStringLiteral("log/messages.log"));
    // nobody must be able to write its runtime folder, its home and the message log.
    for (const QString &mine : {runtime.path(), r.filePath(QStringLiteral("home")), r.filePath(QStringLiteral("log"))})
        QCOMPARE(run({QStringLiteral("chown"), QStringLiteral("nobody"), mine}), 0);

    QProcessEnvironment env = envFor(runtime.path());
    env.remove(QStringLiteral("VELMO_CONF"));
    env.insert(QStringLiteral("HOME"), r.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), r.filePath(QStringLiteral("home/.config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), r.filePath(QStringLiteral("home/.local/share")));
    env.insert(QStringLiteral("VELMO_TEST_MSG_LOG"), log);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(r.filePath(QStringLiteral("home")));
    // --clear-groups drops every supplementary group, and the real and effective IDs become nobody
    // and nogroup.
    p.start(QStringLiteral("setpriv"),
            {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"), exe});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    // Exit code 1 is expected here, unlike the 0 of a refused second copy.
    QCOMPARE(p.exitCode(), 1);
    const QString told =
        QStringLiteral("您的账户不在 root 组中，无法打开档案数据库。请管理员执行：sudo adduser nobody root，然后重新登录系统。");
    QFile f(log);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // One box, nothing after it: no second error, no login window.
    QCOMPARE(QString::fromUtf8(f.readAll()), QStringLiteral("您好\t%1\n").arg(told));
    // The same message also goes to standard error.
    QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(told));
    QVERIFY(QDir(r.filePath(QStringLiteral("var/Data"))).isEmpty());
    // Neither a database nor a desktop launcher was made.
    QVERIFY(!QFile::exists(r.filePath(QStringLiteral("home/Desktop"))));
}

void TstStartup::wrongDatabasePasswordIsNamed()
{
    // A database made with one key, and settings that do not hold it (as
    // after installing again without the old settings file).
    QTemporaryDir work, runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    velmo::ConnectionSettings made;
    made.sqlitePath = work.filePath(QStringLiteral("Data/Adata.db"));
    made.password = QStringLiteral("the-old-key");
    // The database is created in this process with the old key.
    QVERIFY(velmo::openConnection(made));
    const QString confPath = work.filePath(QStringLiteral("Velmo.conf"));
    QFile conf(confPath);
    QVERIFY(conf.open(QIODevice::WriteOnly));
    // The settings name the database but give no Password, so the client does not open it with the
    // old key.
    conf.write(QStringLiteral("[Database]\nSqlitePath=%1\n").arg(made.sqlitePath).toUtf8());
    conf.close();
    const QString log = work.filePath(QStringLiteral("messages.log"));
    QProcessEnvironment env = envFor(runtime.path());
    env.insert(QStringLiteral("VELMO_CONF"), confPath);
    env.insert(QStringLiteral("VELMO_TEST_MSG_LOG"), log);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(work.path());
    p.start(m_client, {});
    QVERIFY(p.waitForStarted());
    const QString told =
        QStringLiteral("无法打开数据库 %1：数据库密码不正确，或数据库文件已损坏：请检查 %2 中的 Database/Password。")
            .arg(made.sqlitePath, confPath);
    const auto shown = [&] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    // The client is not expected to exit by itself, so the test waits only until the message
    // appears and then kills it.
    QTRY_VERIFY_WITH_TIMEOUT(shown().contains(told), 20000);
    p.kill();
    p.waitForFinished();
    // The raw SQLite error text must not reach the message box.
    QVERIFY2(!shown().contains(QStringLiteral("not a database")), qPrintable(shown()));
}

QTEST_MAIN(TstStartup)
#include "tst_startup.moc"
