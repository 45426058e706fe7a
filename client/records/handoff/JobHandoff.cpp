#include "records/handoff/JobHandoff.h"

#include "audit/ClientAudit.h"
#include "shared/DataModule.h"
#include "shared/JobProtocol.h"
#include "shared/LoginIdentity.h"
#include "shared/MessageBox.h"
#include "shared/ProfileIni.h"
#include "shared/RecordNumber.h"
#include "shared/Seams.h"
#include "shared/tables/RecordTable.h"
#include "shared/tables/TempRecordTable.h"

#include <QFile>
#include <QFileInfo>

namespace handoff
{
namespace
{

qint64 g_generatorPid = 0;

namespace job = velmo::JobProtocol;

const QString kBusy = QStringLiteral("上一个打印或导出任务尚未完成，请稍候再试");
const QString kNoSettings = QStringLiteral("配置文件不全或不存在");
const QString kCannotStart = QStringLiteral("无法启动打印程序 Tessaro：");

// What the log keeps of a job handed over, or of one that could not be.
struct JobLog {
    QString code;
    QString number;      // the record of a one-record job
    qint64 recordId = 0; // its ID, when the record is stored
    qint64 records = -1; // the size of a batch
    QWidget *parent = nullptr;

    QString what() const
    {
        QString t = QStringLiteral("任务 %1 %2").arg(code, job::caption(code));
        if (records >= 0)
            t += QStringLiteral("，共 %1 份档案").arg(records);
        return t;
    }
    void started() const { clientaudit::note(parent, velmo::audit::Event::JobStarted, number, what(), recordId); }
    // A job that never reached the generator has ended already.
    void notStarted(const QString &why) const
    {
        clientaudit::note(parent, velmo::audit::Event::JobEnded, number, QStringLiteral("%1 未能开始：%2").arg(what(), why),
                          recordId);
    }
};

// The stored record's ID, for the record's own list of entries; 0 when
// there is none or the database does not answer (the job reports that).
qint64 recordIdOf(const QString &number)
{
    try {
        bool found = false;
        const velmo::Row r = velmo::RecordTable::byNumber(velmo::db(), velmo::trimBlanks(number), &found);
        return found ? r.integer(velmo::RecordTable::col::ID) : 0;
    } catch (const velmo::DbError &) {
        return 0;
    }
}

bool processIsOurGenerator(qint64 pid)
{
    if (pid <= 0)
        return false;
    // A pid can be reused once the generator has ended; it only counts while
    // it still names the generator program.
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    return !exe.isEmpty() && QFileInfo(exe).fileName().startsWith(QFileInfo(velmo::Shell::generatorPath()).fileName());
}

bool refuseWhileBusy(const JobLog &log)
{
    if (!generatorBusy())
        return false;
    log.notStarted(kBusy);
    velmo::Msg::warn(log.parent, kBusy);
    return true;
}

// The job keys of this desk's PeiZhi.ini as they were before a job, so that
// a job that could not be handed over leaves them as they were.
struct KeysBefore {
    bool fileExisted = false;
    QString code, number, jobKey, operatorName;

