/*
 * Builds every message that backups and restores show the user, in Chinese, with the given paths,
 * counts and reasons filled in.
 */
#pragma once
// What backups and restores tell the user, in one place: the window, the
// exit screen and the command line say the same.
#include <QDateTime>
#include <QString>

namespace velmo::backup::texts
{

inline QString damaged()
{
    // Tells the user that nothing was backed up and that all earlier backups were kept, which
    // matches makeBackup leaving them in place when the database is damaged.
    return QStringLiteral("数据库文件已损坏，本次未能备份，原有的备份都已保留。请暂停录入，在“数据备份与恢复”中恢复"
                          "最近的备份，或与技术人员联系。");
}
inline QString backupDamaged()
{
    return QStringLiteral("该备份文件已损坏，不能使用。");
}
inline QString backupTruncated(qint64 size, qint64 expected)
{
    // The file's actual size comes first, then the size it should have.
    return QStringLiteral("该备份文件不完整（只有 %1 字节，应有 %2 字节），可能是复制中断或磁盘已满，不能使用。")
        .arg(size)
        .arg(expected);
}
inline QString cannotOpenBackup(const QString &why)
{
    return QStringLiteral("无法打开该备份文件：它不是本系统的备份，或与当前数据库的密码不同（%1）。").arg(why);
}
inline QString missingFile(const QString &path)
{
    return QStringLiteral("找不到备份文件 %1。").arg(path);
}
inline QString cannotWrite(const QString &path, const QString &why)
{
    // With an empty `why`, the message ends after the path instead of showing a colon with nothing
    // after it.
    return why.isEmpty() ? QStringLiteral("无法写入文件 %1。").arg(path) : QStringLiteral("无法写入文件 %1：%2").arg(path, why);
}
inline QString countMismatch(qint64 inBackup, qint64 inDatabase)
{
    // Tells the user that the invalid backup has already been deleted, so it fits only after the
    // caller has removed the file.
    return QStringLiteral("备份中的档案数（%1）与数据库（%2）不符，该备份无效，已删除。").arg(inBackup).arg(inDatabase);
}
inline QString newerSchema(int version)
{
    return QStringLiteral("该备份由较新版本的程序制作（数据库版本 %1），本程序无法恢复，请先升级程序。").arg(version);
}
inline QString busy()
{
    return QStringLiteral("另一处正在备份或恢复数据，请稍后再试。");
}
inline QString folderNotWritable(const QString &folder)
{
    return QStringLiteral("备份文件夹 %1 不可写，无法在其中备份。请管理员检查该文件夹的权限，或在安装设置中另选备份文件夹。")
        .arg(folder);
}
inline QString diskFull(const QString &folder)
{
    return QStringLiteral("磁盘空间不足：%1 所在的磁盘已满。请腾出空间，或把备份文件夹设到另一块硬盘。").arg(folder);
}
inline QString writerBusy()
{
    return QStringLiteral("其他电脑正在保存数据，请稍后再试。");
}
inline QString inUse()
{
    return QStringLiteral("其他电脑或窗口正在使用数据库。请让其他使用者先退出程序，再恢复备份。");
}
inline QString noDatabase(const QString &path)
{
    return QStringLiteral("还没有数据库（%1 不存在），请先启动一次客户端。").arg(path);
}
inline QString failed(const QString &why)
{
    return QStringLiteral("数据备份未成功：%1").arg(why);
}
inline QString succeeded(qint64 records)
{
    return QStringLiteral("数据备份成功，共 %1 条咨询档案。").arg(records);
}
inline QString toolMissing(const QString &tool)
{
    // PgBackup's Tool throws this when the named client program cannot be found on the path.
    return QStringLiteral("未找到 %1，请安装 postgresql-client 软件包。").arg(tool);
}
inline QString restoreFailed(const QString &why)
{
    return QStringLiteral("数据恢复未成功，当前数据库未作改动：%1").arg(why);
}
inline QString restoreQuestion(const QDateTime &created, qint64 records)
{
    // The time is shown to the second, without the milliseconds the backup note keeps; the
    // question warns that the current database is backed up first and that the user must log in
    // again.
    return QStringLiteral("确定用 %1 的备份（共 %2 条咨询档案）替换当前数据库吗？\n"
                          "恢复前会先自动备份当前数据库；恢复后请重新登录。")
        .arg(created.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        .arg(records);
}
inline QString restoreDamagedQuestion()
{
    // Asked when the current database cannot be backed up first; it says the damaged files will be
    // kept in the backup folder.
    return QStringLiteral("当前数据库文件已损坏，无法先行备份。\n是否仍用所选备份恢复？已损坏的文件会另存在备份文件夹中。");
}
inline QString restored(qint64 records)
{
    return QStringLiteral("数据恢复成功，共 %1 条咨询档案。请重新登录。").arg(records);
}
inline QString chooseFirst()
{
    return QStringLiteral("请先选择要恢复的备份");
}

} // namespace velmo::backup::texts
