#pragma once
// PrintOut: the document to the printer the installation settings choose,
// through LibreOffice where it is installed (the printout then looks as the
// saved document does in it), else through the generator's page renderer.
#include "word/WordModel.h"

namespace word
{

// Prints into the PDF file of Print/PdfFile when set (written beside it and
// moved into place), else on the printer Print/Printer names, else on the
// system's default printer. Throws AutomationError with a clear text when
// there is no printer or the conversion fails.
void printDocument(const Document &doc);

// The document as PDF: converted by LibreOffice when it is installed, else
// rendered by the page renderer.
QByteArray documentPdf(const Document &doc);

} // namespace word
