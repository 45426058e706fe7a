// PeiZhi.ini with profile-string behaviour, the installation settings, and
// the fixed date and time formats.
#include "shared/InstallSettings.h"
#include "shared/InstallSettingsTable.h"
#include "shared/Layout.h"
#include "shared/ProfileIni.h"
#include "shared/Seams.h"
#include "shared/TextFormat.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace velmo;

class TstSettings : public QObject
{
    Q_OBJECT
  private slots:
    void writesReachTheFileAtOnce();
    void otherKeysAndSectionsAreKept();
    void missingFileAndKeyReadEmpty();
    void valuesKeepTheirBlanksAndCharacters_data();
    void valuesKeepTheirBlanksAndCharacters();
    void installSettingsDefaultsAndFile();
    void readmeListsTheSettingsTable();
    void layoutOfTheProgramsFolder_data();
    void layoutOfTheProgramsFolder();
    void relativePathsStartAtTheLayoutsHome_data();
    void relativePathsStartAtTheLayoutsHome();
    void datesIgnoreTheLocale();
    void desktopOpenerAnswers_data();
    void desktopOpenerAnswers();
};

// The file is read back right after write returns, with no close or flush in between, so write
// must leave the whole file on disk by itself.
void TstSettings::writesReachTheFileAtOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("PeiZhi.ini"));
    QVERIFY(!ProfileIni::exists(path));
    // The file does not exist before this call, so write has to create both the file and the
    // section.
    QVERIFY(ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("GongNeng"), QStringLiteral("004"), path));
    QVERIFY(ProfileIni::exists(path));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    QVERIFY(text.contains(QStringLiteral("[CanShu]")));
    QVERIFY(text.contains(QStringLiteral("GongNeng=004")));
}

void TstSettings::otherKeysAndSectionsAreKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("PeiZhi.ini"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // CRLF line endings, a leading comment, a blank line and three sections. The writes below must
    // change one value and add another without disturbing any of this.
    f.write(
        "; kept "
        "comment\r\n[DengLuXinZi]\r\nZhangHao=admin\r\n\r\n[CanShu]\r\nGongNeng=002\r\nShuJuID=2017081801\r\n[Other]\r\nx=1\r\n");
    f.close();
    // Replaces a key that already exists in a middle section. The next write adds a new key to the
    // first section, which is followed by a blank line and another section.
    QVERIFY(ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("GongNeng"), QStringLiteral("006"), path));
    QVERIFY(ProfileIni::write(QStringLiteral("DengLuXinZi"), QStringLiteral("NewKey"), QStringLiteral("v"), path));
    QCOMPARE(ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("GongNeng"), path), QStringLiteral("006"));
    QCOMPARE(ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("ShuJuID"), path), QStringLiteral("2017081801"));
    QCOMPARE(ProfileIni::read(QStringLiteral("DengLuXinZi"), QStringLiteral("ZhangHao"), path), QStringLiteral("admin"));
    QCOMPARE(ProfileIni::read(QStringLiteral("DengLuXinZi"), QStringLiteral("NewKey"), path), QStringLiteral("v"));
    QCOMPARE(ProfileIni::read(QStringLiteral("Other"), QStringLiteral("x"), path), QStringLiteral("1"));
    // The same QFile is reopened after close to check the raw bytes. The leading comment must
    // still open the file.
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().startsWith("; kept comment"));
}

void TstSettings::missingFileAndKeyReadEmpty()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("PeiZhi.ini"));
    // Nothing exists yet, so the read returns an empty string rather than failing.
    QCOMPARE(ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("GongNeng"), path), QString());
    // Writing an empty value still creates the file and the section. A missing key in that section
    // and a missing section then both read empty.
    QVERIFY(ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("GongNeng"), QString(), path));
    QCOMPARE(ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("ShuJuID"), path), QString());
    QCOMPARE(ProfileIni::read(QStringLiteral("NoSection"), QStringLiteral("GongNeng"), path), QString());
    // The default path is the working directory, not the program's folder.
    const QString old = QDir::currentPath();
    // The process's working directory is switched to the temporary folder, so defaultPath must
    // resolve there. It is restored on the following lines.
    QDir::setCurrent(dir.path());
    QCOMPARE(QFileInfo(ProfileIni::defaultPath()).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    QDir::setCurrent(old);
}