    static KeysBefore read()
    {
        KeysBefore k;
        k.fileExisted = velmo::ProfileIni::exists();
        k.code = velmo::ProfileIni::read(job::Section, job::CodeKey);
        k.number = velmo::ProfileIni::read(job::Section, job::NumberKey);
        k.jobKey = velmo::ProfileIni::read(job::Section, job::JobKey);
        k.operatorName = velmo::ProfileIni::read(job::Section, job::OperatorKey);
        return k;
    }
    void restore() const
    {
        if (!fileExisted) {
            QFile::remove(velmo::ProfileIni::defaultPath());
            return;
        }
        velmo::ProfileIni::write(job::Section, job::CodeKey, code);
        velmo::ProfileIni::write(job::Section, job::NumberKey, number);
        velmo::ProfileIni::write(job::Section, job::JobKey, jobKey);
        velmo::ProfileIni::write(job::Section, job::OperatorKey, operatorName);
    }
};

// Fills table 008 for a new job of this desk: first the rows of this desk's
// own earlier job (named by its PeiZhi.ini) and rows abandoned long ago go,
// never another desk's pending job; then the job's own rows.
void fillJobRows(velmo::Connection &c, const KeysBefore &before, const QString &jobKey, const QList<velmo::Fields> &rows)
{
    velmo::Transaction tx(c);
    velmo::TempRecordTable::removeJob(c, before.jobKey);
    velmo::TempRecordTable::removeAbandoned(c);
    for (const velmo::Fields &f : rows)
        velmo::TempRecordTable::append(c, f, jobKey, velmo::loginIdentity().I_YuanGongID);
    tx.commit();
}

// A job that was not handed over leaves no rows behind.
void dropJobRows(const QString &jobKey)
{
    try {
        velmo::TempRecordTable::removeJob(velmo::db(), jobKey);
    } catch (const velmo::DbError &) {
        // Left for the clean-up of abandoned rows.
    }
}

// Writes the keys and starts the generator. A key that cannot be written is
// reported rather than starting a generator on a stale job; a generator that
// cannot be started is reported, and the job is taken back.
Result writeKeysAndStart(const JobLog &log, const KeysBefore &before, const QString *number, const QString &jobKey,
                         const QString &operatorName)
{
    QWidget *parent = log.parent;
    bool ok = velmo::ProfileIni::write(job::Section, job::CodeKey, log.code);
    if (ok && number)
        ok = velmo::ProfileIni::write(job::Section, job::NumberKey, velmo::trimBlanks(*number));
    if (ok)
        ok = velmo::ProfileIni::write(job::Section, job::JobKey, jobKey);
    if (ok)
        ok = velmo::ProfileIni::write(job::Section, job::OperatorKey, operatorName);
    if (!ok) {
        before.restore();
        dropJobRows(jobKey);
        log.notStarted(kNoSettings);
        velmo::Msg::warn(parent, kNoSettings);
        return Result::NoSettingsFile;
    }
    qint64 pid = 0;
    QString why;
    if (!velmo::Shell::startGenerator(&pid, &why)) {
        before.restore();
        dropJobRows(jobKey);
        log.notStarted(kCannotStart + why);
        velmo::Msg::warn(parent, kCannotStart + why);
        return Result::Failed;
    }
    g_generatorPid = pid;
    log.started();
    return Result::Started;
}

} // namespace

bool generatorBusy()
{
    if (g_generatorPid && !processIsOurGenerator(g_generatorPid))
        g_generatorPid = 0;
    return g_generatorPid != 0;
}

void resetGeneratorTracking()
{
    g_generatorPid = 0;
}

Result sendEditorPrint(QWidget *parent, const EditorSnapshot &r)
{
    JobLog log{job::PreviewJobRow, velmo::trimBlanks(r.number), 0, -1, parent};
    if (refuseWhileBusy(log))
        return Result::Busy;
    const KeysBefore before = KeysBefore::read();
    const QString jobKey = velmo::TempRecordTable::newJobKey();
    try {
        velmo::Connection &c = velmo::db();
        bool found = false;
        const velmo::Row saved = velmo::RecordTable::byNumber(c, velmo::trimBlanks(r.number), &found);
        QString pages;
        if (found) {
            log.recordId = saved.integer(velmo::RecordTable::col::ID);
            for (int p = 1; p <= 4; ++p)
                pages += saved.text(velmo::RecordTable::pageColumn(p));
        }
        fillJobRows(c, before, jobKey,
                    {{{velmo::TempRecordTable::col::I_BianBho, velmo::trimBlanks(r.number)},
                      {velmo::TempRecordTable::col::C_MingCheng, r.title.trimmed()},
                      {velmo::TempRecordTable::col::C_LieBie, r.category.trimmed()},
                      {velmo::TempRecordTable::col::C_ZiXunShi, r.counsellor.trimmed()},
                      {velmo::TempRecordTable::col::C_XingMing, r.name.trimmed()},
                      {velmo::TempRecordTable::col::C_XingBie, r.sex.trimmed()},
                      {velmo::TempRecordTable::col::I_NianLing, r.age.trimmed()},
                      {velmo::TempRecordTable::col::C_XueLi, r.education.trimmed()},
                      {velmo::TempRecordTable::col::C_ZhiYe, r.occupation.trimmed()},
                      {velmo::TempRecordTable::col::C_DianHua, r.phone.trimmed()},
                      {velmo::TempRecordTable::col::C_JianYaoXuShu, r.narrative},
                      {velmo::TempRecordTable::col::C_ZiXunJiLu1, pages},
                      {velmo::TempRecordTable::col::C_FuLu1, r.appendix},
                      {velmo::TempRecordTable::col::D_RiQi, r.date.trimmed()}}});
    } catch (const velmo::DbError &e) {
        log.notStarted(e.engineText());
        velmo::Msg::error(parent, e.message());
        return Result::Failed;
    }
    if (!velmo::ProfileIni::exists()) {
        // No generator will read the row written for it.
        dropJobRows(jobKey);
        log.notStarted(kNoSettings);
        velmo::Msg::warn(parent, kNoSettings);
        return Result::NoSettingsFile;
    }
    const QString number = r.number;
    return writeKeysAndStart(log, before, &number, jobKey, velmo::audit::actor());
}

Result sendListPrint(QWidget *parent, const QString &number)
{
    const JobLog log{job::PreviewStored, velmo::trimBlanks(number), recordIdOf(number), -1, parent};
    if (refuseWhileBusy(log))
        return Result::Busy;
    // The generator reads the record itself; the job's one row names the
    // record and the account it is printed for, which the generator checks.
    const KeysBefore before = KeysBefore::read();
    const QString jobKey = velmo::TempRecordTable::newJobKey();
    try {
        fillJobRows(velmo::db(), before, jobKey, {{{velmo::TempRecordTable::col::I_BianBho, velmo::trimBlanks(number)}}});
    } catch (const velmo::DbError &e) {
        log.notStarted(e.engineText());
        velmo::Msg::error(parent, e.message());
        return Result::Failed;
    }
    return writeKeysAndStart(log, before, &number, jobKey, velmo::audit::actor());
}

namespace
{
// Jobs "002" and "008": table 008 refilled with this desk's list, in the
// list's order, then the keys; the PDF job also names its author.
Result sendList(QWidget *parent, const QStringList &numbers, const QString &code, const QString *operatorName)
{
    const JobLog log{code, QString(), 0, numbers.size(), parent};
    if (refuseWhileBusy(log))
        return Result::Busy;
    const KeysBefore before = KeysBefore::read();
    const QString jobKey = velmo::TempRecordTable::newJobKey();
    try {
        QList<velmo::Fields> rows;
        rows.reserve(numbers.size());
        for (const QString &n : numbers)
            rows.append({{velmo::TempRecordTable::col::I_BianBho, n}});
        fillJobRows(velmo::db(), before, jobKey, rows);
    } catch (const velmo::DbError &e) {
        log.notStarted(e.engineText());
        velmo::Msg::error(parent, e.message());
        return Result::Failed;
    }
    return writeKeysAndStart(log, before, nullptr, jobKey, operatorName ? *operatorName : velmo::audit::actor());
}
} // namespace

Result sendBatchExport(QWidget *parent, const QStringList &numbers)
{
    return sendList(parent, numbers, job::BatchExport, nullptr);
}

Result sendBatchPdfExport(QWidget *parent, const QStringList &numbers, const QString &operatorName)
{
    return sendList(parent, numbers, job::BatchPdfExport, &operatorName);
}

} // namespace handoff
