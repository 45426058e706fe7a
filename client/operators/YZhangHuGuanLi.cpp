/*
 * Lists every operator account in a table and carries out the administrator's actions on it. Add
 * and modify open the operator detail dialog; the stop/start button flips the disabled flag; reset
 * stores a temporary password hash with the must-change flag; the check box writes the
 * counsellors-read-all setting. Each action first passes clientaccess::ask for administration.
 * refresh rebuilds the table on every show and after add, modify, enable/disable and a successful
 * reset, keeping the chosen number selected. Writes go through OperatorTable::modify in a
 * transaction that is committed only when modify reports no refusal.
 */
#include "operators/YZhangHuGuanLi.h"
#include "ui_YZhangHuGuanLi.h"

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
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

using namespace velmo;
namespace OT = velmo::OperatorTable;

namespace
{

// These are the column indexes of LieBiao, in display order; ColumnCount follows the last one.
enum Column { Number, Name, Role, State, Reset, ColumnCount };

} // namespace

THZhangHuGuanLi::THZhangHuGuanLi(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::THZhangHuGuanLi>())
{
    ui->setupUi(this);

    connect(ui->TianJia, &QPushButton::clicked, this, &THZhangHuGuanLi::TianJiaClick);
    connect(ui->XiuGai, &QPushButton::clicked, this, &THZhangHuGuanLi::XiuGaiClick);
    connect(ui->TingYong, &QPushButton::clicked, this, &THZhangHuGuanLi::TingYongClick);
    connect(ui->ChongZhiMiMa, &QPushButton::clicked, this, &THZhangHuGuanLi::ChongZhiMiMaClick);
    connect(ui->TuiChu, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->ZiXunShiQuanBu, &QCheckBox::clicked, this, &THZhangHuGuanLi::QuanBuClick);
    connect(ui->LieBiao, &QTableWidget::itemSelectionChanged, this, &THZhangHuGuanLi::updateButtons);
    // A double-click acts as 修改. The cell's row and column are ignored because XiuGaiClick reads
    // the current selection.
    connect(ui->LieBiao, &QTableWidget::cellDoubleClicked, this, [this] { XiuGaiClick(); });
}

THZhangHuGuanLi::~THZhangHuGuanLi() = default;

void THZhangHuGuanLi::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The list reloads on every show, spontaneous or not, so reopening the window shows changes
    // made elsewhere.
    refresh();
}

void THZhangHuGuanLi::refresh()
{
    // The chosen number is captured before the table is cleared, so the same account can be
    // selected again after the reload.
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
    ui->LieBiao->setRowCount(0);
    for (const Row &r : rows) {
        const int row = ui->LieBiao->rowCount();
        ui->LieBiao->insertRow(row);
        ui->LieBiao->setItem(row, Number, new QTableWidgetItem(r.text(OT::col::I_YuanGongID)));
        ui->LieBiao->setItem(row, Name, new QTableWidgetItem(r.text(OT::col::C_XingMing)));
        ui->LieBiao->setItem(row, Role, new QTableWidgetItem(r.text(OT::col::C_JueSe)));
        ui->LieBiao->setItem(row, State,
                             new QTableWidgetItem(OT::isDisabled(r) ? QStringLiteral("已停用") : QStringLiteral("启用")));
        ui->LieBiao->setItem(row, Reset,
                             new QTableWidgetItem(OT::mustChangePassword(r) ? QStringLiteral("下次登录须改密码") : QString()));
        // Reselection is by number text. If that account is no longer listed, nothing is selected
        // and updateButtons disables the row buttons.
        if (r.text(OT::col::I_YuanGongID) == chosen)
            ui->LieBiao->selectRow(row);
    }
    // setChecked does not emit clicked, so loading the setting never calls QuanBuClick.
    ui->ZiXunShiQuanBu->setChecked(readAll);
    updateButtons();
}

