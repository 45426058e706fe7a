#pragma once
// What the category tests share: a Dir table seeded from a compact text,
// and a view written out as an outline to compare in one piece.
#include "categories/DirTreeBuilder.h"
#include "categories/TreeUtils.h"
#include "common/TestSupport.h"
#include "shared/DataModule.h"
#include "shared/tables/DirTable.h"

#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace cattest
{

// "1/0/A 2/1/B": rows ID/PID/Caption separated by blanks.
inline void seed(velmo::Connection &c, const QString &rows)
{
    for (const QString &r : rows.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList f = r.split(QLatin1Char('/'));
        velmo::DirTable::insert(c, f.at(0).toLongLong(), f.at(1).toLongLong(), f.value(2));
    }
}

inline int depth(const QTreeWidgetItem *n)
{
    int d = 0;
    while ((n = n->parent()))
        ++d;
    return d;
}

// One line per node in view order: two blanks per level, "index:caption".
// Nodes of the category window carry TNodeData; others their id text.
inline QString outline(QTreeWidget *view)
{
    QStringList lines;
    for (QTreeWidgetItemIterator it(view); *it; ++it) {
        const PNodeData d = nodeData(*it);
        const QString id = d ? QString::number(d->Index) : (*it)->data(0, dirtree::IdRole).toString();
        lines << QString(depth(*it) * 2, QLatin1Char(' ')) + id + QLatin1Char(':') + (*it)->text(0);
    }
    return lines.join(QLatin1Char('\n'));
}

// The same outline written compactly in the test tables: "0:目录|  1:A".
inline QString lines(const QString &compact)
{
    return QString(compact).replace(QLatin1Char('|'), QLatin1Char('\n'));
}

// The table as "ID/PID/Caption" in id order.
inline QString table(velmo::Connection &c)
{
    QStringList out;
    for (const velmo::Row &r : velmo::DirTable::allById(c))
        out << r.text(QStringLiteral("ID")) + QLatin1Char('/') + r.text(QStringLiteral("PID")) + QLatin1Char('/') +
                   r.text(QStringLiteral("Caption"));
    return out.join(QLatin1Char(' '));
}

inline QTreeWidgetItem *nodeByIndex(QTreeWidget *view, qint64 index)
{
    for (QTreeWidgetItemIterator it(view); *it; ++it)
        if (const PNodeData d = nodeData(*it); d && d->Index == index)
            return *it;
    return nullptr;
}

inline bool allExpanded(QTreeWidget *view)
{
    for (QTreeWidgetItemIterator it(view); *it; ++it)
        if ((*it)->childCount() > 0 && !(*it)->isExpanded())
            return false;
    return true;
}

} // namespace cattest
