/*
 * Helpers for the generator tests that run outside tools and read back what they print. readDocx
 * runs a Python script under /usr/bin/python3 and parses its stdout as JSON; pdfText and pdfPages
 * run pdftotext and pdfinfo. cell, rowTexts and rowSpans index the first table of the object
 * readDocx returns, counting rows and cells from 1. sampleFields builds one complete record as a
 * sorted map, which fieldsOf and rowOf copy into the types the tables take. generatorProcess
 * prepares a QProcess for the generator without starting it, and Workspace points the working
 * directory and the XDG runtime and cache folders at temporary folders for its lifetime.
 */
#include "GenTestSupport.h"

#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>

namespace gentest
{

QJsonObject readDocx(const QString &path, QString *error)
{
    QProcess p;
    // Debian's interpreter, which has python3-docx; not whatever python3 is first on PATH.
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VELMO_DOCX_CHECK), path});
    // Any of three failures ends here: no finish within 60 s, a crash, or a non-zero exit. The
    // script's stderr becomes the error, or a fixed text when it wrote none, and the result is an
    // empty object.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError());
        if (error->isEmpty())
            *error = QStringLiteral("docx_check.py did not finish");
        return {};
    }
    // The script's stdout must be one JSON document; a parse error's text is returned as the
    // error.
    QJsonParseError pe;
    const QJsonDocument d = QJsonDocument::fromJson(p.readAllStandardOutput(), &pe);
    if (pe.error != QJsonParseError::NoError) {
        *error = pe.errorString();
        return {};
    }
    // Cleared on success, so a caller can reuse one error string across calls.
    error->clear();
    // A top-level array would give an empty object here, which callers treat as a failure to read.
    return d.object();
}

