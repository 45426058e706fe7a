#include "records/list/NavigationRules.h"

namespace recordlist
{

NavigationStep navigationStep(const QString &node, bool newEditorShown)
{
    NavigationStep s;
    s.known = true;
    if (node == kNodeNew) {
        if (newEditorShown)
            s.refuseEditing = true;
        else
            s.openEditor = true;
    } else if (node == kNodeQuery) {
        if (newEditorShown) {
            s.askDraft = true;
            s.showList = true;
        }
    } else if (node == kNodeSearch) {
        s.askDraft = newEditorShown;
        s.showList = true;
        s.left = LeftLayout::Search;
    } else if (node == kNodeCategory) {
        s.rebuildCategories = true;
        s.askDraft = newEditorShown;
        s.showList = true;
        s.left = LeftLayout::Category;
    } else if (node == kNodeAll) {
        // Leaving the editor this way has always shown the category tree
        // under the navigation tree; from the list it shows the tree alone.
        s.askDraft = newEditorShown;
        s.showList = true;
        s.left = newEditorShown ? LeftLayout::Category : LeftLayout::NavOnly;
        s.refresh = true;
    } else {
        s.known = false;
    }
    return s;
}

} // namespace recordlist
