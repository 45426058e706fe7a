/*
 * Turns a window into sorted text lines and checks them against a recorded file. describe walks
 * every named descendant widget and joins its name, class, rectangle in window coordinates, shown
 * words, look and visibility with tabs. It applies the replacements to each whole line, sorts the
 * lines and puts the window's own line first. compareOrRecord either writes those lines to the
 * file or reads the file and reports which lines were lost or gained. Recording mode is read from
 * the environment once at start-up, and setRecording can switch it before comparing.
 */
#include "common/GeometryRecord.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSaveFile>
#include <QSet>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>
#include <functional>

namespace velmo::test::geometry
{
namespace
{

// Only the value 1 turns recording on; an unset or non-numeric value reads as 0.
bool g_recording = qEnvironmentVariableIntValue("VELMO_GEOMETRY_RECORD") == 1;

// Keeps each field on one line and free of tabs, since lines are tab-separated. Backslashes are
// doubled first, so an escape made later, such as a newline turned into \n, cannot be confused
// with a literal backslash-n in the text.
QString oneLine(QString s)
{
    s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    s.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    s.replace(QChar::ParagraphSeparator, QLatin1String("\\n"));
    s.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    s.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return s;
}

QString rect(const QRect &r)
{
    // For example, QRect(10, 20, 300, 40) gives 10,20 300x40.
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Gives one entry per section as title:size, with h appended when hidden, for example
// Name:120|ID:60h.
QString headerOf(const QHeaderView *h, const std::function<QString(int)> &title)
{
    QStringList cols;
    for (int i = 0; i < h->count(); ++i)
        cols << QStringLiteral("%1:%2%3").arg(title(i)).arg(h->sectionSize(i)).arg(h->isSectionHidden(i) ? "h" : "");
    return cols.join(QLatin1Char('|'));
}

// What a control shows as words: its text, title, items or column titles.
QStringList wordsOf(const QWidget *w)
{
    QStringList f;
    // Empty values are left out, so a field appears only when it has words.
    auto add = [&f](const char *key, const QString &v) {
        if (!v.isEmpty())
            f << QStringLiteral("%1=%2").arg(QLatin1String(key), oneLine(v));
    };
    // At most one branch applies to a widget, and the tooltip is added for every widget.
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        add("text", b->text());
    else if (auto *l = qobject_cast<const QLabel *>(w))
        add("text", l->text());
    else if (auto *e = qobject_cast<const QLineEdit *>(w)) {
        add("text", e->text());
        add("placeholder", e->placeholderText());
    } else if (auto *g = qobject_cast<const QGroupBox *>(w))
        add("title", g->title());
    else if (auto *c = qobject_cast<const QComboBox *>(w)) {
        QStringList items;
        for (int i = 0; i < c->count(); ++i)
            items << c->itemText(i);
        add("text", c->currentText());
        add("items", items.join(QLatin1Char('|')));
    } else if (auto *d = qobject_cast<const QDateTimeEdit *>(w))
        add("text", d->text());
    else if (auto *p = qobject_cast<const QPlainTextEdit *>(w))
        add("text", p->toPlainText());
    else if (auto *t = qobject_cast<const QTextEdit *>(w))
        add("text", t->toPlainText());
    else if (auto *tabs = qobject_cast<const QTabWidget *>(w)) {
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i)
            titles << tabs->tabText(i);
        add("tabs", titles.join(QLatin1Char('|')));
    } else if (auto *tree = qobject_cast<const QTreeWidget *>(w)) {
        const QTreeWidgetItem *h = tree->headerItem();
        // The header item may be null, which gives empty titles but keeps the section sizes.
        add("columns", headerOf(tree->header(), [h](int i) { return h ? h->text(i) : QString(); }));
    } else if (auto *table = qobject_cast<const QTableWidget *>(w)) {
        add("columns", headerOf(table->horizontalHeader(), [table](int i) {
                const QTableWidgetItem *it = table->horizontalHeaderItem(i);
                return it ? it->text() : QString();
            }));
    } else if (auto *bar = qobject_cast<const QProgressBar *>(w))
        add("range", QStringLiteral("%1-%2").arg(bar->minimum()).arg(bar->maximum()));
    add("tip", w->toolTip());
    return f;
}

// How a control is drawn beyond its place: its own font and style sheet
// where they differ from the application's.
QStringList lookOf(const QWidget *w)
{
    QStringList f;
    if (w->font() != QApplication::font())
        f << QStringLiteral("font=") + w->font().toString();
    // Only the first 12 hex digits of the sheet's SHA-1 are kept, so a changed sheet still changes
    // the line while the line stays short.
    if (!w->styleSheet().isEmpty())
        f << QStringLiteral("style=") +
                 QString::fromLatin1(
                     QCryptographicHash::hash(w->styleSheet().toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
    if (!w->isEnabled())
        f << QStringLiteral("disabled");
    return f;
}

QString apply(QString s, const Replacements &replace)
{
    // Pairs are applied in list order to the whole line, and an empty from is skipped.
    for (const auto &[from, to] : replace)
        if (!from.isEmpty())
            s.replace(from, to);
    return s;
}

} // namespace

QStringList describe(const QWidget *window, const QString &windowName, const QString &screenName, const Replacements &replace)
{
    const QString head = windowName + QLatin1Char('\t') + screenName + QLatin1Char('\t');
    QStringList lines;
    // findChildren is recursive, so nested widgets are listed too, each placed relative to the
    // window rather than its parent.
    const QList<QWidget *> children = window->findChildren<QWidget *>();
    for (const QWidget *w : children) {
        if (w->objectName().isEmpty())
            continue;
        const QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
        QStringList f{w->objectName(), QString::fromLatin1(w->metaObject()->className()), rect(at)};
        f << wordsOf(w) << lookOf(w) << QStringLiteral("visible=%1").arg(w->isVisible() ? 1 : 0);
        lines << apply(head + f.join(QLatin1Char('\t')), replace);
    }
    // Sorting before the window line is prepended keeps that line first.
    std::sort(lines.begin(), lines.end());
    // Uses the window's own geometry, not mapped, so its place on the screen is recorded.
    QStringList self{QStringLiteral("*window"), QString::fromLatin1(window->metaObject()->className()), rect(window->geometry()),
                     QStringLiteral("title=") + oneLine(window->windowTitle())};
    self << lookOf(window);
    lines.prepend(apply(head + self.join(QLatin1Char('\t')), replace));
    return lines;
}

bool recording()
{
    return g_recording;
}

void setRecording(bool on)
{
    g_recording = on;
}

QString compareOrRecord(const QString &file, const QStringList &lines)
{
    // A trailing newline ends the file, and SkipEmptyParts below drops it again on reading.
    const QByteArray text = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    if (g_recording) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        // QSaveFile replaces the record only on commit, so a failed write leaves the old record in
        // place.
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
            return QStringLiteral("cannot write %1: %2").arg(file, out.errorString());
        return QString();
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("no record %1 (run the test with --record to make it)").arg(file);
    const QStringList recorded = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (recorded == lines)
        return QString();
    // The comparison is by sets, so when the lists differ only in order or repeated lines, the
    // message is the header alone.
    const QSet<QString> was(recorded.cbegin(), recorded.cend());
    const QSet<QString> now(lines.cbegin(), lines.cend());
    QStringList diff{QStringLiteral("%1 differs:").arg(QFileInfo(file).fileName())};
    for (const QString &l : recorded)
        if (!now.contains(l))
            diff << QStringLiteral("- ") + l;
    for (const QString &l : lines)
        if (!was.contains(l))
            diff << QStringLiteral("+ ") + l;
    return diff.join(QLatin1Char('\n'));
}

} // namespace velmo::test::geometry