QString pdfText(const QString &pdf, int first, int last)
{
    QStringList args;
    // Only a positive first limits the pages, and last is then used as given: pdfText(pdf, 2, 2)
    // runs pdftotext -f 2 -l 2 pdf -. pdfText(pdf) ignores last and reads every page.
    if (first > 0)
        args << QStringLiteral("-f") << QString::number(first) << QStringLiteral("-l") << QString::number(last);
    // The output name "-" makes pdftotext write to stdout, which is read back below.
    args << pdf << QStringLiteral("-");
    QProcess p;
    p.start(QStringLiteral("pdftotext"), args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(60000);
    // The multiline option lets ^ match at each line start, so the Pages line is found anywhere in
    // pdfinfo's output.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
                                          .match(QString::fromUtf8(p.readAllStandardOutput()));
    // -1 when no Pages line came out, for instance when pdfinfo is missing or refuses the file.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QMap<QString, QString> sampleFields(const QMap<QString, QString> &changes)
{
    QMap<QString, QString> f{
        {QStringLiteral("I_BianBho"), QStringLiteral("2024031502")},
        {QStringLiteral("C_MingCheng"), QStringLiteral("咨询记录：000012")},
        {QStringLiteral("C_LieBie"), QStringLiteral("焦虑")},
        {QStringLiteral("C_ZiXunShi"), QStringLiteral("王老师")},
        {QStringLiteral("C_XingMing"), QStringLiteral("张三")},
        {QStringLiteral("C_XingBie"), QStringLiteral("男")},
        {QStringLiteral("I_NianLing"), QStringLiteral("34")},
        {QStringLiteral("C_XueLi"), QStringLiteral("本科")},
        {QStringLiteral("C_ZhiYe"), QStringLiteral("教师")},
        {QStringLiteral("C_DianHua"), QStringLiteral("13800138000")},
        {QStringLiteral("C_JianYaoXuShu"), QStringLiteral("来访者自述近期睡眠不好。")},
        {QStringLiteral("C_ZiXunJiLu1"), QStringLiteral("PAGEONE 第一页的咨询记录。")},
        {QStringLiteral("C_ZiXunJiLu2"), QStringLiteral("PAGETWO")},
        {QStringLiteral("C_ZiXunJiLu3"), QStringLiteral("PAGETHREE")},
        {QStringLiteral("C_ZiXunJiLu4"), QStringLiteral("PAGEFOUR")},
        {QStringLiteral("C_FuLu1"), QStringLiteral("附录：量表结果。")},
        {QStringLiteral("D_RiQi"), QStringLiteral("2024-03-15")},
    };
    // Entries of changes overwrite or add: {"C_XingMing", "李四"} replaces 张三, and an unknown key
    // becomes a new column.
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
        f[it.key()] = it.value();
    return f;
}

velmo::Fields fieldsOf(const QMap<QString, QString> &fields)
{
    velmo::Fields f;
    // QMap iterates in key order, so fields are inserted sorted by column name.
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        f.insert(it.key(), it.value());
    return f;
}

velmo::Row rowOf(const QMap<QString, QString> &fields)
{
    velmo::Row r;
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        r.set(it.key(), it.value());
    return r;
}

QJsonObject cell(const QJsonObject &doc, int row, int cellInRow)
{
    // Both numbers count from 1. An index past the end yields an undefined QJsonValue, so the
    // result is an empty object, not a crash.
    return doc[QStringLiteral("tables")][0][QStringLiteral("cells")][row - 1][cellInRow - 1].toObject();
}

QStringList rowTexts(const QJsonObject &doc, int row)
{
    QStringList t;
    // The texts of one row (from 1) of table 0, in cell order; a row past the end gives an empty
    // list.
    for (const QJsonValue &c : doc[QStringLiteral("tables")][0][QStringLiteral("cells")][row - 1].toArray())
        t << c[QStringLiteral("text")].toString();
    return t;
}

QList<int> rowSpans(const QJsonObject &doc, int row)
{
    QList<int> s;
    for (const QJsonValue &c : doc[QStringLiteral("tables")][0][QStringLiteral("cells")][row - 1].toArray())
        s << c[QStringLiteral("span")].toInt();
    return s;
}

std::unique_ptr<QProcess> generatorProcess(const GeneratorRun &run)
{
    auto p = std::make_unique<QProcess>();
    // Starts from this process's environment, so PATH and display settings carry over, then forces
    // the offscreen platform and the conf path.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VELMO_CONF"), run.conf);
    const QList<QPair<QString, QString>> optional{{QStringLiteral("XDG_RUNTIME_DIR"), run.runtimeDir},
                                                  {QStringLiteral("VELMO_TEST_OPEN_LOG"), run.openLog},
                                                  {QStringLiteral("VELMO_TEST_MSG_LOG"), run.msgLog},
                                                  {QStringLiteral("VELMO_TEST_SAVE_NAME"), run.saveName}};
    // Empty fields are left out rather than set empty, so the generator sees those variables as
    // unset.
    for (const auto &[name, value] : optional)
        if (!value.isEmpty())
            env.insert(name, value);
    // Only PostgreSQL gets the password, through PGPASSWORD; other engines get no password
    // variable.
    if (run.db.engine == velmo::Engine::PostgreSQL)
        env.insert(QStringLiteral("PGPASSWORD"), run.db.password);
    p->setProcessEnvironment(env);
    p->setWorkingDirectory(run.workDir);
    // The child's stderr goes straight to the test's stderr, while stdout stays readable by the
    // caller.
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->setProgram(run.exe);
    return p;
}

Workspace::Workspace()
{
    // The run folder is made owner-only before XDG_RUNTIME_DIR points at it. The cache folder is
    // only named here, not created.
    QDir(home.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(home.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.filePath(QStringLiteral("run"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
    // The members are already constructed when the body runs, so work exists before it becomes the
    // current directory.
    oldCwd = QDir::currentPath();
    QDir::setCurrent(work.path());
}

Workspace::~Workspace()
{
    // The destructor body runs before the QTemporaryDir members are destroyed, so the process
    // leaves work before that folder is removed.
    QDir::setCurrent(oldCwd);
}

} // namespace gentest
