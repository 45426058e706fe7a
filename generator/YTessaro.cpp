/*
 * A small status window that runs one generator job, named in the profile, and then exits. The
 * constructor builds a menu that is attached to nothing, with one action per job code, and starts
 * a timer. On the first timeout the timer stops itself and triggers the action whose code matches
 * GongNeng. Each action goes through RunJob: MayProduce checks access to the job's rows, then the
 * job method reads the record, builds the Word document in a layout, and saves, prints or previews
 * it. Each job ends by logging and calling Terminate. MayProduce fills m_batchList and m_refused
 * for the batch jobs, and ReadRecord fills ZiZiXindangZnXiangXi_005 for PagesText and SignOffOf.
 */
#include "YTessaro.h"

#include "BatchExport.h"
#include "JobAccess.h"
#include "PreviewFolder.h"
#include "PreviewWindow.h"
#include "RecordDocument.h"
#include "YTdata.h"
#include "shared/JobProtocol.h"
#include "shared/MessageBox.h"
#include "shared/ProfileIni.h"
#include "shared/SafeFile.h"
#include "shared/Seams.h"
#include "shared/tables/RecordTable.h"
#include "shared/tables/TempRecordTable.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <optional>

THTessaro *HTessaro = nullptr;

namespace YTessaro
{
// FormCreate fills these four from the job section of the profile, read under the code, number,
// job and operator keys in that order. They stay empty when the profile is missing or not trusted.
QString GongNeng;
QString ShuJuID;
QString RenWuID;
QString CaoZuoYuan;
} // namespace YTessaro

using namespace YTessaro;
using tessaro::Layout;
namespace job = velmo::JobProtocol;

namespace
{
// The filter for every Word save; ChooseSaveName gives PDF saves their own filter instead.
const QString kSaveFilter = QStringLiteral("Microsoft Office Word文件(*.doc)");
} // namespace

// Drops one leading dot, so ".doc" and "doc" give the same suffix. An empty returned name counts
// as no choice and yields false.
bool TSaveDialog::Execute(QWidget *owner)
{
    QString suffix = DefaultExt;
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    FileName = velmo::Shell::getSaveFileName(owner, Title, Filter, suffix);
    return !FileName.isEmpty();
}

THTessaro::THTessaro(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HTessaro"));
    setWindowTitle(QStringLiteral("您好"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // A fixed size; FormShow places this frame at the screen's bottom-right corner.
    setFixedSize(346, 40);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::HighlightedText));
    setPalette(pal);
    setAutoFillBackground(true);

    Label1 = new QLabel(QStringLiteral("系统正在更改数据中，请等待 . . . . . ."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(14);
    f.setBold(true);
    Label1->setFont(f);
    QPalette lp = Label1->palette();
    lp.setColor(QPalette::WindowText, Qt::red);
    Label1->setPalette(lp);
    Label1->setGeometry(22, 11, 243, 17);

    PopupMenu1 = new QMenu(this); // attached to nothing: the timer runs its items
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Every item runs its job through RunJob, so each job gets the access check and the error
    // handling in the same way.
    auto item = [this](const char *name, const QString &caption, void (THTessaro::*job)()) {
        QAction *a = PopupMenu1->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, job] { RunJob(job); });
        return a;
    };
    N1 = item("N1", job::caption(job::ExportJobRow), &THTessaro::N1Click);
    N2 = item("N2", job::caption(job::BatchExport), &THTessaro::N2Click);
    N3 = item("N3", job::caption(job::PrintStored), &THTessaro::N3Click);
    N4 = item("N4", job::caption(job::PreviewJobRow), &THTessaro::N4Click);
    PopupMenu1->addSeparator();
    N5 = item("N5", job::caption(job::ExportStored), &THTessaro::N5Click);
    N6 = item("N6", job::caption(job::PreviewStored), &THTessaro::N6Click);
    N8 = item("N8", job::caption(job::WordEdit), &THTessaro::N8Click);
    N9 = item("N9", job::caption(job::BatchPdfExport), &THTessaro::N9Click);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Timer1Timer stops the timer on its first timeout, so this interval only delays the start of
    // the one job.
    Timer1->setInterval(300);
    connect(Timer1, &QTimer::timeout, this, &THTessaro::Timer1Timer);
    Timer1->start();

    // FormCreate runs after the timer has started. A Terminate inside it stops the timer before
    // the first timeout, so no job is triggered.
    FormCreate();
}