QString THZhangHuGuanLi::chosenNumber() const
{
    const int row = ui->LieBiao->currentRow();
    // currentRow can stay set while the selection is empty, so both are checked; either failure
    // gives an empty string.
    if (row < 0 || !ui->LieBiao->item(row, Number) || ui->LieBiao->selectedItems().isEmpty())
        return {};
    return ui->LieBiao->item(row, Number)->text();
}

void THZhangHuGuanLi::updateButtons()
{
    const bool chosen = !chosenNumber().isEmpty();
    ui->XiuGai->setEnabled(chosen);
    ui->TingYong->setEnabled(chosen);
    ui->ChongZhiMiMa->setEnabled(chosen);
    const int row = ui->LieBiao->currentRow();
    // The toggle's caption follows the row's displayed state: a disabled account offers 启用 and any
    // other offers 停用. The state comes from the list text, so it is only as fresh as the last
    // refresh.
    const bool off = chosen && ui->LieBiao->item(row, State)->text() == QStringLiteral("已停用");
    ui->TingYong->setText(off ? QStringLiteral("启用") : QStringLiteral("停用"));
}

void THZhangHuGuanLi::TianJiaClick()
{
    if (!clientaccess::ask(this, access::Action::Administration))
        return;
    // The detail dialog runs modally with Var_GongNeng "1" and Var_GuanLi true. The list reloads
    // whatever the outcome.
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
    // Modify passes "2" and the chosen number, and keeps the dialog's own title.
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
        // The account is read again by number, so the decision uses the stored flag rather than
        // the list text. A missing account returns silently, without a refresh.
        const Row r = OT::byNumber(c, number, &found);
        if (!found)
            return;
        // The new flag is the opposite of the stored one, written as "1" to disable or "0" to
        // enable.
        const bool disable = !OT::isDisabled(r);
        const QString name = r.text(OT::col::C_XingMing);
        if (!Msg::ask(this, disable ? QStringLiteral("是否停用账户“%1”？停用后该账户不能登录").arg(name)
                                    : QStringLiteral("是否启用账户“%1”").arg(name)))
            return;
        Transaction tx(c);
        refused = OT::modify(c, r.integer(OT::col::RowKey),
                             {{OT::col::I_TingYong, disable ? QStringLiteral("1") : QStringLiteral("0")}});
        // On a refusal the transaction is left uncommitted; the refusal is reported after the try,
        // and the list reloads either way.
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
    // If no value comes back, nothing is changed and the list is not reloaded.
    const std::optional<QString> first = newpassword::ask(this, QStringLiteral("请输入临时密码（该账户下次登录时须设置新密码）"),
                                                          QStringLiteral("请再次输入临时密码"));
    if (!first)
        return;
    OT::Refusal refused = OT::Refusal::None;
    try {
        // Hashing comes before any database access. The catch takes any std::exception thrown in
        // the block, not only database errors.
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
    // A refusal skips both the success message and the refresh.
    if (refused != OT::Refusal::None) {
        Msg::warn(this, OT::refusalText(refused));
        return;
    }
    Msg::info(this, QStringLiteral("密码已重置，该账户下次登录时须设置新密码"));
    refresh();
}

void THZhangHuGuanLi::QuanBuClick()
{
    // The box has already toggled when clicked fires, so on is the requested new state. A denied
    // check or a failed write sets it back to !on, so the box again shows the value that was
    // loaded.
    const bool on = ui->ZiXunShiQuanBu->isChecked();
    if (!clientaccess::ask(this, access::Action::Administration)) {
        ui->ZiXunShiQuanBu->setChecked(!on);
        return;
    }
    try {
        SettingTable::setValue(db(), SettingTable::CounsellorsReadAll, on ? QStringLiteral("1") : QStringLiteral("0"));
    } catch (const DbError &e) {
        Msg::error(this, e.message());
        ui->ZiXunShiQuanBu->setChecked(!on);
    }
}
