#pragma once
// The document generator's one window. The client starts the program once
// per job: the window reads the job from PeiZhi.ini when it is created, and
// 300 ms later its timer runs the job's operation, an item of PopupMenu1.
// Every job ends the program itself; closing the window empties the job keys.
#include "BatchExport.h"
#include "JobLog.h"
#include "RecordDocument.h"
#include "shared/Db.h"

#include <QStringList>
#include <QWidget>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QTimer;

namespace YTessaro
{
// The job code (CanShu/GongNeng) and the record number (CanShu/ShuJuID), read once.
extern QString GongNeng;
extern QString ShuJuID;
// The key of the job's rows of table 008 (CanShu/RenWuID); empty for a job
// written without one, whose rows carry none.
extern QString RenWuID;
// The operator who asked for the job (CanShu/CaoZuoYuan): the log names
// them, and a PDF export makes them the files' author.
extern QString CaoZuoYuan;
} // namespace YTessaro

// The export jobs' save dialog.
struct TSaveDialog {
    QString Title;
    QString Filter;     // Qt's filter syntax
    QString DefaultExt; // ".doc", or empty for none
    QString FileName;
    bool Execute(QWidget *owner);
};

class THTessaro : public QWidget
{
    Q_OBJECT
  public:
    explicit THTessaro(QWidget *parent = nullptr);

    QLabel *Label1;
    QMenu *PopupMenu1;
    QAction *N1, *N2, *N3, *N4, *N5, *N6, *N8, *N9;
    QTimer *Timer1;
    TSaveDialog SaveDialog1;
    velmo::Row ZiZiXindangZnXiangXi_005; // the record being laid out
    velmo::Rows TSQL;                    // the Word-edit record

    void FormCreate();
    void FormShow();
    void Timer1Timer();
    void FormClose();

    // The job operations.
    void N1Click(); // "单独导出" 001
    void N2Click(); // "批量导出" 002
    void N3Click(); // "直接打印" 003
    void N4Click(); // "预览打印" 004
    void N5Click(); // "直接导出" 005
    void N6Click(); // "直接预览" 006
    void N8Click(); // "Word编辑" 007
    void N9Click(); // "批量导出PDF" 008

    // True once the program has been told to end.
    bool Terminated() const { return m_terminated; }
    // Every status text shown, in order.
    const QStringList &statusHistory() const { return m_statusHistory; }
    // Where previews are saved: "Word.doc" in the user's private preview folder.
    static QString PreviewFileName();

  protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

  private:
    void Status(const QString &text);
    // Jobs 002 and 008: the save dialog of a batch; false when cancelled.
    bool ChooseSaveName(const QString &kind, const QString &defaultExt);
    // Jobs 002 and 008: the dialog, the list and the batch's names (once the
    // leftovers of a killed batch are gone); none when the job ends there.
    std::optional<tessaro::BatchNames> BeginBatch(const QString &kind, const QString &extension, QStringList &list);
    // The batch's final message: information when every record was written.
    void ShowBatchOutcome(const tessaro::BatchOutcome &outcome);
    void Terminate();
    // The job's rows of table 008 are no longer needed once it ends, however it ends.
    void EndJob();
    // "open" of a document just written; when the desktop cannot open it the
    // user learns where it was saved.
    void OpenDocument(const QString &path);
    // Runs a job operation once the access check allows it; an error it
    // raises goes to the error box and leaves the window open.
    void RunJob(void (THTessaro::*job)());
    // Asks the access check for the job's rows before anything is laid out
    // or a save dialog asked. A job none of whose records may be produced
    // ends here with one message (false); a batch goes on with the rows
    // allowed, and its summary names the ones refused.
    bool MayProduce(void (THTessaro::*job)());
    // Where a one-record job reads its record.
    enum class RecordSource {
        JobRow,       // the job's row of table 008: the editor's snapshot
        StoredRecord, // the record of table 005
    };
    // Reads ZiZiXindangZnXiangXi_005 by ShuJuID; false when there is none.
    bool ReadRecord(RecordSource source);
    // The pages text of the record read: table 008 already holds the four
    // pages in C_ZiXunJiLu1; a row of 005 has them joined here.
    QString PagesText(RecordSource source) const;
    tessaro::SignOff SignOffOf(RecordSource source) const;
    // Jobs 001 and 005: the cell layout saved to the file chosen in the dialog.
    void ExportToChosenFile(RecordSource source);
    // Jobs 004 and 006: the preview saved as "Word.doc" in the private preview folder.
    void SavePreview(RecordSource source, tessaro::Layout layout);

    // The log of this job: the records done, written with its end.
    tessaro::JobLog m_log;
    bool m_terminated = false;
    bool m_jobEnded = false;
    bool m_placed = false;
    QStringList m_statusHistory;
    // A batch's list as the access check left it: the rows allowed, and the
    // numbers of the rows refused.
    QStringList m_batchList;
    QStringList m_refused;
};

extern THTessaro *HTessaro;
