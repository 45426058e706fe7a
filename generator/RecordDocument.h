#pragma once
// The document a counselling record becomes, built through the automation
// layer step by step (the page, page numbers in the footer, the title, the
// number and date line, the category line, then a table of labels, values
// and the three text blocks), in the layouts the jobs use, and the plain text
// of "Word编辑".
#include "shared/Db.h"
#include "word/WordAutomation.h"

#include <QList>
#include <functional>

namespace tessaro
{

enum class Layout {
    Cell,        // jobs 001, 005: values written into the cells
    CellPreview, // job 006: the cell layout with the preview's paddings and appendix formatting
    Selection,   // jobs 002, 004: values typed at the selection
    Print,       // job 003: no footer, narrower margins, print sizes
};

// Blanks between the category and the counsellor label, chosen by the
// category's length in 16-bit units.
int CategoryPadding(Layout layout, int categoryLength);
// Blanks before the telephone number in the cell layouts.
int PhonePadding(int phoneLength);
// The record number rule both programs share (velmo::trimBlanks).
QString TrimBlanks(const QString &s);
// The pages text of a record of table 005: the four pages joined with nothing between them.
QString JoinedPages(const velmo::Row &record);
// A one-line value as the document shows it: every line break a blank.
QString OneLine(const QString &text);

// What stands under a stored record's table: its valid signature and its
// addenda, oldest first. An unsaved editor snapshot has neither.
struct SignOff {
    bool signedOff = false;
    QString signerName, time; // time "yyyy-mm-dd hh:nn:ss", as stored
    struct Addendum {
        QString authorName, time, text;
    };
    QList<Addendum> addenda;
};
// The sign-off of the stored record with this row of table 005 (its ID).
SignOff StoredSignOff(velmo::Connection &c, const velmo::Row &record);
// The lines the document shows for it: the signature line ("签名：…" or
// "未签名"), then per addendum its heading and its text.
QString SignatureLine(const SignOff &signOff);
QString AddendumHeading(const SignOff::Addendum &addendum);

// Builds the record document in WordDoc. pagesText is the text of the pages
// cell; whether that cell counts as empty is decided on C_ZiXunJiLu1.
// The sign-off follows the table.
void BuildRecordDocument(word::TWordApplication &WordApp, word::TDocument &WordDoc, const velmo::Row &record,
                         const QString &pagesText, Layout layout, const SignOff &signOff = {});
// Job 007's document: the page, then C_ZiXunJiLu1 as plain text.
void BuildPlainTextDocument(word::TWordApplication &WordApp, word::TDocument &WordDoc, const velmo::Row &record);

// One Word instance and document, made by build and handed to use; then,
// however they end, the guarded clean-up (Saved, Close, Quit) before
// anything else. Every job that makes a document goes through here.
void WithWordDocument(const std::function<void(word::TWordApplication &, word::TDocument &)> &build,
                      const std::function<void(word::TDocument &)> &use);
// The same for the record's document, built in the layout.
void WithRecordDocument(const velmo::Row &record, const QString &pagesText, Layout layout, const SignOff &signOff,
                        const std::function<void(word::TDocument &)> &use);

// Runs a clean-up when the scope is left, however it is left.
class Finally
{
  public:
    explicit Finally(std::function<void()> f) : m_f(std::move(f)) {}
    ~Finally()
    {
        try {
            m_f();
        } catch (...) {
        }
    }
    Finally(const Finally &) = delete;
    Finally &operator=(const Finally &) = delete;

  private:
    std::function<void()> m_f;
};

} // namespace tessaro
