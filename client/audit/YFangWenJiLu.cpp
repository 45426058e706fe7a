/*
 * Builds the access-history dialog for one record. It sets the list's titles and section widths,
 * then fetches up to kShown entries for the record id and adds one row per entry. The caption
 * gives the record number and the count. On a database error a box is shown, the list stays empty,
 * and the caption reads as if the record had no entries.
 */
#include "audit/YFangWenJiLu.h"
#include "ui_YFangWenJiLu.h"

#include "audit/LogViewRules.h"
#include "shared/DataModule.h"
#include "shared/MessageBox.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

THFangWenJiLu::THFangWenJiLu(qint64 recordId, const QString &recordNumber, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::THFangWenJiLu>())
{
    ui->setupUi(this);
    // The titles are the log rules' own list, and a form has no section widths.
    ui->ListView1->setHeaderLabels(logview::accessColumnTitles());
    // Widths for the first four sections only; any further column keeps the header's default
    // width.
    const int widths[] = {190, 90, 150, 110};
    for (int i = 0; i < 4; ++i)
        ui->ListView1->header()->resizeSection(i, widths[i]);
    connect(ui->GuanBi, &QPushButton::clicked, this, &QDialog::accept);

    QList<velmo::audit::Entry> entries;
    try {
        entries = velmo::audit::forRecord(velmo::db(), recordId, kShown);
    } catch (const velmo::DbError &e) {
        velmo::Msg::error(parent, e.message());
    }
    for (const velmo::audit::Entry &e : entries)
        ui->ListView1->addTopLevelItem(new QTreeWidgetItem(logview::accessColumnsOf(e)));
    // The count is the rows actually fetched, so it never exceeds kShown (200).
    ui->Label1->setText(entries.isEmpty()
                            ? QStringLiteral("档案 %1 尚无访问记录").arg(recordNumber)
                            : QStringLiteral("档案 %1 的访问记录（最近 %2 条，新的在前）").arg(recordNumber).arg(entries.size()));
}

THFangWenJiLu::~THFangWenJiLu() = default;
