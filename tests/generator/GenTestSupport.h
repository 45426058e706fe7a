#pragma once
// What the generator's tests share: reading a produced document with
// python-docx (an independent reader), reading a PDF's text with pdftotext,
// and building record rows.
#include "shared/Db.h"
#include "shared/tables/RowWriter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace gentest
{

// The document as docx_check.py reports it; an empty object and *error set
// when the reader refuses the file.
QJsonObject readDocx(const QString &path, QString *error);
// The text of a PDF's pages (all when first is 0), via pdftotext.
QString pdfText(const QString &pdf, int first = 0, int last = 0);
int pdfPages(const QString &pdf);

// A complete record; entries of `changes` replace or add columns.
QMap<QString, QString> sampleFields(const QMap<QString, QString> &changes = {});
velmo::Row rowOf(const QMap<QString, QString> &fields);
// The same fields as a row writer takes them.
velmo::Fields fieldsOf(const QMap<QString, QString> &fields);

// Cell (row, cell) of table 0, both from 1 (cells counted as the row holds them).
QJsonObject cell(const QJsonObject &doc, int row, int cellInRow);
QStringList rowTexts(const QJsonObject &doc, int row);
QList<int> rowSpans(const QJsonObject &doc, int row);

// The generator's test copy as the client starts it: offscreen, reading the
// installation settings conf, in workDir (where its PeiZhi.ini is). The
// test switches are set where given; the server password where db is on
// PostgreSQL. The process is prepared, not started.
struct GeneratorRun {
    QString exe;
    QString workDir;
    QString conf;
    velmo::ConnectionSettings db;
    QString runtimeDir; // XDG_RUNTIME_DIR
    QString openLog;    // VELMO_TEST_OPEN_LOG
    QString msgLog;     // VELMO_TEST_MSG_LOG
    QString saveName;   // VELMO_TEST_SAVE_NAME
};
std::unique_ptr<QProcess> generatorProcess(const GeneratorRun &run);

// The folders a generator window works in during a test, so that nothing it
// writes lands in the user's own: the working directory (with PeiZhi.ini,
// made current for the test's length), a folder where the user saves, and
// private runtime and cache folders.
struct Workspace {
    Workspace();
    ~Workspace();
    Workspace(const Workspace &) = delete;
    Workspace &operator=(const Workspace &) = delete;
    QTemporaryDir work;
    QTemporaryDir out;
    QTemporaryDir home;
    QString oldCwd;
};

} // namespace gentest
