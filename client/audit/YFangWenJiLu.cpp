#include "audit/YFangWenJiLu.h"

#include "audit/LogViewRules.h"
#include "shared/DataModule.h"
#include "shared/MessageBox.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

THFangWenJiLu::THFangWenJiLu(qint64 recordId, const QString &recordNumber, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HFangWenJiLu"));
    setWindowTitle(QStringLiteral("访问记录"));
    resize(760, 420);
    auto *root = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    root->addWidget(Label1);
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setAlternatingRowColors(true);
    ListView1->setHeaderLabels(logview::accessColumnTitles());
    const int widths[] = {190, 90, 150, 110};
    for (int i = 0; i < 4; ++i)
        ListView1->header()->resizeSection(i, widths[i]);
    root->addWidget(ListView1, 1);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("GuanBi"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    root->addWidget(close, 0, Qt::AlignRight);

    QList<velmo::audit::Entry> entries;
    try {
        entries = velmo::audit::forRecord(velmo::db(), recordId, kShown);
    } catch (const velmo::DbError &e) {
        velmo::Msg::error(parent, e.message());
    }
    for (const velmo::audit::Entry &e : entries)
        ListView1->addTopLevelItem(new QTreeWidgetItem(logview::accessColumnsOf(e)));
    Label1->setText(entries.isEmpty()
                        ? QStringLiteral("档案 %1 尚无访问记录").arg(recordNumber)
                        : QStringLiteral("档案 %1 的访问记录（最近 %2 条，新的在前）").arg(recordNumber).arg(entries.size()));
}
