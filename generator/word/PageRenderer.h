#pragma once
// Prints the document model page by page, its footer on every page with the
// page fields filled in, through Qt Print Support.
#include "word/WordModel.h"

class QPrinter;

namespace word
{

// Prints on the printer the installation settings choose: the PDF file of
// Print/PdfFile when set (written beside it first and moved into place),
// else the printer Print/Printer names, else the system's default printer.
// Throws AutomationError with a clear text when there is no printer.
void printDocument(const Document &doc);

// Lays the document out on the printer's pages and paints them; returns the
// number of pages. The printer must not be printing yet.
int renderDocument(const Document &doc, QPrinter &printer);

} // namespace word
