/*
 * Wraps the record list's pager panel and turns its buttons into pageWanted requests, checking the
 * typed page number against the page count set by setTotal. It never loads anything itself: the
 * owner answers pageWanted by loading the page and calling setPage, and answers pageSizeChanged by
 * counting again and calling setTotal.
 */
#include "audit/LogPager.h"

#include "records/ElidedLabel.h"
#include "records/RecordsPanels.h"
#include "shared/MessageBox.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

LogPager::LogPager(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LogPager"));
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    m_panel = new TRecordsPager(this);
    h->addWidget(m_panel);
    m_panel->Label34->setText(countStatus(0, 0, m_pageSize));
    m_panel->Edits->setText(QString::number(m_pageSize));

    connect(m_panel->BtnShouYe, &QPushButton::clicked, this, &LogPager::first);
    connect(m_panel->BtnShangYiYe, &QPushButton::clicked, this, &LogPager::previous);
    connect(m_panel->BtnXiaYiYe, &QPushButton::clicked, this, &LogPager::next);
    connect(m_panel->BtnWeiYe, &QPushButton::clicked, this, &LogPager::last);
    connect(m_panel->BtnTiaoZhuan, &QPushButton::clicked, this, &LogPager::jump);
    // Empty or non-numeric text reads as 0 through toLongLong and is ignored, like a negative
    // size, so the last valid page size stays in force.
    connect(m_panel->Edits, &QLineEdit::textChanged, this, [this](const QString &t) {
        const qint64 size = t.toLongLong();
        if (size <= 0)
            return;
        m_pageSize = size;
        emit pageSizeChanged(size);
    });
}

void LogPager::styleList(QWidget *list)
{
    // The list is the connection's context, so both restyling connections go when the list is
    // destroyed; the colour box's item data holds the QColor.
    connect(m_panel->ColorBox2, &QComboBox::currentIndexChanged, list, [this, list](int i) {
        QPalette pal = list->palette();
        pal.setColor(QPalette::Text, m_panel->ColorBox2->itemData(i).value<QColor>());
        list->setPalette(pal);
    });
    connect(m_panel->SpinEdit2, &QSpinBox::valueChanged, list, [list](int pt) {
        QFont f = list->font();
        f.setPointSize(pt);
        list->setFont(f);
    });
}

QString LogPager::countStatus(qint64 total, qint64 pages, qint64 pageSize)
{
    return QStringLiteral("系统提示：当前共有操作日志 %1 条，合计：%2 页，每页 %3 条。").arg(total).arg(pages).arg(pageSize);
}

void LogPager::setTotal(qint64 total)
{
    m_total = qMax<qint64>(0, total);
    // Rounds up: 61 entries at 30 a page give (61 + 29) / 30 = 3 pages; no entries give 0 pages,
    // not 1.
    m_pageCount = m_total == 0 ? 0 : (m_total + m_pageSize - 1) / m_pageSize;
    m_panel->Label34->setText(countStatus(m_total, m_pageCount, m_pageSize));
    // Only the page box is rewritten here; no pageWanted is emitted, so the caller loads page 1
    // itself.
    setPage(1);
}

void LogPager::setPage(qint64 page)
{
    m_page = page;
    m_panel->Edit->setText(QString::number(page));
}

bool LogPager::typedPage(qint64 *page)
{
    if (m_panel->Edit->text().isEmpty()) {
        velmo::Msg::show(this, QStringLiteral("请输入页数"), velmo::MsgIcon::Error);
        return false;
    }
    *page = m_panel->Edit->text().toLongLong();
    return true;
}

void LogPager::first()
{
    // First and last do nothing when there is one page or none.
    if (m_pageCount > 1)
        emit pageWanted(1);
}

void LogPager::previous()
{
    qint64 p = 0;
    if (!typedPage(&p))
        return;
    if (p <= 1) {
        velmo::Msg::info(this, QStringLiteral("当前已到最前一页"));
        return;
    }
    // A page typed beyond the last steps back from the last page.
    const qint64 q = qMin(p - 1, m_pageCount);
    // With no pages, q is at most 0 and nothing is asked for.
    if (q >= 1)
        emit pageWanted(q);
}

void LogPager::next()
{
    qint64 p = 0;
    if (!typedPage(&p))
        return;
    // The step is taken from the typed number, not from the page last shown.
    if (p < m_pageCount)
        emit pageWanted(p + 1);
    else
        velmo::Msg::info(this, QStringLiteral("当前已到最后一页"));
}

void LogPager::last()
{
    if (m_pageCount > 1)
        emit pageWanted(m_pageCount);
}

void LogPager::jump()
{
    qint64 p = 0;
    if (!typedPage(&p))
        return;
    // Nothing happens with one page or none; a number below 1 goes to page 1, and one beyond the
    // count is only written back as the last page, with nothing loaded.
    if (m_pageCount <= 1)
        return;
    if (p <= m_pageCount) {
        emit pageWanted(qMax<qint64>(1, p));
        return;
    }
    velmo::Msg::warn(this, QStringLiteral("您输入的页数已大于最大页数"));
    m_panel->Edit->setText(QString::number(m_pageCount));
}
