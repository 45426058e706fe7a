#include "operators/opart/DefaultPhoto.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace velmo::opart
{
namespace
{

QImage drawPhoto()
{
    // Passport proportions, large enough to stay sharp in the picture box.
    const int w = 240, h = 300;
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient bg(0, 0, 0, h);
    bg.setColorAt(0.0, QColor(0xE6, 0xEE, 0xF2));
    bg.setColorAt(1.0, QColor(0xCF, 0xDD, 0xE4));
    p.fillRect(img.rect(), bg);

    const QColor figure(0x9F, 0xB4, 0xC0);
    p.setPen(Qt::NoPen);
    p.setBrush(figure);
    // Shoulders: a rounded hill across the lower part of the picture.
    QPainterPath shoulders;
    shoulders.moveTo(28, h);
    shoulders.cubicTo(28, 208, 78, 190, w / 2.0, 190);
    shoulders.cubicTo(162, 190, 212, 208, 212, h);
    shoulders.closeSubpath();
    p.drawPath(shoulders);
    // Head, with a little space between it and the shoulders.
    p.setBrush(QColor(0xE6, 0xEE, 0xF2));
    p.drawEllipse(QPointF(w / 2.0, 118), 58, 64);
    p.setBrush(figure);
    p.drawEllipse(QPointF(w / 2.0, 118), 52, 58);
    p.end();
    return img;
}

} // namespace

QByteArray defaultPhotoJpeg()
{
    static const QByteArray bytes = [] {
        QByteArray out;
        QBuffer buf(&out);
        buf.open(QIODevice::WriteOnly);
        drawPhoto().save(&buf, "JPG", 90);
        return out;
    }();
    return bytes;
}

} // namespace velmo::opart
