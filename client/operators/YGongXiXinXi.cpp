#include "operators/YGongXiXinXi.h"

#include "art/Art.h"
#include "shared/DataModule.h"
#include "shared/LoginIdentity.h"
#include "shared/MessageBox.h"
#include "shared/tables/CompanyTable.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

THGongXiXinXi *HGongXiXinXi = nullptr;

namespace
{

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

THGongXiXinXi::THGongXiXinXi(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("HGongXiXinXi"));
    setWindowTitle(QStringLiteral("公司基本信息"));
    setModal(true);
    setFixedSize(861, 471);
    setFont(velmo::art::uiFont(14));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *header = new velmo::art::PictureBox(
        [](QPainter &p, const QRect &r) {
            velmo::art::paintDialogHeader(p, r, QStringLiteral("公司基本信息"), velmo::art::Icon::Company);
        },
        this);
    header->setObjectName(QStringLiteral("Image1"));
    header->setFixedHeight(64);
    outer->addWidget(header);

    auto *body = new QWidget(this);
    auto *grid = new QGridLayout(body);
    grid->setContentsMargins(28, 20, 28, 8);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    auto label = [&](const QString &caption, int row, int col) {
        auto *l = new QLabel(caption, body);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(l, row, col);
        return l;
    };

    C_MingCheng = new QLineEdit(body);
    C_MingCheng->setObjectName(velmo::CompanyTable::col::C_MingCheng);
    C_JianCheng = addCombo(velmo::CompanyTable::col::C_JianCheng);
    I_DianHua = addCombo(velmo::CompanyTable::col::I_DianHua);
    I_ChuanZhen = addCombo(velmo::CompanyTable::col::I_ChuanZhen);
    C_QQ = addCombo(velmo::CompanyTable::col::C_QQ);
    C_Email = addCombo(velmo::CompanyTable::col::C_Email);
    C_DiZhi = addCombo(velmo::CompanyTable::col::C_DiZhi);
    C_JianJie = new QPlainTextEdit(body);
    C_JianJie->setObjectName(velmo::CompanyTable::col::C_JianJie);
    C_JianJie->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    C_JianJie->setTabChangesFocus(true);
    for (QWidget *w : std::initializer_list<QWidget *>{C_JianCheng, I_DianHua, I_ChuanZhen, C_QQ, C_Email, C_DiZhi})
        w->setParent(body);

