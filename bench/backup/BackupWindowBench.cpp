// Times what a user waits for in the client's backup paths beside the same
// backup made by `VelmoClien --backup`, on one fresh encrypted SQLite file:
//
// - the command line: the built client started as a process, as a timer job
//   starts it, to its end; and the same backup called in this process;
// - the window "数据备份与恢复": from the click on 立即备份 to its success message;
// - the log window "操作日志": from the click on 验证日志 to its message, the log
//   holding 25 entries at the first run (each run adds its own), beside the
//   same check called directly;
// - the digest of the records that every backup and every check computes;
// - the automatic backup when the client is left: ExitBackup from its start
//   to its end, and the exit screen from the start of its countdown to the
//   end of the program (its fade included), with a click on 直接退出 at once
//   and with the countdown left to run.
//
//   backup_window_bench [--records N] [--runs R] [--client PATH] [--parts backup,log,countdown]
//
// N defaults to 50, R to 3 (after one warm-up of each); PATH to the
// VelmoClien of this build. Each figure is the median of the R runs. The
// client's windows run offscreen, message boxes answered in place.
#include "common/FillRecords.h"
#include "common/TestSupport.h"

#include "audit/YCaoZuoRiZhi.h"
#include "backup/ExitBackup.h"
#include "backup/YShuJuBeiFen.h"
#include "shared/DataModule.h"
#include "shared/InstallSettings.h"
#include "shared/MessageBox.h"
#include "shared/TextFormat.h"
#include "shared/audit/AuditLog.h"
#include "shared/backup/Backup.h"
#include "shared/backup/BackupTexts.h"
#include "shell/YDaoRu.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace velmo;

