/*
 * Runs the company information dialog. Each show that the program requests reads the first row of
 * the company table into the boxes. Button1 checks the two required names, asks for confirmation,
 * then updates that row or inserts one inside a transaction. Enter in any filtered box moves focus
 * on, so Enter alone never accepts or closes the dialog. After a successful save the name is
 * copied into the login identity and the dialog accepts; Button2 just rejects.
 */
#include "operators/YGongXiXinXi.h"
#include "ui_YGongXiXinXi.h"

#include "art/Art.h"
#include "shared/DataModule.h"
#include "shared/LoginIdentity.h"
#include "shared/MessageBox.h"
#include "shared/tables/CompanyTable.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

THGongXiXinXi *HGongXiXinXi = nullptr;

namespace
{

// Editable combo boxes are read by their current text, which is what was typed or picked.
QString text(const QComboBox *box)
{
    return box->currentText();
}

// A required box counts as empty when it holds nothing but blanks: such a
// name names nobody. What is stored is still the text as typed.
bool blank(const QString &s)
{
    return s.trimmed().isEmpty();
}

} // namespace

// The flags ask for a fixed-size dialog with a title, system menu and close button; no other
// title-bar buttons are requested.
THGongXiXinXi::THGongXiXinXi(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::THGongXiXinXi>())
{
    // The font is chosen from those installed, and the header is painted:
    // neither can be written in the form.
    setFont(velmo::art::uiFont(14));
    ui->setupUi(this);
    // The header goes in at index 0 of the form's outer layout, so it sits above everything
    // setupUi placed there; the dialog owns it as its parent.
    auto *header = new velmo::art::PictureBox(
        [](QPainter &p, const QRect &r) {
            velmo::art::paintDialogHeader(p, r, QStringLiteral("公司基本信息"), velmo::art::Icon::Company);
        },
        this);
    header->setObjectName(QStringLiteral("Image1"));
    header->setFixedHeight(64);
    ui->outer->insertWidget(0, header);

    // Enter in a box moves on as Tab would (Enter on a focused button
    // presses it, and nowhere else does Enter press a button).
    ui->C_MingCheng->installEventFilter(this);
    // Key presses in an editable combo are delivered to its line edit, so both the combo and its
    // line edit get the filter.
    for (QComboBox *box : {ui->C_JianCheng, ui->I_DianHua, ui->I_ChuanZhen, ui->C_QQ, ui->C_Email, ui->C_DiZhi}) {
        box->installEventFilter(this);
        box->lineEdit()->installEventFilter(this);
    }
    connect(ui->Button1, &QPushButton::clicked, this, &THGongXiXinXi::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &THGongXiXinXi::Button2Click);
}

THGongXiXinXi::~THGongXiXinXi() = default;

bool THGongXiXinXi::eventFilter(QObject *watched, QEvent *e)
{
    // Only Return and Enter from a line edit or combo are consumed, after moving focus, so the
    // dialog's default-button handling never sees them. C_JianJie is not filtered, so Enter there
    // still starts a new line. Other keys and objects fall through to the base filter.
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            (qobject_cast<QLineEdit *>(watched) || qobject_cast<QComboBox *>(watched))) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void THGongXiXinXi::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Spontaneous shows come from the window system, such as restoring a minimised window. Only
    // shows the program requests reload the row, so an edit in progress is not overwritten.
    if (!e->spontaneous())
        FormShow();
}

void THGongXiXinXi::FormShow()
{
    bool found = false;
    velmo::Row row;
    // On a database error the message is shown and found is forced false. The boxes are then
    // emptied rather than filled from a row that may not have been read.
    try {
        row = velmo::CompanyTable::first(velmo::db(), &found);
    } catch (const velmo::DbError &e) {
        velmo::Msg::error(this, e.message());
        found = false;
    }
    ui->C_MingCheng->setText(found ? row.text(velmo::CompanyTable::col::C_MingCheng) : QString());
    // Each combo is paired with its column and filled the same way: the row's text, or empty when
    // there is no row.
    const std::pair<QComboBox *, QString> combos[] = {
        {ui->C_JianCheng, velmo::CompanyTable::col::C_JianCheng}, {ui->I_DianHua, velmo::CompanyTable::col::I_DianHua},
        {ui->I_ChuanZhen, velmo::CompanyTable::col::I_ChuanZhen}, {ui->C_QQ, velmo::CompanyTable::col::C_QQ},
        {ui->C_Email, velmo::CompanyTable::col::C_Email},         {ui->C_DiZhi, velmo::CompanyTable::col::C_DiZhi}};
    for (const auto &[box, column] : combos)
        box->setEditText(found ? row.text(column) : QString());
    ui->C_JianJie->setPlainText(found ? row.text(velmo::CompanyTable::col::C_JianJie) : QString());
    ui->C_MingCheng->setFocus();
}

