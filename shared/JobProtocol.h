#pragma once
// How the client hands a job to the generator: the settings file PeiZhi.ini
// in the working directory, the section and keys the job is written under,
// and the job codes. Both programs (and the build's empty PeiZhi.ini,
// cmake/DefaultPeiZhi.cmake, which reads the names from this file) spell
// them here only.
#include <QList>
#include <QString>

namespace velmo::JobProtocol
{

inline const QString FileName = QStringLiteral("PeiZhi.ini");

// The job: 参数 (parameters).
inline const QString Section = QStringLiteral("CanShu");
// 功能: the job code, one of the codes below.
inline const QString CodeKey = QStringLiteral("GongNeng");
// 数据ID: the record number of a one-record job.
inline const QString NumberKey = QStringLiteral("ShuJuID");
// 任务ID: the key that marks the job's rows of table 008.
inline const QString JobKey = QStringLiteral("RenWuID");
// 操作员: the operator who asked for the job; the generator's log names them,
// and a PDF export makes them the files' author.
inline const QString OperatorKey = QStringLiteral("CaoZuoYuan");

// The file's other section, the client's own: the last login name.
inline const QString LoginSection = QStringLiteral("DengLuXinZi");
inline const QString LoginNameKey = QStringLiteral("ZhangHao");

// The job codes; the generator's menu item that runs each is named beside it.
inline const QString ExportJobRow = QStringLiteral("001");   // N1: the job's row of table 008 as a Word document
inline const QString BatchExport = QStringLiteral("002");    // N2: a Word document per record of the list
inline const QString PrintStored = QStringLiteral("003");    // N3: the stored record printed
inline const QString PreviewJobRow = QStringLiteral("004");  // N4: the editor's snapshot previewed
inline const QString ExportStored = QStringLiteral("005");   // N5: the stored record as a Word document
inline const QString PreviewStored = QStringLiteral("006");  // N6: the stored record previewed
inline const QString WordEdit = QStringLiteral("007");       // N8: the first row's text as a plain document
inline const QString BatchPdfExport = QStringLiteral("008"); // N9: a PDF file per record of the list

// Each job's caption, as the generator's menu and the client's log show it.
struct Job {
    QString code;
    QString caption;
};
inline const QList<Job> Jobs{
    {ExportJobRow, QStringLiteral("单独导出")}, {BatchExport, QStringLiteral("批量导出")},
    {PrintStored, QStringLiteral("直接打印")},  {PreviewJobRow, QStringLiteral("预览打印")},
    {ExportStored, QStringLiteral("直接导出")}, {PreviewStored, QStringLiteral("直接预览")},
    {WordEdit, QStringLiteral("Word编辑")},     {BatchPdfExport, QStringLiteral("批量导出PDF")},
};
// The caption of a code; empty for a code that names no job.
inline QString caption(const QString &code)
{
    for (const Job &j : Jobs)
        if (j.code == code)
            return j.caption;
    return QString();
}
// Whether the job works through a list of records rather than one record.
inline bool isBatch(const QString &code)
{
    return code == BatchExport || code == BatchPdfExport;
}

} // namespace velmo::JobProtocol
