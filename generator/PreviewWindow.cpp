/*
 * Decides whether the desktop's default program for Word documents can show a window, and
 * otherwise shows a document's pages in a dialog of its own. DesktopOpensWordDocuments asks
 * xdg-mime for the default desktop entry of each Word type, locates that entry file and hands it,
 * with LibreOffice's program folder, to DesktopEntryHasWindow. The hook wraps this decision so
 * tests can replace it. PreviewWindow renders the pages once, when it is built; 打印 prints the held
 * document and 另存为 copies the preview file, each showing an AutomationError as a message.
 */
#include "PreviewWindow.h"

#include "shared/MessageBox.h"
#include "shared/SafeFile.h"
#include "shared/Seams.h"
#include "shared/TestSwitches.h"
#include "word/PageRenderer.h"
#include "word/Printing.h"
#include "word/WordAutomation.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace tessaro
{

bool DesktopEntryHasWindow(const QString &desktopFile, const QString &officeDir)
{
    QFile f(desktopFile);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QString exec;
    // Only the first "Exec=" line counts, so a desktop file that also lists extra actions is
    // judged by its main command.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("Exec=")) {
            exec = QString::fromUtf8(line.mid(5)).trimmed();
            break;
        }
    if (exec.isEmpty())
        return false;
    // The program is the first space-separated word of Exec without its folder: "/usr/bin/soffice
    // --writer %U" gives "soffice".
    const QString program = QFileInfo(exec.section(QLatin1Char(' '), 0, 0)).fileName();
    const bool office = program.startsWith(QLatin1String("libreoffice")) || program.startsWith(QLatin1String("soffice")) ||
                        program.startsWith(QLatin1String("lowriter"));
    if (!office)
        return true; // another program: trusted to show what it opens
    // A LibreOffice counts as having a window only when at least one window plug-in file is
    // present in officeDir.
    return !QDir(officeDir).entryList({QStringLiteral("libvclplug_*")}, QDir::Files).isEmpty();
}

bool DesktopOpensWordDocuments(QString *why)
{
    const auto no = [&](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return no(QStringLiteral("没有 xdg-mime"));
    // The .doc type is asked first; the .docx type is asked only when the first gives no usable
    // answer (a timeout, empty output, or an entry file that cannot be located).
    for (const char *type : {"application/msword", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"}) {
        QProcess p;
        p.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QString::fromLatin1(type)});
        // A query still running after ten seconds is killed, and the next type is tried.
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(1000);
            continue;
        }
        const QString entry = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        if (entry.isEmpty())
            continue;
        const QString file = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entry);
        if (file.isEmpty())
            continue;
        // Where LibreOffice's program folder is: beside the soffice found.
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        // canonicalFilePath follows a link such as one in /usr/bin to the real soffice, whose
        // folder is the program folder; with no soffice on the path, the usual folder is assumed.
        const QString officeDir = soffice.isEmpty() ? QStringLiteral("/usr/lib/libreoffice/program")
                                                    : QFileInfo(QFileInfo(soffice).canonicalFilePath()).absolutePath();
        if (DesktopEntryHasWindow(file, officeDir))
            return true;
        // The first located entry decides: a default without a window returns false without asking
        // about the other type.
        return no(QStringLiteral("默认程序 %1 没有窗口").arg(entry));
    }
    return no(QStringLiteral("没有打开 Word 文档的默认程序"));
}

std::function<bool()> &DesktopOpensWordDocumentsHook()
{
    // A test copy that records what it opens records the preview too.
    static std::function<bool()> hook = [] { return !velmo::testswitch::openLog().isEmpty() || DesktopOpensWordDocuments(); };
    return hook;
}

PreviewWindow::PreviewWindow(const word::Document &doc, QString file, QWidget *parent)
    : QDialog(parent), m_doc(doc), m_file(std::move(file))
{
    setObjectName(QStringLiteral("TessaroPreview"));
    setWindowTitle(QStringLiteral("打印预览"));
    auto *layout = new QVBoxLayout(this);
    auto *area = new QScrollArea(this);
    area->setObjectName(QStringLiteral("PreviewPages"));
    auto *pages = new QWidget(area);
    auto *column = new QVBoxLayout(pages);
    // Rendered at 96 dots per inch; pageCount reports how many page images this produced.
    const QList<QImage> images = word::renderImages(m_doc, 96);
    m_pages = int(images.size());
    for (const QImage &image : images) {
        auto *label = new QLabel(pages);
        label->setPixmap(QPixmap::fromImage(image));
        label->setFrameShape(QFrame::Box);
        column->addWidget(label, 0, Qt::AlignHCenter);
    }
    area->setWidget(pages);
    area->setWidgetResizable(true);
    layout->addWidget(area);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *print = buttons->addButton(QStringLiteral("打印"), QDialogButtonBox::ActionRole);
    print->setObjectName(QStringLiteral("PreviewPrint"));
    QPushButton *save = buttons->addButton(QStringLiteral("另存为"), QDialogButtonBox::ActionRole);
    save->setObjectName(QStringLiteral("PreviewSaveAs"));
    QPushButton *close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("PreviewClose"));
    connect(print, &QPushButton::clicked, this, &PreviewWindow::print);
    connect(save, &QPushButton::clicked, this, &PreviewWindow::saveAs);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(880, 900);
}

void PreviewWindow::print()
{
    try {
        word::printDocument(m_doc);
    } catch (const word::AutomationError &e) {
        velmo::Msg::error(this, e.message());
    }
}

void PreviewWindow::saveAs()
{
    // An empty target means the dialog was cancelled, and nothing is written.
    const QString target = velmo::Shell::getSaveFileName(
        this, QStringLiteral("请选择保存Word路径"), QStringLiteral("Microsoft Office Word文件(*.doc)"), QStringLiteral("doc"));
    if (target.isEmpty())
        return;
    QFile f(m_file);
    try {
        if (!f.open(QIODevice::ReadOnly))
            throw word::AutomationError(QStringLiteral("无法读取预览文件：%1").arg(f.errorString()));
        // The preview file is copied byte for byte as written, not rebuilt from m_doc.
        word::writeFileAtomically(target, f.readAll());
    } catch (const word::AutomationError &e) {
        velmo::Msg::error(this, e.message());
    }
}

} // namespace tessaro
