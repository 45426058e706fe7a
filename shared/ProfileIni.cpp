#include "shared/ProfileIni.h"

#include "shared/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace velmo
{
namespace
{

QStringList readLines(const QString &path, bool *ok)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *ok = false;
        return {};
    }
    *ok = true;
    QString text = QString::fromUtf8(f.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool isSection(const QString &line, QString *name)
{
    const QString t = line.trimmed();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
        *name = t.mid(1, t.size() - 2).trimmed();
        return true;
    }
    return false;
}

// Index of the key's line within the section, or -1; *sectionEnd is where the
// section's last line ends (or -1 when the section is missing).
int findKey(const QStringList &lines, const QString &section, const QString &key, int *sectionLine, int *sectionEnd)
{
    *sectionLine = -1;
    *sectionEnd = -1;
    bool inSection = false;
    for (int i = 0; i < lines.size(); ++i) {
        QString name;
        if (isSection(lines[i], &name)) {
            if (inSection)
                return -1;
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            if (inSection) {
                *sectionLine = i;
                *sectionEnd = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (!lines[i].trimmed().isEmpty())
            *sectionEnd = i;
        const int eq = lines[i].indexOf(QLatin1Char('='));
        if (eq > 0 && lines[i].left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

QString ProfileIni::defaultPath()
{
    return QDir::current().filePath(QStringLiteral("PeiZhi.ini"));
}

bool ProfileIni::exists(const QString &path)
{
    return QFile::exists(path);
}

QString ProfileIni::read(const QString &section, const QString &key, const QString &path)
{
    bool ok = false;
    const QStringList lines = readLines(path, &ok);
    int sl, se;
    const int i = findKey(lines, section, key, &sl, &se);
    if (i < 0)
        return QString();
    QString v = lines[i].mid(lines[i].indexOf(QLatin1Char('=')) + 1).trimmed();
    // The profile calls drop one pair of enclosing quotes.
    if (v.size() >= 2 && ((v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'))) ||
                          (v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))))
        v = v.mid(1, v.size() - 2);
    return v;
}

bool ProfileIni::write(const QString &section, const QString &key, const QString &value, const QString &path)
{
    bool ok = false;
    QStringList lines = readLines(path, &ok);
    // A value is one line; a line break would make a key of its own.
    QString clean = value;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Blanks at either end would be lost on reading; quotes keep them, as typed.
    if (clean != clean.trimmed())
        clean = QLatin1Char('"') + clean + QLatin1Char('"');
    const QString line = key + QLatin1Char('=') + clean;
    int sl, se;
    const int i = findKey(lines, section, key, &sl, &se);
    if (i >= 0) {
        lines[i] = line;
    } else if (sl >= 0) {
        lines.insert(se + 1, line);
    } else {
        lines << QLatin1Char('[') + section + QLatin1Char(']') << line;
    }
    WholeFile how;
    how.syncToDisk = true;
    return writeFileAtomically(path, (lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8(), nullptr, how);
}

} // namespace velmo
