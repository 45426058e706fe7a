#pragma once
// Writes the document model as Office Open XML (zipped WordprocessingML), the
// format Word itself writes when SaveAs is given no format. Word and
// LibreOffice open it whatever the file name's extension.
#include "word/WordModel.h"

#include <QByteArray>
#include <QList>
#include <QPair>

namespace word::docx
{

struct Parts {
    QList<QPair<QByteArray, QByteArray>> files; // part name, content
    // Characters XML 1.0 cannot carry (most control characters, lone
    // surrogates, U+FFFE/U+FFFF), written as U+FFFD so the file stays valid.
    int replacedCharacters = 0;
};

// The package's parts, serialised.
Parts buildParts(const Document &doc);
// The parts zipped with deflate at the default level.
QByteArray zipParts(const Parts &parts);
// Both, then the file written through word::writeFileAtomically.
void save(const Document &doc, const QString &fileName);

} // namespace word::docx
