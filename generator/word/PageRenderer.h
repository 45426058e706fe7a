#pragma once
// Lays the document model out on pages and paints them: the generator's own
// printout where no word processor is installed. Paragraphs are laid out
// once each, a table row stays whole where it fits in what is left of the
// page (else it flows on at line boundaries, nothing repeated, as the word
// processor breaks it), rows keep their least
// height, a table wider than the text area is narrowed into it, and the
// footer is on every page with its page fields filled in.
#include "word/WordModel.h"

#include <QByteArray>
#include <QImage>
#include <QList>

class QPagedPaintDevice;

namespace word
{

// Paints the document on the device (a printer or a PDF writer), whose
// resolution is given; returns the number of pages. Throws AutomationError
// when the device cannot be painted on.
int renderDocument(const Document &doc, QPagedPaintDevice &device, int resolution);

// The document as a PDF file: its page size and margins, fonts embedded with
// their characters' true mapping (so the text can be searched and copied),
// its title and author in the file's properties.
QByteArray renderPdf(const Document &doc, int *pages = nullptr);

// The pages as images at dpi dots per inch, for showing on screen.
QList<QImage> renderImages(const Document &doc, int dpi);

// The font families a document's font name is printed with, best first.
QStringList fontFamilies(const QString &name);

} // namespace word
