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

// Job "004": table 008 refilled with the record (its pages as last saved,
// joined), then the keys, then the generator. Needs PeiZhi.ini to exist.
Result sendEditorPrint(QWidget *parent, const EditorSnapshot &record);
// Job "006": the keys only; PeiZhi.ini is created when missing.
Result sendListPrint(QWidget *parent, const QString &number);
// Job "002": table 008 refilled with the numbers as given, in order, then
// GongNeng (ShuJuID is left as it is), then the generator.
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
