#pragma once
// The preview where the desktop has no program with a window for Word
// documents (LibreOffice installed without its desktop part converts files
// but shows nothing): the generator shows the pages itself, with 打印 and
// 另存为.
#include "word/WordModel.h"

#include <QDialog>
#include <functional>

namespace tessaro
{

// Whether the desktop entry's program opens documents in a window: not a
// LibreOffice whose program folder (officeDir) holds no window plug-in
// (libvclplug_*: gtk, kf5, qt) — the no-GUI packages leave those out.
bool DesktopEntryHasWindow(const QString &desktopFile, const QString &officeDir);

// Whether this desktop opens Word documents in a program with a window: its
// default application for them (xdg-mime) exists and has one. No xdg-mime,
// no default, or a default that cannot show anything: false, with why.
bool DesktopOpensWordDocuments(QString *why = nullptr);

// Where the generator decides how to show a preview; tests replace it.
std::function<bool()> &DesktopOpensWordDocumentsHook();

class PreviewWindow : public QDialog
{
  public:
    // doc: the document to show and print; file: the preview file, which
    // 另存为 copies.
    PreviewWindow(const word::Document &doc, QString file, QWidget *parent = nullptr);
    int pageCount() const { return m_pages; }

  private:
    void print();
    void saveAs();

    word::Document m_doc;
    QString m_file;
    int m_pages = 0;
};

} // namespace tessaro
