#pragma once
// The records window's own category trees (the filter tree, and the pickers
// of the search panel and of both editors): top-level categories as roots,
// rows read in id order, each node carrying its category id as text.
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

namespace velmo
{
class Row;
}

namespace dirtree
{

// The role under which a node keeps its category id as text (for example "12").
constexpr int IdRole = 0x0100; // Qt::UserRole

// Rebuilds the whole view from Dir ("select * from Dir order by id"). A row
// whose parent is not already in the view is left out. Database errors are
// passed on to the caller.
void BuildDirTree(QTreeWidget *view);
// Adds a node under `parent` (top level when null) for the row; returns it.
QTreeWidgetItem *AddNode(QTreeWidget *view, QTreeWidgetItem *parent, const velmo::Row &row);
// The first node, in the view's own order, whose id text equals `txts`; null when none.
QTreeWidgetItem *SearchNode(QTreeWidget *view, const QString &txts);
// Installs the icon rule on a view: 0 with children, 1 without, 2 while
// expanded (a node without children is never shown as expanded); and expands
// a node when it is selected.
void InstallIconRule(QTreeWidget *view);
// The icon index the rule gives a node now.
int IconIndex(const QTreeWidgetItem *node);

} // namespace dirtree
