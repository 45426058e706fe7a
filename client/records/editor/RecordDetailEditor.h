#pragma once
// The record detail editor: the page `PageControl1` of the records window,
// showing one stored record in view ("查看档案") or modify ("修改档案") mode.
#include <QTabWidget>

class RecordsHost;

class TRecordDetailEditor : public QTabWidget {
    Q_OBJECT
public:
    explicit TRecordDetailEditor(RecordsHost *host, QWidget *parent = nullptr);

    // Toolbar "查看档案" (and a double click on a list row): view mode.
    void ToolButton5Click(const QString &number);
    // Toolbar "修改档案": modify mode.
    void ToolButton3Click(const QString &number);
    // The mode is the tab's caption: true while it reads "修改档案".
    bool isModifying() const;

private:
    RecordsHost *m_host;
};
