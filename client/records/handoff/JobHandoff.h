#pragma once
// Handing print and export jobs to the document generator: the job keys in
// PeiZhi.ini, the hand-over table 008, and the start of the generator.
#include <QString>
#include <QStringList>

class QWidget;

namespace handoff
{

// The values of the record on screen, as the editors show them.
struct EditorSnapshot {
    QString number, title, category, counsellor, name, sex, age, education, occupation, phone, date;
    QString narrative, appendix; // the two free texts travel untrimmed
};

enum class Result { Started, Busy, NoSettingsFile, Failed };

// Every job gets a key of its own (PeiZhi.ini CanShu/RenWuID) that marks its
// rows of table 008, so that desks sharing the database never read or remove
// each other's rows; each row names the account logged in, which the
// generator checks again before it produces anything. Before a job's rows
// are written, the rows of this desk's earlier job and rows abandoned for
// more than a day are removed. A
// generator that cannot be started is reported ("无法启动打印程序 Tessaro："
// and the reason); the job keys are then put back as they were and the job's
// rows removed. Every job also names its operator (CanShu/CaoZuoYuan), so
// that the generator's log entries say who asked for it; the client logs
// each job handed over, or why it could not be.

// Job "004": the record (its pages as last saved, joined) into table 008,
// then the keys, then the generator. Needs PeiZhi.ini to exist.
Result sendEditorPrint(QWidget *parent, const EditorSnapshot &record);
// Job "006": one row naming the record (the generator reads the record
// itself), then the keys; PeiZhi.ini is created when missing.
Result sendListPrint(QWidget *parent, const QString &number);
// Job "002": the numbers as given, in order, into table 008, then GongNeng
// and the job key (ShuJuID is left as it is), then the generator.
Result sendBatchExport(QWidget *parent, const QStringList &numbers);
// Job "008": the same list, PDF files instead of Word documents; the
// operator's name (CanShu/CaoZuoYuan) becomes the files' author.
Result sendBatchPdfExport(QWidget *parent, const QStringList &numbers, const QString &operatorName);

// True while a generator this client started has not yet finished: its job
// keys and table must not be overwritten under it.
bool generatorBusy();
// Forget the running generator (tests).
void resetGeneratorTracking();

} // namespace handoff
