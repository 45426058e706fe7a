#pragma once
// The icons of the records window's category trees, provided by the program's
// frame at start (its own artwork) and used by every such tree: 0 a category
// with subcategories, 1 one without, 2 an expanded one. Until they are set,
// the trees fall back on the style's standard icons.
#include <QIcon>
#include <QList>

namespace dirtree
{

inline QList<QIcon> &treeIconList()
{
    static QList<QIcon> icons;
    return icons;
}
inline void setTreeIcons(const QList<QIcon> &icons)
{
    treeIconList() = icons;
}
inline const QList<QIcon> &treeIcons()
{
    return treeIconList();
}

} // namespace dirtree