    label(QStringLiteral("公司名称"), 0, 0)->setBuddy(C_MingCheng);
    grid->addWidget(C_MingCheng, 0, 1, 1, 3);
    label(QStringLiteral("公司简称"), 1, 0)->setBuddy(C_JianCheng);
    grid->addWidget(C_JianCheng, 1, 1);
    label(QStringLiteral("公司电话"), 1, 2)->setBuddy(I_DianHua);
    grid->addWidget(I_DianHua, 1, 3);
    label(QStringLiteral("公司传真"), 2, 0)->setBuddy(I_ChuanZhen);
    grid->addWidget(I_ChuanZhen, 2, 1);
    label(QStringLiteral("QQ"), 2, 2)->setBuddy(C_QQ);
    grid->addWidget(C_QQ, 2, 3);
    label(QStringLiteral("电子信箱"), 3, 0)->setBuddy(C_Email);
    grid->addWidget(C_Email, 3, 1);
    label(QStringLiteral("公司地址"), 3, 2)->setBuddy(C_DiZhi);
    grid->addWidget(C_DiZhi, 3, 3);
    auto *jj = label(QStringLiteral("公司简介"), 4, 0);
    jj->setAlignment(Qt::AlignRight | Qt::AlignTop);
    jj->setBuddy(C_JianJie);
    grid->addWidget(C_JianJie, 4, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(4, 1);
    outer->addWidget(body, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(28, 8, 28, 20);
    buttons->addStretch();
    Button1 = new QPushButton(QStringLiteral("确定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("退出"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    for (QPushButton *b : {Button1, Button2}) {
        b->setMinimumSize(96, 34);
        // Enter on a focused button presses it; nowhere else does Enter press
        // a button, it moves on as Tab would.
        b->setAutoDefault(true);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &THGongXiXinXi::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &THGongXiXinXi::Button2Click);

    setTabOrder(C_MingCheng, C_JianCheng);
    setTabOrder(C_JianCheng, I_DianHua);
    setTabOrder(I_DianHua, I_ChuanZhen);
    setTabOrder(I_ChuanZhen, C_QQ);
    setTabOrder(C_QQ, C_Email);
    setTabOrder(C_Email, C_DiZhi);
    setTabOrder(C_DiZhi, C_JianJie);
    setTabOrder(C_JianJie, Button1);
    setTabOrder(Button1, Button2);
    C_MingCheng->installEventFilter(this);
}

QComboBox *THGongXiXinXi::addCombo(const QString &name)
{
    // A drop-down with free text and no items; what is typed is never turned
    // into an item.
    auto *box = new QComboBox(this);
    box->setObjectName(name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->installEventFilter(this);
    box->lineEdit()->installEventFilter(this);
    return box;
}

bool THGongXiXinXi::eventFilter(QObject *watched, QEvent *e)
{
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
    if (!e->spontaneous())
        FormShow();
}

void THGongXiXinXi::FormShow()
{
    bool found = false;
    velmo::Row row;
    try {
        row = velmo::CompanyTable::first(velmo::db(), &found);
    } catch (const velmo::DbError &e) {
        velmo::Msg::error(this, e.message());
        found = false;
    }
    C_MingCheng->setText(found ? row.text(velmo::CompanyTable::col::C_MingCheng) : QString());
    const std::pair<QComboBox *, QString> combos[] = {
        {C_JianCheng, velmo::CompanyTable::col::C_JianCheng}, {I_DianHua, velmo::CompanyTable::col::I_DianHua},
        {I_ChuanZhen, velmo::CompanyTable::col::I_ChuanZhen}, {C_QQ, velmo::CompanyTable::col::C_QQ},
        {C_Email, velmo::CompanyTable::col::C_Email},         {C_DiZhi, velmo::CompanyTable::col::C_DiZhi}};
    for (const auto &[box, column] : combos)
        box->setEditText(found ? row.text(column) : QString());
    C_JianJie->setPlainText(found ? row.text(velmo::CompanyTable::col::C_JianJie) : QString());
    C_MingCheng->setFocus();
}

void THGongXiXinXi::Button1Click()
{
    if (blank(C_MingCheng->text())) {
        velmo::Msg::warn(this, QStringLiteral("请输入公司名称"));
        C_MingCheng->setFocus();
        return;
    }
    if (blank(text(C_JianCheng))) {
        velmo::Msg::warn(this, QStringLiteral("请输入公司简称"));
        C_JianCheng->setFocus();
        return;
    }
    // Every value exactly as typed, blanks included.
    velmo::Fields f{{velmo::CompanyTable::col::C_MingCheng, C_MingCheng->text()},
                    {velmo::CompanyTable::col::C_JianCheng, text(C_JianCheng)},
                    {velmo::CompanyTable::col::I_DianHua, text(I_DianHua)},
                    {velmo::CompanyTable::col::I_ChuanZhen, text(I_ChuanZhen)},
                    {velmo::CompanyTable::col::C_QQ, text(C_QQ)},
                    {velmo::CompanyTable::col::C_Email, text(C_Email)},
                    {velmo::CompanyTable::col::C_DiZhi, text(C_DiZhi)},
                    {velmo::CompanyTable::col::C_JianJie, C_JianJie->toPlainText()}};
    try {
        velmo::Connection &c = velmo::db();
        bool found = false;
        const velmo::Row row = velmo::CompanyTable::first(c, &found);
        if (found) {
            if (!velmo::Msg::ask(this, QStringLiteral("是否修改公司信息"), velmo::MsgIcon::None))
                return;
            try {
                velmo::Transaction t(c);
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
    velmo::loginIdentity().C_MingCheng = C_MingCheng->text();
    accept();
}

void THGongXiXinXi::Button2Click()
{
    reject();
}