void THTessaro::FormCreate()
{
    // The job names a record and the operator the log blames: a file that
    // another local user wrote (or could have) is no job of this user's.
    const velmo::ProfileIni::Owned ini = velmo::ProfileIni::readOwned();
    // On either refusal the job keys stay empty and Terminate stops the timer, so no item is ever
    // triggered.
    if (!ini.exists) {
        velmo::Msg::warn(this, QStringLiteral("配置文件不全或不存在"));
        Terminate();
    } else if (!ini.trusted) {
        velmo::Msg::warn(this, QStringLiteral("设置文件 %1 不属于当前用户或可被其他用户修改，为安全起见本次不执行任务。")
                                   .arg(QDir::toNativeSeparators(velmo::ProfileIni::defaultPath())));
        Terminate();
    } else {
        GongNeng = ini.value(job::Section, job::CodeKey);
        ShuJuID = ini.value(job::Section, job::NumberKey);
        RenWuID = ini.value(job::Section, job::JobKey);
        CaoZuoYuan = ini.value(job::Section, job::OperatorKey);
    }
}

// The frame geometry includes the title bar. For example, an available area of 0,0 1920×1040 and a
// frame of 350×70 give move(1570, 970).
void THTessaro::FormShow()
{
    // Right edge of the screen, just above the task bar (or any panel).
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    // Without any screen the window keeps the position the system gave it.
    if (!s)
        return;
    const QRect avail = s->availableGeometry();
    const QRect frame = frameGeometry();
    move(avail.x() + avail.width() - frame.width(), avail.y() + avail.height() - frame.height());
}

void THTessaro::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Only the first show places the window, so showing it again later does not move it back.
    if (!m_placed) {
        m_placed = true;
        FormShow();
    }
}

void THTessaro::Timer1Timer()
{
    // Stopping first keeps the timer from firing again while the job's dialogs run their own event
    // loops.
    Timer1->stop();
    // The job's entries name its operator and the account its rows of table 008 were written for.
    velmo::audit::setActor(velmo::TempRecordTable::accountOfJob(Tdata ? Tdata->Adata() : nullptr, RenWuID), CaoZuoYuan);
    // A batch covers many records, so its log entry names no single number.
    m_log.begin(GongNeng, job::isBatch(GongNeng) ? QString() : ShuJuID);
    // The job code PeiZhi.ini names, and the item that runs it.
    const QList<QPair<QString, QAction *>> jobs{{job::ExportJobRow, N1},  {job::BatchExport, N2},   {job::PrintStored, N3},
                                                {job::PreviewJobRow, N4}, {job::ExportStored, N5},  {job::PreviewStored, N6},
                                                {job::WordEdit, N8},      {job::BatchPdfExport, N9}};
    // The first code that matches wins. trigger() runs the job synchronously, inside this call.
    for (const auto &[code, item] : jobs) {
        if (GongNeng == code) {
            item->trigger();
            return;
        }
    }
    // An unknown or empty code ends the log as failed; close() then runs FormClose through
    // closeEvent.
    m_log.end(QStringLiteral("失败：无效的任务代码"));
    close();
}

void THTessaro::FormClose()
{
    m_log.end(QStringLiteral("窗口已关闭"));
    EndJob();
    // Emptying the code, number and job keys keeps the next start from repeating this job. The
    // operator key is left as it is.
    velmo::ProfileIni::write(job::Section, job::CodeKey, QString());
    velmo::ProfileIni::write(job::Section, job::NumberKey, QString());
    velmo::ProfileIni::write(job::Section, job::JobKey, QString());
}

void THTessaro::closeEvent(QCloseEvent *e)
{
    FormClose();
    e->accept();
}

// Jobs run synchronously, so the label has to be repainted now to show each step while the job is
// still working.
void THTessaro::Status(const QString &text)
{
    Label1->setText(text);
    Label1->adjustSize();
    m_statusHistory << text;
    if (isVisible())
        Label1->repaint(); // the job keeps the event loop busy until it ends
}