void TstSettings::valuesKeepTheirBlanksAndCharacters_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << QStringLiteral("admin");
    // Leading and trailing blanks must come back unchanged, so the value is not trimmed on either
    // write or read.
    QTest::newRow("blanks around") << QStringLiteral("  管理员 ");
    // The '=' and ';' inside a value must not be taken as a key separator or a comment.
    QTest::newRow("equals and semicolon") << QStringLiteral("a=b;c");
    QTest::newRow("brackets") << QStringLiteral("[CanShu]");
    QTest::newRow("empty") << QString();
}

void TstSettings::valuesKeepTheirBlanksAndCharacters()
{
    QFETCH(QString, value);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("PeiZhi.ini"));
    QVERIFY(ProfileIni::write(QStringLiteral("DengLuXinZi"), QStringLiteral("ZhangHao"), value, path));
    // A second section is written after the tested value, to show the value does not spill into
    // the section after it.
    QVERIFY(ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("GongNeng"), QStringLiteral("004"), path));
    QCOMPARE(ProfileIni::read(QStringLiteral("DengLuXinZi"), QStringLiteral("ZhangHao"), path), value);
    QCOMPARE(ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("GongNeng"), path), QStringLiteral("004"));
    // A line break cannot make a key of its own.
    QVERIFY(ProfileIni::write(QStringLiteral("CanShu"), QStringLiteral("ShuJuID"), QStringLiteral("1\nGongNeng=007"), path));
    QCOMPARE(ProfileIni::read(QStringLiteral("CanShu"), QStringLiteral("GongNeng"), path), QStringLiteral("004"));
}

