/*
 * Wraps the shared atomic file write so that a failure reaches the document layer as an
 * AutomationError naming the file.
 */
#include "word/AutomationError.h"

#include "shared/SafeFile.h"

namespace word
{

void writeFileAtomically(const QString &fileName, const QByteArray &data)
{
    QString error;
    if (!velmo::writeFileAtomically(fileName, data, &error))
        throw AutomationError(QStringLiteral("无法保存文件“%1”：%2").arg(fileName, error));
}

} // namespace word