void THTessaro::EndJob()
{
    // Both Terminate and FormClose call this, but m_jobEnded lets the job's rows be removed at
    // most once. Nothing is removed when there is no job id or no open database.
    if (m_jobEnded || RenWuID.isEmpty() || !Tdata || !Tdata->isOpen())
        return;
    m_jobEnded = true;
    try {
        velmo::TempRecordTable::removeJob(velmo::db(), RenWuID);
    } catch (const velmo::DbError &) {
        // The client removes rows abandoned for more than a day.
    }
}

void THTessaro::OpenDocument(const QString &path)
{
    // The file stays where it was saved; the warning gives its native path so the user can open it
    // by hand.
    if (!velmo::Shell::openFile(path))
        velmo::Msg::warn(this, QStringLiteral("无法打开文档，文件已保存在：%1").arg(QDir::toNativeSeparators(path)));
}

// The order here is: end the log, remove the job's rows, stop the timer, then ask the event loop
// to exit. exit() returns to its caller, so each caller returns right after this call.
void THTessaro::Terminate()
{
    // A job that ends here without having said otherwise has done its work.
    m_log.end(QStringLiteral("完成"));
    EndJob();
    m_terminated = true;
    Timer1->stop();
    QCoreApplication::exit(0);
}

QString THTessaro::PreviewFileName()
{
    return tessaro::PreviewFilePath();
}

void THTessaro::RunJob(void (THTessaro::*job)())
{
    // A false result means MayProduce has already ended the job. After a caught error the window
    // stays open, and closing it runs FormClose.
    try {
        if (!MayProduce(job))
            return;
        (this->*job)();
    } catch (const velmo::DbError &e) {
        // The log gets the database engine's own text, while the user sees the error's message.
        m_log.end(QStringLiteral("失败：%1").arg(e.engineText()));
        velmo::Msg::error(this, e.message());
    } catch (const word::AutomationError &e) {
        m_log.end(QStringLiteral("失败：%1").arg(e.message()));
        velmo::Msg::error(this, e.message());
    } catch (const std::exception &e) {
        m_log.end(QStringLiteral("失败：%1").arg(QString::fromUtf8(e.what())));
        velmo::Msg::error(this, QString::fromUtf8(e.what()));
    }
}

