#include "records/editor/RecordDetailEditor.h"

#include "records/RecordsHost.h"

TRecordDetailEditor::TRecordDetailEditor(RecordsHost *host, QWidget *parent) : QTabWidget(parent), m_host(host)
{
    setObjectName(QStringLiteral("PageControl1"));
    addTab(new QWidget(this), QStringLiteral("档案详细"));
}

void TRecordDetailEditor::ToolButton5Click(const QString &)
{
    m_host->showEditor(this);
}

void TRecordDetailEditor::ToolButton3Click(const QString &)
{
    m_host->showEditor(this);
}

bool TRecordDetailEditor::isModifying() const
{
    return tabText(0) == QStringLiteral("修改档案");
}
