#pragma once
// What a node of the records window's navigation tree does, depending on
// whether the new-record editor is shown. The window carries the steps out
// in the order of the fields below.
#include <QString>

namespace recordlist
{

enum class LeftLayout {
    Unchanged,
    Search,   // navigation tree 98 px high, search panel below
    Category, // navigation tree 98 px high, category filter tree below
    NavOnly,  // navigation tree alone
};

struct NavigationStep {
    bool known = false;         // a node of the tree at all
    bool refuseEditing = false; // "当前档案正在编辑中，请先保存当前编辑档案", nothing else
    bool openEditor = false;    // the new-record editor, as its navigation opening
    bool rebuildCategories = false;
    bool askDraft = false; // "当前新建咨询档案正在编辑中，是否存入草稿"
    bool showList = false; // list area on the right, editors hidden
    LeftLayout left = LeftLayout::Unchanged;
    bool refresh = false; // "刷新档案" at the end
};

NavigationStep navigationStep(const QString &node, bool newEditorShown);

inline const QString kNodeNew = QStringLiteral("新建档案");
inline const QString kNodeQuery = QStringLiteral("档案查询");
inline const QString kNodeSearch = QStringLiteral("搜索查询");
inline const QString kNodeCategory = QStringLiteral("分类查询");
inline const QString kNodeAll = QStringLiteral("显示全部");

} // namespace recordlist