bool THTessaro::MayProduce(void (THTessaro::*job)())
{
    namespace temp = velmo::TempRecordTable;
    // Cleared first so that results from an earlier check are never carried into this job.
    m_batchList.clear();
    m_refused.clear();
    velmo::Connection &c = velmo::db();
    QList<temp::Entry> rows;
    // Both batch jobs check every row written for the job.
    if (job == &THTessaro::N2Click || job == &THTessaro::N9Click) {
        rows = temp::entries(c, RenWuID);
        // With no rows, the batch goes ahead; BeginBatch then finds the list empty and ends the
        // job as done with nothing to export.
        if (rows.isEmpty())
            return true; // the batch says there is nothing to export
    } else {
        // The job's row of its record; the Word edit's is the first row.
        const bool firstRow = job == &THTessaro::N8Click;
        bool found = false;
        const velmo::Row row =
            firstRow ? temp::first(c, RenWuID, &found) : temp::byNumber(c, RenWuID, tessaro::TrimBlanks(ShuJuID), &found);
        // A job that lays out the row itself reports a missing row as a
        // missing record; one that reads the stored record needs the row all
        // the same, as the account it was written for is the job's only warrant.
        const bool layoutFromRow = firstRow || job == &THTessaro::N1Click || job == &THTessaro::N4Click;
        // For jobs 001, 004 and 007 a missing row returns true, so the job itself reports the
        // record as missing.
        if (!found && layoutFromRow)
            return true;
        // For a stored-record job with no row, the check gets ShuJuID with an empty account. For
        // example, job 005 whose row is gone sends (ShuJuID, "") to CheckJobRows.
        rows.append({found ? row.text(temp::col::I_BianBho) : ShuJuID, found ? row.text(temp::col::I_YuanGongID) : QString()});
    }
    const tessaro::JobAccess verdict = tessaro::CheckJobRows(c, rows);
    m_batchList = verdict.allowed;
    m_refused = verdict.refused;
    // Any allowed number lets the job run; the refused ones are kept in m_refused for the batch
    // outcome.
    if (!verdict.allowed.isEmpty())
        return true;
    const QString text = tessaro::RefusalMessage(verdict.refused);
    // Line breaks in the refusal become blanks, so the log entry stays on one line while the
    // message box keeps the breaks.
    m_log.end(QStringLiteral("失败：%1").arg(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '))));
    velmo::Msg::warn(this, text);
    Terminate();
    return false;
}

bool THTessaro::ReadRecord(RecordSource source)
{
    bool found = false;
    const QString number = tessaro::TrimBlanks(ShuJuID);
    // JobRow reads the job's row of table 008 by job and trimmed number, while StoredRecord reads
    // table 005 by number alone. Both fill the same member, which PagesText and SignOffOf read
    // afterwards.
    ZiZiXindangZnXiangXi_005 = source == RecordSource::JobRow
                                   ? velmo::TempRecordTable::byNumber(velmo::db(), RenWuID, number, &found)
                                   : velmo::RecordTable::byNumber(velmo::db(), number, &found);
    return found;
}

tessaro::SignOff THTessaro::SignOffOf(RecordSource source) const
{
    // A row of table 008 is the editor's unsaved snapshot: nobody has signed it.
    return source == RecordSource::JobRow ? tessaro::SignOff() : tessaro::StoredSignOff(velmo::db(), ZiZiXindangZnXiangXi_005);
}

QString THTessaro::PagesText(RecordSource source) const
{
    // A job row keeps its pages in C_ZiXunJiLu1 alone, while a stored record has its four pages
    // joined by JoinedPages.
    return source == RecordSource::JobRow ? ZiZiXindangZnXiangXi_005.text(velmo::RecordTable::col::C_ZiXunJiLu1)
                                          : tessaro::JoinedPages(ZiZiXindangZnXiangXi_005);
}

// The save dialog of every job that asks for a name: kind is "Word" or
// "PDF"; a batch asks for a prefix, not a file, so it has no default extension.
bool THTessaro::ChooseSaveName(const QString &kind, const QString &defaultExt)
{
    Status(QStringLiteral("请选择%1存放目录").arg(kind));
    SaveDialog1.Title = QStringLiteral("请选择保存%1路径").arg(kind);
    // Any kind other than "PDF" gets the Word filter.
    SaveDialog1.Filter = kind == QLatin1String("PDF") ? QStringLiteral("PDF文件(*.pdf)") : kSaveFilter;
    SaveDialog1.DefaultExt = defaultExt;
    return SaveDialog1.Execute(this);
}

// Jobs 001 and 005 -------------------------------------------------------

void THTessaro::ExportToChosenFile(RecordSource source)
{
    // The name is chosen before the record is read, so cancelling ends the job without a database
    // read.
    if (!ChooseSaveName(QStringLiteral("Word"), QStringLiteral(".doc"))) {
        m_log.end(QStringLiteral("已取消"));
        Terminate();
        return;
    }
    Status(QStringLiteral("系统正在生成Word文件中，请等待......"));
    if (!ReadRecord(source)) {
        m_log.end(QStringLiteral("失败：档案不存在或已删除"));
        velmo::Msg::warn(this, QStringLiteral("当前档案不存在或已删除"));
        Terminate();
        return;
    }
    // The save happens inside use, while Word is still open; WithRecordDocument closes Word
    // afterwards, even when the save throws.
    tessaro::WithRecordDocument(ZiZiXindangZnXiangXi_005, PagesText(source), Layout::Cell, SignOffOf(source),
                                [&](word::TDocument &WordDoc) { WordDoc.SaveAs(SaveDialog1.FileName); });
    // The log entry is written only after the save succeeded, and it records the file's native
    // path.
    m_log.done(velmo::audit::Event::RecordExported, ShuJuID, QDir::toNativeSeparators(SaveDialog1.FileName));
    Status(QStringLiteral("生成Word文件完成，正在打开文件中......"));
    OpenDocument(SaveDialog1.FileName);
    Terminate();
}

void THTessaro::N1Click()
{
    ExportToChosenFile(RecordSource::JobRow);
}

void THTessaro::N5Click()
{
    ExportToChosenFile(RecordSource::StoredRecord);
}

// Jobs 004 and 006 -------------------------------------------------------

void THTessaro::SavePreview(RecordSource source, Layout layout)
{
    Status(QStringLiteral("系统正在生成预览文件中，请等待......"));
    if (!ReadRecord(source)) {
        m_log.end(QStringLiteral("失败：档案不存在或已删除"));
        velmo::Msg::warn(this, QStringLiteral("生成预览文件错误"));
        Terminate();
        return;
    }
    // The document model is copied out inside use, because the document is gone once
    // WithRecordDocument's clean-up has run.
    std::optional<word::Document> shown;
    tessaro::WithRecordDocument(ZiZiXindangZnXiangXi_005, PagesText(source), layout, SignOffOf(source),
                                [&](word::TDocument &WordDoc) {
                                    // The model is taken after the save, so the window shows what
                                    // was written to the preview file.
                                    WordDoc.SaveAs(tessaro::PreparePreviewFile());
                                    shown = WordDoc.model();
                                    Status(QStringLiteral("生成预览文件完成，正在打开预览中......"));
                                });
    m_log.done(velmo::audit::Event::RecordPreviewed, ShuJuID, QStringLiteral("任务 %1").arg(GongNeng));
    if (tessaro::DesktopOpensWordDocumentsHook()()) {
        // The file just saved, by its full name: a bare "Word.doc" would name a
        // file in the working directory, not the private preview folder.
        OpenDocument(PreviewFileName());
        Terminate();
        return;
    }
    // No program with a window would show it (a no-GUI LibreOffice would
    // convert it unseen and stay running): the generator shows the pages
    // itself, and ends when its window is closed.
    auto *window = new tessaro::PreviewWindow(*shown, PreviewFileName(), this);
    // The window deletes itself when closed; its finished signal ends the whole job through
    // Terminate.
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &QDialog::finished, this, [this] { Terminate(); });
    window->show();
}

void THTessaro::N4Click()
{
    // The job's unsaved row, typed at the selection.
    SavePreview(RecordSource::JobRow, Layout::Selection);
}

void THTessaro::N6Click()
{
    // The stored record, in the cell layout with the preview's paddings.
    SavePreview(RecordSource::StoredRecord, Layout::CellPreview);
}

// Job 002 ----------------------------------------------------------------

std::optional<tessaro::BatchNames> THTessaro::BeginBatch(const QString &kind, const QString &extension, QStringList &list)
{
    // A batch asks for a prefix rather than a file, so no default extension is passed.
    if (!ChooseSaveName(kind, QString())) {
        m_log.end(QStringLiteral("已取消"));
        Terminate();
        return std::nullopt;
    }
    // The list (one record number per row of table 008), kept as plain
    // texts: the rows the access check allowed.
    list = m_batchList;
    // An empty allowed list ends the job as done; there is nothing left to export.
    if (list.isEmpty()) {
        m_log.end(QStringLiteral("完成：没有要导出的档案"));
        Terminate();
        return std::nullopt;
    }
    // Temporary files a killed batch left in this folder go first.
    tessaro::BatchNames names(SaveDialog1.FileName, extension);
    velmo::removeStaleTemporaries(names.folder());
    return names;
}

void THTessaro::N2Click()
{
    QStringList list;
    std::optional<tessaro::BatchNames> names = BeginBatch(QStringLiteral("Word"), QStringLiteral(".doc"), list);
    if (!names)
        return;
    tessaro::BatchOutcome outcome;
    // Numbers the access check refused are carried into the outcome, so the final message counts
    // them too.
    outcome.refused = m_refused;
    for (const QString &number : list) {
        Status(QStringLiteral("系统正在生成Word文件中，请等待......"));
        QString file;
        // RunBatchStep records a failed record in the outcome and lets the loop go on with the
        // next number.
        tessaro::RunBatchStep(outcome, number, [&] { return tessaro::ExportBatchRecord(velmo::db(), number, *names, &file); });
        // Only a record that produced a file is listed, keyed by its trimmed number.
        if (!file.isEmpty())
            outcome.files.append({tessaro::TrimBlanks(number), file});
    }
    m_log.batchDone(list, outcome);
    ShowBatchOutcome(outcome);
    Terminate();
}

void THTessaro::ShowBatchOutcome(const tessaro::BatchOutcome &outcome)
{
    const QString text = tessaro::BatchFinalMessage(outcome);
    // Each carriage return in the message becomes a blank for the log entry.
    m_log.end(QStringLiteral("完成：%1").arg(QString(text).replace(QLatin1Char('\r'), QLatin1Char(' '))));
    // An information box only when nothing failed, nothing was rendered and nothing was refused;
    // otherwise the message is shown as a warning.
    if (outcome.failed.isEmpty() && outcome.rendered.isEmpty() && outcome.refused.isEmpty())
        velmo::Msg::info(this, text);
    else
        velmo::Msg::warn(this, text);
}

// Job 008 ----------------------------------------------------------------

void THTessaro::N9Click()
{
    QStringList list;
    std::optional<tessaro::BatchNames> names = BeginBatch(QStringLiteral("PDF"), QStringLiteral(".pdf"), list);
    if (!names)
        return;
    tessaro::BatchOutcome outcome;
    outcome.refused = m_refused;
    {
        // The operator's name is passed into the batch along with the outcome it fills.
        tessaro::PdfBatch batch(velmo::db(), *names, CaoZuoYuan, outcome);
        for (const QString &number : list) {
            Status(QStringLiteral("系统正在生成PDF文件中，请等待......"));
            batch.add(number);
        }
        batch.finish();
    }
    m_log.batchDone(list, outcome);
    ShowBatchOutcome(outcome);
    Terminate();
}

// Job 003 ----------------------------------------------------------------

void THTessaro::N3Click()
{
    Status(QStringLiteral("系统正在生成打印文件中，请等待......"));
    // Printing always reads the stored record from table 005, never the job's row.
    if (!ReadRecord(RecordSource::StoredRecord)) {
        m_log.end(QStringLiteral("失败：档案不存在或已删除"));
        velmo::Msg::warn(this, QStringLiteral("当前档案不存在或已删除"));
        Terminate();
        return;
    }
    // The print layout has no footer, narrower margins and print sizes.
    tessaro::WithRecordDocument(ZiZiXindangZnXiangXi_005, ZiZiXindangZnXiangXi_005.text(velmo::RecordTable::col::C_ZiXunJiLu1),
                                Layout::Print, SignOffOf(RecordSource::StoredRecord), [&](word::TDocument &WordDoc) {
                                    Status(QStringLiteral("生成打印文件完成，正传送到打印机"));
                                    // The log entry and Terminate happen inside use, right after
                                    // PrintOut. exit() only asks the event loop to stop, so Word's
                                    // clean-up still runs when use returns.
                                    WordDoc.PrintOut();
                                    m_log.done(velmo::audit::Event::RecordPrinted, ShuJuID,
                                               QStringLiteral("任务 %1").arg(job::PrintStored));
                                    Terminate();
                                });
}

// Job 007 ----------------------------------------------------------------

void THTessaro::N8Click()
{
    if (!ChooseSaveName(QStringLiteral("Word"), QStringLiteral(".doc"))) {
        m_log.end(QStringLiteral("已取消"));
        Terminate();
        return;
    }
    Status(QStringLiteral("系统正在生成Word文件中，请等待......"));
    bool found = false;
    // Job 007 takes the job's first row and does not look it up by ShuJuID.
    const velmo::Row first = velmo::TempRecordTable::first(velmo::db(), RenWuID, &found);
    // TSQL is emptied before the check, so a missing row leaves it empty.
    TSQL.clear();
    if (!found) {
        m_log.end(QStringLiteral("失败：没有要编辑的档案"));
        return; // the window stays open; closing it empties the job keys
    }
    // The log names the number of the row actually edited, which may differ from ShuJuID.
    m_log.setNumber(first.text(velmo::RecordTable::col::I_BianBho));
    TSQL.append(first);
    // WithWordDocument is used directly here, because this document is plain text built from the
    // row and not the record layout.
    tessaro::WithWordDocument([&](word::TWordApplication &WordApp,
                                  word::TDocument &WordDoc) { tessaro::BuildPlainTextDocument(WordApp, WordDoc, TSQL.first()); },
                              [&](word::TDocument &WordDoc) { WordDoc.SaveAs(SaveDialog1.FileName); });
    m_log.done(velmo::audit::Event::RecordExported, first.text(velmo::RecordTable::col::I_BianBho),
               QDir::toNativeSeparators(SaveDialog1.FileName));
    OpenDocument(SaveDialog1.FileName);
    Terminate();
}
