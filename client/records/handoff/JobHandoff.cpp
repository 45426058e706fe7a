#include "records/handoff/JobHandoff.h"

#include "shared/DataModule.h"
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

const QString kSection = QStringLiteral("CanShu");
const QString kBusy = QStringLiteral("上一个打印或导出任务尚未完成，请稍候再试");
const QString kNoSettings = QStringLiteral("配置文件不全或不存在");

bool processIsOurGenerator(qint64 pid)
{
    if (pid <= 0)
        return false;
    // A pid can be reused once the generator has ended; it only counts while
    // it still names the generator program.
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    return !exe.isEmpty() && QFileInfo(exe).fileName().startsWith(QFileInfo(velmo::Shell::generatorPath()).fileName());
}

bool refuseWhileBusy(QWidget *parent)
{
    if (!generatorBusy())
        return false;
    velmo::Msg::warn(parent, kBusy);
    return true;
}

// Writes the keys and starts the generator. A key that cannot be written is
// reported rather than starting a generator on a stale job.
Result writeKeysAndStart(QWidget *parent, const QString &code, const QString *number)
{
    bool ok = velmo::ProfileIni::write(kSection, QStringLiteral("GongNeng"), code);
    if (ok && number)
        ok = velmo::ProfileIni::write(kSection, QStringLiteral("ShuJuID"), velmo::trimBlanks(*number));
    if (!ok) {
        velmo::Msg::warn(parent, kNoSettings);
        return Result::NoSettingsFile;
    }
    qint64 pid = 0;
    if (velmo::Shell::startGenerator(&pid))
        g_generatorPid = pid;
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
    if (refuseWhileBusy(parent))
        return Result::Busy;
    try {
        velmo::Connection &c = velmo::db();
        bool found = false;
        const velmo::Row saved = velmo::RecordTable::byNumber(c, velmo::trimBlanks(r.number), &found);
        QString pages;
        if (found)
            for (int p = 1; p <= 4; ++p)
                pages += saved.text(velmo::RecordTable::pageColumn(p));
        velmo::TempRecordTable::clear(c);
        velmo::TempRecordTable::append(c, {{QStringLiteral("I_BianBho"), velmo::trimBlanks(r.number)},
                                           {QStringLiteral("C_MingCheng"), r.title.trimmed()},
                                           {QStringLiteral("C_LieBie"), r.category.trimmed()},
                                           {QStringLiteral("C_ZiXunShi"), r.counsellor.trimmed()},
                                           {QStringLiteral("C_XingMing"), r.name.trimmed()},
                                           {QStringLiteral("C_XingBie"), r.sex.trimmed()},
                                           {QStringLiteral("I_NianLing"), r.age.trimmed()},
                                           {QStringLiteral("C_XueLi"), r.education.trimmed()},
                                           {QStringLiteral("C_ZhiYe"), r.occupation.trimmed()},
                                           {QStringLiteral("C_DianHua"), r.phone.trimmed()},
                                           {QStringLiteral("C_JianYaoXuShu"), r.narrative},
                                           {QStringLiteral("C_ZiXunJiLu1"), pages},
                                           {QStringLiteral("C_FuLu1"), r.appendix},
                                           {QStringLiteral("D_RiQi"), r.date.trimmed()}});
    } catch (const velmo::DbError &e) {
        velmo::Msg::error(parent, e.message());
        return Result::Failed;
    }
    if (!velmo::ProfileIni::exists()) {
        velmo::Msg::warn(parent, kNoSettings);
        return Result::NoSettingsFile;
    }
    const QString number = r.number;
    return writeKeysAndStart(parent, QStringLiteral("004"), &number);
}

Result sendListPrint(QWidget *parent, const QString &number)
{
    if (refuseWhileBusy(parent))
        return Result::Busy;
    return writeKeysAndStart(parent, QStringLiteral("006"), &number);
}

namespace
{
// Table 008 refilled with the list, in one transaction; false (after the
// message) when that fails.
bool writeList(QWidget *parent, const QStringList &numbers)
{
    try {
        velmo::Connection &c = velmo::db();
        velmo::Transaction tx(c);
        velmo::TempRecordTable::clear(c);
        for (const QString &n : numbers)
            velmo::TempRecordTable::append(c, {{QStringLiteral("I_BianBho"), n}});
        tx.commit();
    } catch (const velmo::DbError &e) {
        velmo::Msg::error(parent, e.message());
        return false;
    }
    return true;
}
} // namespace

Result sendBatchExport(QWidget *parent, const QStringList &numbers)
{
    if (refuseWhileBusy(parent))
        return Result::Busy;
    if (!writeList(parent, numbers))
        return Result::Failed;
    return writeKeysAndStart(parent, QStringLiteral("002"), nullptr);
}

Result sendBatchPdfExport(QWidget *parent, const QStringList &numbers, const QString &operatorName)
{
    if (refuseWhileBusy(parent))
        return Result::Busy;
    if (!writeList(parent, numbers))
        return Result::Failed;
    if (!velmo::ProfileIni::write(kSection, QStringLiteral("CaoZuoYuan"), operatorName)) {
        velmo::Msg::warn(parent, kNoSettings);
        return Result::NoSettingsFile;
    }
    return writeKeysAndStart(parent, QStringLiteral("008"), nullptr);
}

} // namespace handoff
