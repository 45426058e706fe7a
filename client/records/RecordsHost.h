#pragma once
// The contract between the records window and the two editor pages it
// hosts on its right side (the new-record editor `PageControl3` and the
// detail editor `PageControl1`).
class QWidget;

class RecordsHost
{
  public:
    virtual ~RecordsHost() = default;
    // Right side: the list area `Panel6`; both editors hidden. With refresh,
    // runs "刷新档案" afterwards.
    virtual void showList(bool refresh) = 0;
    // Right side: this editor page alone; left panel: the navigation tree
    // alone (search panel and category tree hidden).
    virtual void showEditor(QWidget *page) = 0;
    // The window, as the owner of message boxes.
    virtual QWidget *window() = 0;
};
