#include "operators/YZhangHuGuanLi.h"

#include "operators/ClientAccess.h"
#include "operators/NewPassword.h"
#include "operators/Passwords.h"
#include "operators/YCaoZuoYuanGongXiangXi.h"
#include "shared/DataModule.h"
#include "shared/MessageBox.h"
#include "shared/Seams.h"
#include "shared/tables/OperatorTable.h"
#include "shared/tables/SettingTable.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace velmo;
namespace OT = velmo::OperatorTable;

namespace
{

enum Column { Number, Name, Role, State, Reset, ColumnCount };

} // namespace

THZhangHuGuanLi::THZhangHuGuanLi(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HZhangHuGuanLi"));
    setWindowTitle(QStringLiteral("操作员工管理"));
    resize(620, 420);

    LieBiao = new QTableWidget(0, ColumnCount, this);
    LieBiao->setObjectName(QStringLiteral("LieBiao"));
    LieBiao->setHorizontalHeaderLabels({QStringLiteral("用户编号"), QStringLiteral("用户名"), QStringLiteral("角色"),
                                        QStringLiteral("状态"), QStringLiteral("密码")});
    LieBiao->setSelectionBehavior(QAbstractItemView::SelectRows);
    LieBiao->setSelectionMode(QAbstractItemView::SingleSelection);
    LieBiao->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LieBiao->verticalHeader()->hide();
    LieBiao->horizontalHeader()->setStretchLastSection(true);

    auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    TianJia = button("TianJia", QStringLiteral("添加"));
    XiuGai = button("XiuGai", QStringLiteral("修改"));
    TingYong = button("TingYong", QStringLiteral("停用"));
    ChongZhiMiMa = button("ChongZhiMiMa", QStringLiteral("重置密码"));
    TuiChu = button("TuiChu", QStringLiteral("退出"));
    ZiXunShiQuanBu = new QCheckBox(QStringLiteral("咨询师可查看全部档案"), this);
    ZiXunShiQuanBu->setObjectName(QStringLiteral("ZiXunShiQuanBu"));

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {TianJia, XiuGai, TingYong, ChongZhiMiMa})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(TuiChu);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(LieBiao);
    outer->addWidget(ZiXunShiQuanBu);
    outer->addLayout(buttons);

    connect(TianJia, &QPushButton::clicked, this, &THZhangHuGuanLi::TianJiaClick);
    connect(XiuGai, &QPushButton::clicked, this, &THZhangHuGuanLi::XiuGaiClick);
    connect(TingYong, &QPushButton::clicked, this, &THZhangHuGuanLi::TingYongClick);
    connect(ChongZhiMiMa, &QPushButton::clicked, this, &THZhangHuGuanLi::ChongZhiMiMaClick);
    connect(TuiChu, &QPushButton::clicked, this, &QDialog::reject);
    connect(ZiXunShiQuanBu, &QCheckBox::clicked, this, &THZhangHuGuanLi::QuanBuClick);
    connect(LieBiao, &QTableWidget::itemSelectionChanged, this, &THZhangHuGuanLi::updateButtons);
    connect(LieBiao, &QTableWidget::cellDoubleClicked, this, [this] { XiuGaiClick(); });
}

void THZhangHuGuanLi::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    refresh();
}

void THZhangHuGuanLi::refresh()
{
    const QString chosen = chosenNumber();
    Rows rows;
    bool readAll = false;
    try {
        rows = OT::all(db());
        readAll = SettingTable::value(db(), SettingTable::CounsellorsReadAll) == QLatin1String("1");
    } catch (const DbError &e) {
        Msg::error(this, e.message());
        return;
    }
    LieBiao->setRowCount(0);
    for (const Row &r : rows) {
        const int row = LieBiao->rowCount();
        LieBiao->insertRow(row);
        LieBiao->setItem(row, Number, new QTableWidgetItem(r.text(OT::col::I_YuanGongID)));
        LieBiao->setItem(row, Name, new QTableWidgetItem(r.text(OT::col::C_XingMing)));
        LieBiao->setItem(row, Role, new QTableWidgetItem(r.text(OT::col::C_JueSe)));
        LieBiao->setItem(row, State, new QTableWidgetItem(OT::isDisabled(r) ? QStringLiteral("已停用") : QStringLiteral("启用")));
        LieBiao->setItem(row, Reset,
                         new QTableWidgetItem(OT::mustChangePassword(r) ? QStringLiteral("下次登录须改密码") : QString()));
        if (r.text(OT::col::I_YuanGongID) == chosen)
            LieBiao->selectRow(row);
    }
    ZiXunShiQuanBu->setChecked(readAll);
    updateButtons();
}

