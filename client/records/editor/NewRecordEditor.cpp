#include "records/editor/NewRecordEditor.h"

#include "records/RecordsHost.h"

TNewRecordEditor::TNewRecordEditor(RecordsHost *host, QWidget *parent) : QTabWidget(parent), m_host(host)
{
    setObjectName(QStringLiteral("PageControl3"));
    addTab(new QWidget(this), QStringLiteral("新建档案"));
}

void TNewRecordEditor::ToolButton2Click()
{
    m_host->showEditor(this);
}

void TNewRecordEditor::openFromNavigation()
{
    m_host->showEditor(this);
}

void TNewRecordEditor::hidePicker() {}