void THGongXiXinXi::Button1Click()
{
    // Validation runs in field order and stops at the first blank, moving focus to that box.
    // Example: a name of two spaces and a short name of "A" warns about the name only.
    if (blank(ui->C_MingCheng->text())) {
        velmo::Msg::warn(this, QStringLiteral("请输入公司名称"));
        ui->C_MingCheng->setFocus();
        return;
    }
    if (blank(text(ui->C_JianCheng))) {
        velmo::Msg::warn(this, QStringLiteral("请输入公司简称"));
        ui->C_JianCheng->setFocus();
        return;
    }
    // Every value exactly as typed, blanks included.
    velmo::Fields f{{velmo::CompanyTable::col::C_MingCheng, ui->C_MingCheng->text()},
                    {velmo::CompanyTable::col::C_JianCheng, text(ui->C_JianCheng)},
                    {velmo::CompanyTable::col::I_DianHua, text(ui->I_DianHua)},
                    {velmo::CompanyTable::col::I_ChuanZhen, text(ui->I_ChuanZhen)},
                    {velmo::CompanyTable::col::C_QQ, text(ui->C_QQ)},
                    {velmo::CompanyTable::col::C_Email, text(ui->C_Email)},
                    {velmo::CompanyTable::col::C_DiZhi, text(ui->C_DiZhi)},
                    {velmo::CompanyTable::col::C_JianJie, ui->C_JianJie->toPlainText()}};
    // The outer try catches errors from reading the row. Each inner try reports its own write
    // failure with the failedBecause text and returns before the success message.
    try {
        velmo::Connection &c = velmo::db();
        bool found = false;
        const velmo::Row row = velmo::CompanyTable::first(c, &found);
        // found chooses between edit and add. Each path asks first; declining returns with nothing
        // written and the dialog still open.
        if (found) {
            if (!velmo::Msg::ask(this, QStringLiteral("是否修改公司信息"), velmo::MsgIcon::None))
                return;
            try {
                velmo::Transaction t(c);
                // The row is addressed by the RowKey read just above.
                velmo::CompanyTable::update(c, row.integer(velmo::CompanyTable::col::RowKey), f);
                t.commit();
            } catch (const velmo::DbError &e) {
                velmo::Msg::info(this, velmo::failedBecause(QStringLiteral("公司信息修改失败"), e));
                return;
            }
            velmo::Msg::info(this, QStringLiteral("公司信息修改成功！"));
        } else {
            if (!velmo::Msg::ask(this, QStringLiteral("是否添加公司信息"), velmo::MsgIcon::None))
                return;
            try {
                velmo::Transaction t(c);
                // Another desk may have added the row since it was read: the
                // table keeps one row, so that row is edited instead.
                bool added = false;
                const velmo::Row now = velmo::CompanyTable::first(c, &added);
                if (added) {
                    velmo::CompanyTable::update(c, now.integer(velmo::CompanyTable::col::RowKey), f);
                } else {
                    // I_GongSiID is set only when inserting; an update leaves the stored value as
                    // it is.
                    f.insert(velmo::CompanyTable::col::I_GongSiID, QStringLiteral("001"));
                    velmo::CompanyTable::insert(c, f);
                }
                t.commit();
            } catch (const velmo::DbError &e) {
                velmo::Msg::info(this, velmo::failedBecause(QStringLiteral("公司信息添加失败"), e));
                return;
            }
            velmo::Msg::info(this, QStringLiteral("公司信息添加成功！"));
        }
    } catch (const velmo::DbError &e) {
        velmo::Msg::error(this, e.message());
        return;
    }
    // This is reached only after a successful add or edit, so the session's company name matches
    // what was saved, untrimmed.
    velmo::loginIdentity().C_MingCheng = ui->C_MingCheng->text();
    accept();
}

void THGongXiXinXi::Button2Click()
{
    reject();
}