void TstSettings::installSettingsDefaultsAndFile()
{
    QTemporaryDir dir;
    // A settings file that does not exist yields the built-in defaults.
    const InstallSettings defaults = InstallSettings::load(dir.filePath(QStringLiteral("missing.conf")));
    QCOMPARE(defaults.databasePassword, QStringLiteral("!*^5tqRwZe(+mPaV~="));
    QCOMPARE(defaults.engine, Engine::SQLite);
    // The default XOR key is 8 bytes long. Its contents are not checked.
    QCOMPARE(defaults.xorKey.size(), 8);
    QVERIFY(defaults.presetPassword.isEmpty());
    QVERIFY(defaults.webAddress.isEmpty());
    QVERIFY(defaults.readError.isEmpty()); // a missing file is no fault
    QCOMPARE(defaults.connectionSettings().cacheMB, 64);

    const QString path = dir.filePath(QStringLiteral("Velmo.conf"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The engine is spelled in lower case ("postgresql") and still maps to Engine::PostgreSQL. The
    // [Database] keys feed connectionSettings(), and XorKey is given as 16 hex digits.
    f.write("[Database]\nEngine=postgresql\nHost=db.local\nPort=6543\nName=records\nUser=clinic\nPassword=s3cret\nCacheMB=16\n"
            "[Login]\nXorKey=0102030405060708\n[Print]\nPdfFile=/tmp/out.pdf\n");
    f.close();
    const InstallSettings s = InstallSettings::load(path);
    QVERIFY(s.readError.isEmpty());
    QCOMPARE(s.engine, Engine::PostgreSQL);
    const ConnectionSettings dbSettings = s.connectionSettings();
    QCOMPARE(dbSettings.host, QStringLiteral("db.local"));
    QCOMPARE(dbSettings.port, 6543);
    QCOMPARE(dbSettings.database, QStringLiteral("records"));
    QCOMPARE(dbSettings.user, QStringLiteral("clinic"));
    QCOMPARE(dbSettings.password, QStringLiteral("s3cret"));
    QCOMPARE(dbSettings.cacheMB, 16);
    // The hex text is decoded to 8 raw bytes, not kept as text.
    QCOMPARE(s.xorKey, QByteArray::fromHex("0102030405060708"));
    QCOMPARE(s.printPdfFile, QStringLiteral("/tmp/out.pdf"));
    // A file that is there but cannot be read says so (root reads any file,
    // but nobody reads a folder as a file).
    const QString unreadable = dir.filePath(QStringLiteral("folder.conf"));
    // A folder created at the settings path exists but cannot be read as a file. The expected
    // readError message carries that path through its %1.
    QVERIFY(QDir().mkpath(unreadable));
    QCOMPARE(InstallSettings::load(unreadable).readError,
             QStringLiteral("无法读取安装设置文件 %1，请联系管理员为您开通使用权限").arg(unreadable));
    // The SQLite file sits beside the executable, not in the working directory.
    QCOMPARE(QFileInfo(defaults.connectionSettings().sqlitePath).absolutePath(),
             QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Data")));
}

// The README's table of Velmo.conf keys is the programs' own table
// (InstallSettingsTable.h), row by row: the same keys in the same order, the
// same meaning and the same default. A key added, renamed or given another
// default on one side only fails here.
void TstSettings::readmeListsTheSettingsTable()
{
    // VELMO_SOURCE_DIR is a build definition that names the source tree holding README.md.
    QFile readme(QStringLiteral(VELMO_SOURCE_DIR "/README.md"));
    QVERIFY2(readme.open(QIODevice::ReadOnly), qPrintable(readme.fileName()));
    const QStringList lines = QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'));
    // Splits one Markdown table row into trimmed cells. For example, "  | `A` | b | c |" is
    // trimmed, then split on '|' into ["", " `A` ", " b ", " c ", ""]; mid(1, size-2) drops the
    // outer empties, leaving ["`A`", "b", "c"].
    const auto cells = [](const QString &line) {
        QStringList c = line.trimmed().split(QLatin1Char('|'));
        c = c.mid(1, c.size() - 2); // the empty text outside the outer bars
        for (QString &cell : c)
            cell = cell.trimmed();
        return c;
    };
    // The header line must match exactly, including its two leading blanks.
    const qsizetype header = lines.indexOf(QStringLiteral("  | Key | Meaning | Default |"));
    QVERIFY2(header >= 0, "the README has no table of settings");
    QList<QStringList> rows;
    // Starts two lines past the header to skip the separator row. It collects rows while the
    // trimmed line still begins with '|', so the first non-table line ends the scan.
    for (qsizetype i = header + 2; i < lines.size() && lines.at(i).trimmed().startsWith(QLatin1Char('|')); ++i)
        rows.append(cells(lines.at(i)));

    // std::string_view is not null-terminated, so it is converted by pointer and explicit length.
    const auto text = [](std::string_view v) { return QString::fromUtf8(v.data(), qsizetype(v.size())); };
    QStringList expected; // the whole table as it should read, for the message
    for (const SettingKey &k : kSettingKeys) {
        // The README shows defaultText if set; otherwise the value in backticks; otherwise the
        // word "empty".
        const QString shown = !k.defaultText.empty() ? text(k.defaultText)
                              : !k.value.empty()     ? QStringLiteral("`%1`").arg(text(k.value))
                                                     : QStringLiteral("empty");
        expected.append(QStringLiteral("  | `%1` | %2 | %3 |").arg(text(k.key), text(k.meaning), shown));
    }
    // The leading newline puts the expected table on its own lines in the failure messages.
    const QByteArray table = "\n" + expected.join(QLatin1Char('\n')).toUtf8();
    // The counts are checked first so that the row loop below can index `expected` for every
    // README row.
    QVERIFY2(rows.size() == qsizetype(kSettingKeys.size()), ("the README's table should read:" + table).constData());
    for (qsizetype i = 0; i < rows.size(); ++i)
        QVERIFY2(rows.at(i) == cells(expected.at(i)),
                 qPrintable(QStringLiteral("README row %1: %2\nshould read:%3")
                                .arg(i + 1)
                                .arg(rows.at(i).join(QStringLiteral(" | ")), QString::fromUtf8(table))));
}

void TstSettings::layoutOfTheProgramsFolder_data()
{
    // The marker file's text (null: no marker), then what the layout names,
    // "@" standing for the programs' folder.
    QTest::addColumn<QString>("marker");
    // In the settings and data columns below, "@" is replaced by the real programs folder before
    // comparing. An empty launcher or icon column means the layout gives none.
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("launcher");
    QTest::addColumn<QString>("icon");
    QTest::newRow("built copy: everything beside the programs")
        << QString() << false << QStringLiteral("@/Velmo.conf") << QStringLiteral("@/Data") << QString() << QString();
    QTest::newRow("installed copy: the system's places")
        << QStringLiteral("; comment\n[Layout]\nSettings=/etc/velmo/Velmo.conf\nData=/var/lib/velmo/Data\n"
                          "Launcher=/usr/bin/velmo\nIcon=velmo\n")
        << true << QStringLiteral("/etc/velmo/Velmo.conf") << QStringLiteral("/var/lib/velmo/Data")
        << QStringLiteral("/usr/bin/velmo") << QStringLiteral("velmo");
    QTest::newRow("relative places are taken from the programs' folder")
        << QStringLiteral("[Layout]\nSettings=../etc/Velmo.conf\nData=var/Data\n") << true
        << QStringLiteral("@/../etc/Velmo.conf") << QStringLiteral("@/var/Data") << QString() << QString();
    // A present but empty marker file. The test writes it because it checks isNull, not isEmpty.
    QTest::newRow("an empty marker still marks an installed copy")
        << QStringLiteral("") << true << QStringLiteral("@/Velmo.conf") << QStringLiteral("@/Data") << QString() << QString();
}

void TstSettings::layoutOfTheProgramsFolder()
{
    QFETCH(QString, marker);
    QTemporaryDir dir;
    const QString programs = dir.filePath(QStringLiteral("programs"));
    QVERIFY(QDir().mkpath(programs));
    // A null marker writes no file at all. That is the only case that gives a built copy.
    if (!marker.isNull()) {
        QFile f(QDir(programs).filePath(Layout::markerName()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(marker.toUtf8());
    }
    // For example, with programs at T/programs, "@/../etc/Velmo.conf" becomes
    // T/programs/../etc/Velmo.conf and cleans to T/etc/Velmo.conf.
    const auto expanded = [&](const QString &v) { return QDir::cleanPath(QString(v).replace(QLatin1Char('@'), programs)); };
    const Layout l = Layout::forProgramsIn(programs);
    // QTEST compares against the "installed" column by name, without a QFETCH.
    QTEST(l.installed, "installed");
    QFETCH(QString, settings);
    QFETCH(QString, data);
    QFETCH(QString, launcher);
    // Both sides are cleaned, so a layout that keeps "../" in its path still compares equal.
    QCOMPARE(QDir::cleanPath(l.settingsFile), expanded(settings));
    QCOMPARE(QDir::cleanPath(l.dataFolder), expanded(data));
    QCOMPARE(l.launcher, launcher);
    QTEST(l.iconName, "icon");
}

void TstSettings::relativePathsStartAtTheLayoutsHome_data()
{
    // The marker beside the programs (null: a built copy), the settings'
    // keys, then the database and the backup folder they give, "@" standing
    // for the programs' folder and "~" for the test's root.
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("conf");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("backups");
    // The '~' characters are replaced by the test's root before the marker is written (see the
    // write below), so the installed layout names absolute places in the temporary tree. Home is
    // given explicitly here.
    const QString installed = QStringLiteral("[Layout]\nSettings=~/etc/velmo/Velmo.conf\nData=~/var/lib/velmo/Data\n"
                                             "Home=~/var/lib/velmo\n");
    QTest::newRow("built copy: from the programs' folder")
        << QString() << QStringLiteral("[Backup]\nFolder=Backups\n[Database]\nSqlitePath=Other/A.db\n")
        << QStringLiteral("@/Other/A.db") << QStringLiteral("@/Backups");
    QTest::newRow("installed copy: from its data's home, never from its programs' folder")
        << installed << QStringLiteral("[Backup]\nFolder=Backups\n[Database]\nSqlitePath=Other/A.db\n")
        << QStringLiteral("~/var/lib/velmo/Other/A.db") << QStringLiteral("~/var/lib/velmo/Backups");
    // With no Home key, the home is the folder above Data, here ~/srv/velmo. So "../Backups"
    // resolves to ~/srv/Backups, and the database defaults to Data/Adata.db.
    QTest::newRow("installed copy without a home: the folder above its data")
        << QStringLiteral("[Layout]\nData=~/srv/velmo/Data\n") << QStringLiteral("[Backup]\nFolder=../Backups\n")
        << QStringLiteral("~/srv/velmo/Data/Adata.db") << QStringLiteral("~/srv/Backups");
    // A null conf writes an empty settings file. The database then defaults to Data/Adata.db and
    // backups to Data/Backup.
    QTest::newRow("installed copy: defaults beside the database")
        << installed << QString() << QStringLiteral("~/var/lib/velmo/Data/Adata.db")
        << QStringLiteral("~/var/lib/velmo/Data/Backup");
    QTest::newRow("installed copy: absolute paths stand")
        << installed << QStringLiteral("[Backup]\nFolder=/mnt/disk2/velmo\n[Database]\nSqlitePath=/srv/A.db\n")
        << QStringLiteral("/srv/A.db") << QStringLiteral("/mnt/disk2/velmo");
    // Even with the server engine, sqlitePath is still derived. An empty [Backup] section falls
    // back to Data/Backup.
    QTest::newRow("installed copy on a server: backups in its data folder")
        << installed << QStringLiteral("[Database]\nEngine=postgresql\n[Backup]\n")
        << QStringLiteral("~/var/lib/velmo/Data/Adata.db") << QStringLiteral("~/var/lib/velmo/Data/Backup");
}

void TstSettings::relativePathsStartAtTheLayoutsHome()
{
    QFETCH(QString, marker);
    QFETCH(QString, conf);
    QTemporaryDir dir;
    // The programs sit at usr/lib/velmo inside the root, so the installed rows can show that their
    // paths do not come from this folder.
    const QString programs = dir.filePath(QStringLiteral("usr/lib/velmo"));
    QVERIFY(QDir().mkpath(programs));
    // Takes v by value because replace changes it in place. Both markers are expanded before the
    // path is cleaned.
    const auto expanded = [&](QString v) {
        return QDir::cleanPath(v.replace(QLatin1Char('@'), programs).replace(QLatin1Char('~'), dir.path()));
    };
    if (!marker.isNull()) {
        QFile f(QDir(programs).filePath(Layout::markerName()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QString(marker).replace(QLatin1Char('~'), dir.path()).toUtf8());
    }
    const QString confPath = dir.filePath(QStringLiteral("Velmo.conf"));
    QFile f(confPath);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(conf.toUtf8());
    f.close();
    // Both objects are built from the files written above. The layout is passed into the two calls
    // below so that relative paths resolve from its home.
    const Layout layout = Layout::forProgramsIn(programs);
    const InstallSettings s = InstallSettings::load(confPath);
    QFETCH(QString, database);
    QFETCH(QString, backups);
    QCOMPARE(s.connectionSettings(layout).sqlitePath, expanded(database));
    QCOMPARE(s.backupDirectory(layout), expanded(backups));
}

void TstSettings::datesIgnoreTheLocale()
{
    // The default locale is set to one whose digits and conventions differ from the fixed formats,
    // so any formatting that follows the default locale would fail the comparisons below.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    const QDateTime dt(QDate(2017, 8, 18), QTime(14, 5, 9));
    QCOMPARE(formatDate(dt.date()), QStringLiteral("2017-08-18"));
    QCOMPARE(formatTime(dt.time()), QStringLiteral("14:05:09"));
    QCOMPARE(formatDateTime(dt), QStringLiteral("2017-08-18 14:05:09"));
    // A compact yyyyMMdd stamp without separators.
    QCOMPARE(dateStamp(dt.date()), QStringLiteral("20170818"));
    QCOMPARE(parseDate(QStringLiteral("2017-08-18")), QDate(2017, 8, 18));
    // Only the yyyy-MM-dd form parses. A day-first dotted date gives an invalid QDate.
    QVERIFY(!parseDate(QStringLiteral("18.08.2017")).isValid());
    // With a fixed time set, Clock::today returns its date.
    Clock::setFixed(dt);
    QCOMPARE(Clock::today(), QDate(2017, 8, 18));
    // The clock is given a null QDateTime and the default locale is set back to C, so later tests
    // do not run under this test's settings.
    Clock::setFixed(QDateTime());
    QLocale::setDefault(QLocale::c());
}

void TstSettings::desktopOpenerAnswers_data()
{
    // What the desktop's opener (xdg-open) does, and whether "open" counts as done.
    QTest::addColumn<QString>("opener");
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<bool>("opened");
    // Each row's command is what a script named xdg-open runs after recording its argument. Its
    // last command's exit status is what openFile sees.
    QTest::newRow("a program for the type") << QStringLiteral("exit 0") << true << true;
    QTest::newRow("no program for the type") << QStringLiteral("exit 3") << true << false;
    QTest::newRow("the program failed") << QStringLiteral("exit 4") << true << false;
    // The opener sleeps 6 seconds before succeeding. This row still expects success, and the
    // elapsed-time check below requires openFile to return within 5 seconds.
    QTest::newRow("still busy with the program") << QStringLiteral("sleep 6; exit 0") << true << true;
    // The document is never created. openFile must report failure even though the opener would
    // exit with 0.
    QTest::newRow("no such file") << QStringLiteral("exit 0") << false << false;
}

void TstSettings::desktopOpenerAnswers()
{
    QFETCH(QString, opener);
    QFETCH(bool, fileThere);
    QFETCH(bool, opened);
    Shell::hooks().openUrl = {};
    QTemporaryDir bin;
    const QString asked = bin.filePath(QStringLiteral("asked"));
    {
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script writes its first argument, with no trailing newline, into the "asked" file,
        // then runs the row's command.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n%2\n").arg(asked, opener).toUtf8());
        script.close();
        // The script needs the owner's execute bit to be run from PATH.
        QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
    }
    const QByteArray path = qgetenv("PATH");
    // The temporary bin folder is put first on PATH, so this xdg-open is found before the
    // system's. PATH is restored right after the call, before any check that could return early.
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    // The name holds a space and CJK characters. The check at the end shows it reaches the opener
    // as one unchanged argument.
    const QString document = bin.filePath(QStringLiteral("预览 文档.doc"));
    if (fileThere) {
        // Opening the file for writing creates it empty. It is closed when f leaves the block.
        QFile f(document);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QElapsedTimer took;
    took.start();
    const bool result = Shell::openFile(document);
    qputenv("PATH", path);
    QCOMPARE(result, opened);
    // A program that keeps the opener busy is not waited for.
    QVERIFY(took.elapsed() < 5000);
    // Checked only when the file exists, since the missing-file row says nothing about whether the
    // opener ran.
    if (fileThere) {
        QFile a(asked);
        QVERIFY(a.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(a.readAll()), document);
    }
}

QTEST_GUILESS_MAIN(TstSettings)
#include "tst_settings.moc"