QString THZhangHuGuanLi::chosenNumber() const
{
    const int row = LieBiao->currentRow();
    if (row < 0 || !LieBiao->item(row, Number) || LieBiao->selectedItems().isEmpty())
        return {};
    return LieBiao->item(row, Number)->text();
}

void THZhangHuGuanLi::updateButtons()
{
    const bool chosen = !chosenNumber().isEmpty();
    XiuGai->setEnabled(chosen);
    TingYong->setEnabled(chosen);
    ChongZhiMiMa->setEnabled(chosen);
    const int row = LieBiao->currentRow();
    const bool off = chosen && LieBiao->item(row, State)->text() == QStringLiteral("已停用");
    TingYong->setText(off ? QStringLiteral("启用") : QStringLiteral("停用"));
}

void THZhangHuGuanLi::TianJiaClick()
{
    if (!clientaccess::ask(this, access::Action::Administration))
        return;
    THCaoZuoYuanGongXiangXi w(this);
    w.Var_GongNeng = QStringLiteral("1");
    w.Var_GuanLi = true;
    w.setWindowTitle(QStringLiteral("操作员工添加"));
    w.exec();
    refresh();
}

void THZhangHuGuanLi::XiuGaiClick()
{
    const QString number = chosenNumber();
    if (number.isEmpty() || !clientaccess::ask(this, access::Action::Administration))
        return;
    THCaoZuoYuanGongXiangXi w(this);
    w.Var_GongNeng = QStringLiteral("2");
    w.Var_BianHao = number;
    w.Var_GuanLi = true;
    w.exec();
    refresh();
}

void THZhangHuGuanLi::TingYongClick()
{
    const QString number = chosenNumber();
    if (number.isEmpty() || !clientaccess::ask(this, access::Action::Administration))
        return;
    OT::Refusal refused = OT::Refusal::None;
    try {
        Connection &c = db();
        bool found = false;
        const Row r = OT::byNumber(c, number, &found);
        if (!found)
            return;
        const bool disable = !OT::isDisabled(r);
        const QString name = r.text(OT::col::C_XingMing);
        if (!Msg::ask(this, disable ? QStringLiteral("是否停用账户“%1”？停用后该账户不能登录").arg(name)
                                    : QStringLiteral("是否启用账户“%1”").arg(name)))
            return;
        Transaction tx(c);
        refused = OT::modify(c, r.integer(OT::col::RowKey),
                             {{OT::col::I_TingYong, disable ? QStringLiteral("1") : QStringLiteral("0")}});
        if (refused == OT::Refusal::None)
            tx.commit();
    } catch (const DbError &e) {
        Msg::error(this, e.message());
        return;
    }
    if (refused != OT::Refusal::None)
        Msg::warn(this, OT::refusalText(refused));
    refresh();
}

void THZhangHuGuanLi::ChongZhiMiMaClick()
{
    const QString number = chosenNumber();
    if (number.isEmpty() || !clientaccess::ask(this, access::Action::Administration))
        return;
    const std::optional<QString> first = newpassword::ask(this, QStringLiteral("请输入临时密码（该账户下次登录时须设置新密码）"),
                                                          QStringLiteral("请再次输入临时密码"));
    if (!first)
        return;
    OT::Refusal refused = OT::Refusal::None;
    try {
        const QString hash = Passwords::hash(*first);
        Connection &c = db();
        bool found = false;
        const Row r = OT::byNumber(c, number, &found);
        if (!found)
            return;
        Transaction tx(c);
        refused = OT::modify(c, r.integer(OT::col::RowKey),
                             {{OT::col::C_MiMa, hash}, {OT::col::I_GengGaiMiMa, QStringLiteral("1")}}, OT::Change::AdminReset);
        if (refused == OT::Refusal::None)
            tx.commit();
    } catch (const std::exception &e) {
        Msg::info(this, velmo::failedBecause(QStringLiteral("密码重置失败"), e));
        return;
    }
    if (refused != OT::Refusal::None) {
        Msg::warn(this, OT::refusalText(refused));
        return;
    }
    Msg::info(this, QStringLiteral("密码已重置，该账户下次登录时须设置新密码"));
    refresh();
}

void THZhangHuGuanLi::QuanBuClick()
{
    const bool on = ZiXunShiQuanBu->isChecked();
    if (!clientaccess::ask(this, access::Action::Administration)) {
        ZiXunShiQuanBu->setChecked(!on);
        return;
    }
    try {
        SettingTable::setValue(db(), SettingTable::CounsellorsReadAll, on ? QStringLiteral("1") : QStringLiteral("0"));
    } catch (const DbError &e) {
        Msg::error(this, e.message());
        ZiXunShiQuanBu->setChecked(!on);
    }
}
