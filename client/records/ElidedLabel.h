#pragma once
// A one-line label that never asks for the width of its text: a long text is
// cut with "…" where the room ends and shown whole as the tooltip, so a
// changing text neither widens its window nor moves the controls beside it.
#include <QLabel>

class ElidedLabel : public QLabel
{
    Q_OBJECT
  public:
    explicit ElidedLabel(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The text as the label shows it at its present width.
    QString shownText() const;

  protected:
    void paintEvent(QPaintEvent *e) override;
    bool event(QEvent *e) override;
};
