#pragma once
// The new-record editor: the page `PageControl3` (tab "新建档案") of the
// records window, a paper form on which a counsellor writes one new record.
#include <QTabWidget>

class RecordsHost;

class TNewRecordEditor : public QTabWidget {
    Q_OBJECT
public:
    explicit TNewRecordEditor(RecordsHost *host, QWidget *parent = nullptr);

    // Toolbar "新建档案": always opens on a fresh record, page 1.
    void ToolButton2Click();
    // Navigation node "新建档案" while the editor is hidden: a kept draft
    // reappears unchanged, otherwise a fresh record.
    void openFromNavigation();
    // Hides the editor's category picker.
    void hidePicker();

private:
    RecordsHost *m_host;
};
