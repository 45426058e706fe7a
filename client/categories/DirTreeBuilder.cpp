/*
 * Builds category trees in a QTreeWidget from the Dir rows and keeps each node's icon in step with
 * its state. Each node stores its id text under IdRole, which SearchNode and BuildDirTree use to
 * find nodes. BuildDirTree pauses repaints, reads all rows in id order and hangs each row under a
 * parent it has already made. It then refreshes every icon. IconIndex picks the icon index and
 * iconFor turns it into an icon. InstallIconRule reapplies this on expand and collapse, and
 * expands whichever node becomes current.
 */
#include "categories/DirTreeBuilder.h"

#include "categories/TreeIcons.h"
#include "shared/DataModule.h"
#include "shared/tables/DirTable.h"

#include <QApplication>
#include <QHash>
#include <QStyle>
#include <QTreeWidget>
#include <functional>

namespace dirtree
{
namespace
{

// Uses the frame's list when it holds the index; otherwise 0 gives a closed folder, 2 an open
// folder and anything else a file icon.
QIcon iconFor(int index)
{
    if (index >= 0 && index < treeIcons().size())
        return treeIcons().at(index);
    QStyle *s = QApplication::style();
    switch (index) {
    case 0:
        return s->standardIcon(QStyle::SP_DirClosedIcon);
    case 2:
        return s->standardIcon(QStyle::SP_DirOpenIcon);
    default:
        return s->standardIcon(QStyle::SP_FileIcon);
    }
}

void refreshIcon(QTreeWidgetItem *node)
{
    if (node)
        node->setIcon(0, iconFor(IconIndex(node)));
}

void refreshAll(QTreeWidget *view)
{
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *n) {
        refreshIcon(n);
        for (int i = 0; i < n->childCount(); ++i)
            walk(n->child(i));
    };
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        walk(view->topLevelItem(i));
}

} // namespace

int IconIndex(const QTreeWidgetItem *node)
{
    // A view keeps the expanded flag of a node without children (selecting a
    // node expands it), but such a node has nothing open to show.
    if (node->childCount() == 0)
        return 1;
    return node->isExpanded() ? 2 : 0;
}

QTreeWidgetItem *AddNode(QTreeWidget *view, QTreeWidgetItem *parent, const velmo::Row &row)
{
    auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(view);
    node->setText(0, row.text(velmo::DirTable::col::Caption));
    node->setData(0, IdRole, row.text(velmo::DirTable::col::ID));
    refreshIcon(node);
    // The parent has just gained a child, so its index can move from 1 to 0 or 2.
    refreshIcon(parent);
    return node;
}

QTreeWidgetItem *SearchNode(QTreeWidget *view, const QString &txts)
{
    QTreeWidgetItemIterator it(view);
    while (*it) {
        if ((*it)->data(0, IdRole).toString() == txts)
            return *it;
        ++it;
    }
    return nullptr;
}

void BuildDirTree(QTreeWidget *view)
{
    view->setUpdatesEnabled(false);
    view->clear();
    // The destructor turns repaints back on at every exit, including when allById throws.
    struct Resume {
        QTreeWidget *v;
        ~Resume() { v->setUpdatesEnabled(true); }
    } resume{view};
    const velmo::Rows rows = velmo::DirTable::allById(velmo::db());
    // The nodes made so far by id text: the same answer SearchNode gives on
    // this view (ids are unique), without a scan of the view for every row.
    QHash<QString, QTreeWidgetItem *> made;
    made.reserve(rows.size());
    for (const velmo::Row &row : rows) {
        const QString pid = row.text(velmo::DirTable::col::PID);
        QTreeWidgetItem *node = nullptr;
        if (pid == QLatin1String("0")) {
            node = AddNode(view, nullptr, row);
        } else if (QTreeWidgetItem *parent = made.value(pid)) {
            node = AddNode(view, parent, row);
        }
        // The first node made for an id wins, matching what SearchNode would return.
        if (node && !made.contains(node->data(0, IdRole).toString()))
            made.insert(node->data(0, IdRole).toString(), node);
    }
    refreshAll(view);
}

void InstallIconRule(QTreeWidget *view)
{
    QObject::connect(view, &QTreeWidget::itemExpanded, view, [](QTreeWidgetItem *n) { refreshIcon(n); });
    QObject::connect(view, &QTreeWidget::itemCollapsed, view, [](QTreeWidgetItem *n) { refreshIcon(n); });
    QObject::connect(view, &QTreeWidget::currentItemChanged, view, [](QTreeWidgetItem *cur, QTreeWidgetItem *) {
        if (cur)
            cur->setExpanded(true);
    });
}

} // namespace dirtree
