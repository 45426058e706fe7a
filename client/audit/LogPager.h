#pragma once
// The log window's pager: the record list's pager panel (the list's text
// colour and size, the status line, first/previous/next/last, the page size
// and page number boxes with "跳转"), driven by the page arithmetic here. The
// window answers pageWanted() by loading that page and telling the pager the
// count it found.
#include <QWidget>

class TRecordsPager;

class LogPager : public QWidget
{
    Q_OBJECT
  public:
    explicit LogPager(QWidget *parent = nullptr);

    qint64 pageSize() const { return m_pageSize; }
    qint64 page() const { return m_page; }
    qint64 pageCount() const { return m_pageCount; }
    qint64 total() const { return m_total; }

    // A new count of matching entries: back to page 1, status line rewritten.
    void setTotal(qint64 total);
    // The page now shown (the window loaded it).
    void setPage(qint64 page);
    // Texts of the status line.
    static QString countStatus(qint64 total, qint64 pages, qint64 pageSize);
    // The colour and size boxes restyle this list's text, as in the record list.
    void styleList(QWidget *list);

  signals:
    // The user asked for this page (1 is the newest entries).
    void pageWanted(qint64 page);
    // The page size box changed: the window counts again.
    void pageSizeChanged(qint64 pageSize);

  private:
    bool typedPage(qint64 *page);
    void first();
    void previous();
    void next();
    void last();
    void jump();

    TRecordsPager *m_panel = nullptr;
    qint64 m_pageSize = 30;
    qint64 m_page = 1;
    qint64 m_pageCount = 0;
    qint64 m_total = 0;
};