namespace
{

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

// Pads to `columns` as a terminal shows it: a Chinese character takes two.
QByteArray padded(const QString &text, int columns)
{
    int width = 0;
    for (const QChar ch : text)
        width += ch.unicode() >= 0x2e80 ? 2 : 1;
    return (text + QString(qMax(0, columns - width), QLatin1Char(' '))).toUtf8();
}

QString joined(const QList<double> &v)
{
    QStringList parts;
    for (double d : v)
        parts << QString::number(d, 'f', 2);
    return parts.join(QLatin1Char(' '));
}

// Answers every box at once, keeps its text, and ends the wait for it.
struct Boxes {
    QStringList texts;
    QEventLoop *waiting = nullptr;
    QElapsedTimer *clock = nullptr;
    double shownAfter = 0;
    Boxes()
    {
        Msg::setResponder([this](const MsgCall &call) {
            if (clock)
                shownAfter = clock->nsecsElapsed() / 1e9;
            texts << call.text;
            if (waiting)
                waiting->quit();
            return call.yesNo ? MsgAnswer::Yes : MsgAnswer::Ok;
        });
    }
    ~Boxes() { Msg::setResponder({}); }
    // Runs `act` and waits for the next box; the seconds until it was shown.
    double timeToBox(const std::function<void()> &act, const char *what)
    {
        const qsizetype before = texts.size();
        QEventLoop loop;
        QElapsedTimer e;
        waiting = &loop;
        clock = &e;
        e.start();
        act();
        if (texts.size() == before)
            loop.exec();
        waiting = nullptr;
        clock = nullptr;
        if (texts.size() == before)
            qFatal("%s: no message", what);
        return shownAfter;
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    if (!args.contains(QStringLiteral("--records")))
        args << QStringLiteral("--records") << QStringLiteral("50");
    QString client = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../out/VelmoClien"));
    if (const qsizetype i = args.indexOf(QStringLiteral("--client")); i > 0 && i + 1 < args.size()) {
        client = args.at(i + 1);
        args.remove(i, 2);
    }
    QStringList parts = {QStringLiteral("backup"), QStringLiteral("log"), QStringLiteral("countdown")};
    if (const qsizetype i = args.indexOf(QStringLiteral("--parts")); i > 0 && i + 1 < args.size()) {
        parts = args.at(i + 1).split(QLatin1Char(','));
        args.remove(i, 2);
    }
    bench::PracticeFile practice(args, 3);
    const int runs = practice.runs;
    const qint64 records = practice.records;
    const ConnectionSettings &dbSettings = practice.dbSettings;
    QTemporaryDir &tmp = practice.tmp;

    // This desk's last look at the log, and the folder dialogs' memory,
    // stay in the run's own folder.
    const QString home = tmp.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")));
    // One settings file for the process started and for this one.
    const QString conf = tmp.filePath(QStringLiteral("Velmo.conf"));
    {
        QSettings s(conf, QSettings::IniFormat);
        s.setValue(QStringLiteral("Database/Engine"), QStringLiteral("sqlite"));
        s.setValue(QStringLiteral("Database/Password"), dbSettings.password);
        s.setValue(QStringLiteral("Database/SqlitePath"), dbSettings.sqlitePath);
        s.setValue(QStringLiteral("Backup/Folder"), tmp.filePath(QStringLiteral("Backup")));
        s.setValue(QStringLiteral("Backup/Keep"), 100);
    }
    qputenv("VELMO_CONF", QFile::encodeName(conf));

    try {
        practice.open()->query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        std::printf("%lld records, file %.1f MB, %d runs per figure (after one warm-up), median in seconds\n\n", records,
                    QFileInfo(dbSettings.sqlitePath).size() / 1048576.0, runs);
        std::fflush(stdout);

        // The client as it runs: its data module open, an administrator logged in.
        TData = new TTData(&app);
        TData->open(dbSettings);
        test::logInAsAdministrator();
        Boxes boxes;

        const auto commandLine = [&] {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
                env.remove(QString::fromLatin1(name));
            p.setProcessEnvironment(env);
            p.start(client, {QStringLiteral("--backup")});
            if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
                qFatal("VelmoClien --backup failed: %s", p.readAllStandardError().constData());
        };
        const auto inProcess = [&] {
            backup::makeBackup(dbSettings, backup::Settings::from(InstallSettings::current()), backup::Kind::Manual);
        };
        const QString success = backup::texts::succeeded(records);
        const auto window = [&]() -> double {
            THShuJuBeiFen w;
            w.show();
            auto *button = w.findChild<QPushButton *>(QStringLiteral("LiJiBeiFen"));
            const double s = boxes.timeToBox([&] { button->click(); }, "立即备份");
            if (boxes.texts.last() != success)
                qFatal("立即备份: %s", qPrintable(boxes.texts.last()));
            return s;
        };
        // The automatic backup is due once the newest good backup is a day
        // old: each run leaves two days later than the one before.
        int leaving = 0;
        const auto dueLater = [&] { Clock::setFixed(QDateTime::currentDateTime().addDays(2 * ++leaving)); };
        const auto exitBackup = [&]() -> double {
            dueLater();
            ExitBackup b;
            QEventLoop loop;
            bool ok = false;
            QObject::connect(&b, &ExitBackup::finished, &loop, [&](bool done) {
                ok = done;
                loop.quit();
            });
            QElapsedTimer e;
            e.start();
            if (!b.startIfDue())
                qFatal("exit backup: not due");
            loop.exec();
            const double s = e.nsecsElapsed() / 1e9;
            Clock::setFixed(QDateTime());
            if (!ok)
                qFatal("exit backup failed");
            return s;
        };
        const auto exitScreen = [&](bool clickAtOnce) -> double {
            dueLater();
            THDaoRu screen;
            QEventLoop loop;
            THDaoRu::endProgramHandler() = [&] { loop.quit(); };
            screen.show();
            QElapsedTimer e;
            e.start();
            screen.startCountdown();
            if (!screen.ZiDongBeiFen->isRunning())
                qFatal("exit screen: no backup");
            if (clickAtOnce)
                screen.ZhiJieTuiChuClick();
            loop.exec();
            const double s = e.nsecsElapsed() / 1e9;
            Clock::setFixed(QDateTime());
            return s;
        };

        const auto seconds = [](const std::function<void()> &f) {
            QElapsedTimer e;
            e.start();
            f();
            return e.nsecsElapsed() / 1e9;
        };
        // Each round runs every path once, so that other work on the machine
        // weighs on all alike.
        QList<double> tCommand, tDirectBackup, tWindow, tExit, tScreen, tCountdown;
        for (int r = 0; parts.contains(QStringLiteral("backup")) && r <= runs; ++r) {
            const double c = seconds(commandLine);
            const double d = seconds(inProcess);
            const double w = window();
            const double x = exitBackup();
            const double s = exitScreen(true);
            const double n = parts.contains(QStringLiteral("countdown")) ? exitScreen(false) : 0;
            if (r == 0)
                continue; // the warm-up
            tCommand << c;
            tDirectBackup << d;
            tWindow << w;
            tExit << x;
            tScreen << s;
            tCountdown << n;
        }

        // The log as the earlier measurement had it: 25 entries.
        const qint64 have = audit::count(*TData->openAnother(), {});
        for (qint64 i = have; i < 25; ++i)
            audit::record(db(), audit::Event::LoginSucceeded, {}, QStringLiteral("bench"));
        const qint64 entries = audit::count(*TData->openAnother(), {});
        const QString backupFolder = InstallSettings::current().backupDirectory();
        QList<double> tVerify, tDirect, tDigest;
        for (int r = 0; parts.contains(QStringLiteral("log")) && r <= runs; ++r) {
            QElapsedTimer e;
            e.start();
            {
                auto c = TData->openAnother();
                const audit::Verification v = audit::verifyWithWitnesses(*c, dbSettings, backupFolder);
                if (!v.intact)
                    qFatal("the log is not intact");
            }
            const double d = e.nsecsElapsed() / 1e9;
            const double g = seconds([&] { audit::anchorOf(dbSettings); });
            THCaoZuoRiZhi w;
            w.show();
            auto *button = w.findChild<QPushButton *>(QStringLiteral("YanZheng"));
            const double v = boxes.timeToBox([&] { button->click(); }, "验证日志");
            if (r == 0)
                continue;
            tDirect << d;
            tVerify << v;
            tDigest << g;
        }

        const auto row = [&](const QString &what, const QList<double> &t, const QList<double> &base) {
            if (t.isEmpty() || base.isEmpty())
                return;
            std::printf("%s %8.2f %7.2fx   %s\n", padded(what, 50).constData(), median(t), median(t) / median(base),
                        qPrintable(joined(t)));
        };
        std::printf("%s %8s %8s   %s\n", padded(QString(), 50).constData(), "median", "ratio", "runs");
        row(QStringLiteral("VelmoClien --backup (process, start to end)"), tCommand, tCommand);
        row(QStringLiteral("makeBackup (called in this process)"), tDirectBackup, tCommand);
        row(QStringLiteral("立即备份 (click to success message)"), tWindow, tCommand);
        row(QStringLiteral("exit backup (ExitBackup, start to end)"), tExit, tCommand);
        row(QStringLiteral("exit screen, 直接退出 at once (to the end)"), tScreen, tCommand);
        if (parts.contains(QStringLiteral("countdown")))
            row(QStringLiteral("exit screen, countdown left to run (to the end)"), tCountdown, tCommand);
        if (!tVerify.isEmpty())
            std::printf("\nlog of %lld entries at the first run\n", entries);
        row(QStringLiteral("verifyWithWitnesses (direct call)"), tDirect, tDirect);
        row(QStringLiteral("验证日志 (click to message)"), tVerify, tDirect);
        // The digest of every record that each backup's note keeps and the
        // check compares: a share of both.
        row(QStringLiteral("records digest (audit::anchorOf)"), tDigest, tDirect);
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    delete TData;
    TData = nullptr;
    return 0;
}
