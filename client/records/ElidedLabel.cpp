/*
 * Paints its text cut with an ellipsis at the right edge of the content width. Its size hint
 * ignores the text, so layouts never widen it for a long string. Hovering shows the whole text as
 * a tooltip unless one has been set.
 */
#include "records/ElidedLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    // The ignored horizontal policy lets the layout give any width; fixed vertical keeps one line.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Room for a few characters and the ellipsis, whatever the text.
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(QStringLiteral("系统提示…")) + m.left() + m.right(),
            fontMetrics().height() + m.top() + m.bottom()};
}

QSize ElidedLabel::sizeHint() const
{
    return minimumSizeHint();
}

QString ElidedLabel::shownText() const
{
    // When the text is wider than the contents, elidedText keeps the leading part and ends it with
    // "…".
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    style()->drawItemText(&p, contentsRect(), int(alignment()), palette(), isEnabled(), shownText(), foregroundRole());
}

bool ElidedLabel::event(QEvent *e)
{
    // The whole text, also when nothing of it is cut.
    if (e->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        QToolTip::showText(static_cast<QHelpEvent *>(e)->globalPos(), text(), this, contentsRect());
        return true;
    }
    return QLabel::event(e);
}
