#include "audit/LogPager.h"

#include "records/ElidedLabel.h"
#include "shared/MessageBox.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace
{
QPushButton *pagerButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    // As wide as the caption, so the pager fits beside the status line.
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(text) + 20);
    return b;
}

QLineEdit *digitBox(const QString &name, const QString &text, QWidget *parent)
{
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(name);
    e->setValidator(new QIntValidator(0, 999999999, e));
    e->setFixedWidth(48);
    return e;
}
} // namespace

LogPager::LogPager(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LogPager"));
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(4, 2, 4, 2);
    h->setSpacing(4);
    m_status = new ElidedLabel(countStatus(0, 0, m_pageSize), this);
    m_status->setObjectName(QStringLiteral("Label34"));
    m_status->setStyleSheet(QStringLiteral("color: red;"));
    h->addWidget(m_status, 1);
    QPushButton *firstButton = pagerButton(QStringLiteral("BtnShouYe"), QStringLiteral("首页"), this);
    QPushButton *previousButton = pagerButton(QStringLiteral("BtnShangYiYe"), QStringLiteral("上一页"), this);
    QPushButton *nextButton = pagerButton(QStringLiteral("BtnXiaYiYe"), QStringLiteral("下一页"), this);
    QPushButton *lastButton = pagerButton(QStringLiteral("BtnWeiYe"), QStringLiteral("尾页"), this);
    for (QPushButton *b : {firstButton, previousButton, nextButton, lastButton})
        h->addWidget(b);
    h->addWidget(new QLabel(QStringLiteral("    每页"), this));
    m_sizeBox = digitBox(QStringLiteral("Edits"), QString::number(m_pageSize), this);
    h->addWidget(m_sizeBox);
    h->addWidget(new QLabel(QStringLiteral("条"), this));
    m_pageBox = digitBox(QStringLiteral("Edit"), QStringLiteral("1"), this);
    h->addWidget(m_pageBox);
    QPushButton *jumpButton = pagerButton(QStringLiteral("BtnTiaoZhuan"), QStringLiteral("跳转"), this);
    h->addWidget(jumpButton);

    connect(firstButton, &QPushButton::clicked, this, &LogPager::first);
    connect(previousButton, &QPushButton::clicked, this, &LogPager::previous);
    connect(nextButton, &QPushButton::clicked, this, &LogPager::next);
    connect(lastButton, &QPushButton::clicked, this, &LogPager::last);
    connect(jumpButton, &QPushButton::clicked, this, &LogPager::jump);
    connect(m_sizeBox, &QLineEdit::textChanged, this, [this](const QString &t) {
        const qint64 size = t.toLongLong();
        if (size <= 0)
            return;
        m_pageSize = size;
        emit pageSizeChanged(size);
    });
}

QString LogPager::countStatus(qint64 total, qint64 pages, qint64 pageSize)
{
    return QStringLiteral("系统提示：当前共有操作日志 %1 条，合计：%2 页，每页 %3 条。").arg(total).arg(pages).arg(pageSize);
}

void LogPager::setTotal(qint64 total)
{
    m_total = qMax<qint64>(0, total);
    m_pageCount = m_total == 0 ? 0 : (m_total + m_pageSize - 1) / m_pageSize;
    m_status->setText(countStatus(m_total, m_pageCount, m_pageSize));
    setPage(1);
}

void LogPager::setPage(qint64 page)
{
    m_page = page;
    m_pageBox->setText(QString::number(page));
}

bool LogPager::typedPage(qint64 *page)
{
    if (m_pageBox->text().isEmpty()) {
        velmo::Msg::show(this, QStringLiteral("请输入页数"), velmo::MsgIcon::Error);
        return false;
    }
    *page = m_pageBox->text().toLongLong();
    return true;
}

void LogPager::first()
{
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
    if (q >= 1)
        emit pageWanted(q);
}

void LogPager::next()
{
    qint64 p = 0;
    if (!typedPage(&p))
        return;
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
    if (m_pageCount <= 1)
        return;
    if (p <= m_pageCount) {
        emit pageWanted(qMax<qint64>(1, p));
        return;
    }
    velmo::Msg::warn(this, QStringLiteral("您输入的页数已大于最大页数"));
    m_pageBox->setText(QString::number(m_pageCount));
}
