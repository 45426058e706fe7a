#pragma once
// A window's look as text: one line for every child widget that has an
// objectName (class, place inside the window, text, shown or not), so that a
// change of how a window is built (code or form) can be checked to leave
// every control where it was. Lines are sorted, as the order in which
// controls are created is not part of the look.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QWidget;

namespace velmo::test::geometry
{

// Text that must not reach a record (temporary folders) and what stands for it.
using Replacements = QList<QPair<QString, QString>>;

// The lines of `window`: a first line for the window itself (its geometry on
// the screen and its title), then its named children.
QStringList describe(const QWidget *window, const QString &windowName, const QString &screenName,
                     const Replacements &replace = {});

// True when the recorded files are to be written rather than compared:
// VELMO_GEOMETRY_RECORD=1 in the environment, or the test's --record option.
bool recording();
void setRecording(bool on);

// Compares `lines` with the recorded file (or writes it when recording).
// Empty when equal; else the lines that differ, for the test's message.
QString compareOrRecord(const QString &file, const QStringList &lines);

} // namespace velmo::test::geometry
