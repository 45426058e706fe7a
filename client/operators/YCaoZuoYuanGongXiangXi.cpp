#include "operators/YCaoZuoYuanGongXiangXi.h"
#include "ui_YCaoZuoYuanGongXiangXi.h"

#include "operators/Passwords.h"
#include "operators/opart/DefaultPhoto.h"
#include "shared/DataModule.h"
#include "shared/MessageBox.h"
#include "shared/Seams.h"
#include "shared/TextFormat.h"
#include "shared/access/Access.h"
#include "shared/tables/OperatorTable.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

THCaoZuoYuanGongXiangXi *HCaoZuoYuanGongXiangXi = nullptr;

using namespace velmo;

namespace
{

bool isEnter(const QEvent *e)
{
    if (e->type() != QEvent::KeyPress)
        return false;
    const int k = static_cast<const QKeyEvent *>(e)->key();
    return k == Qt::Key_Return || k == Qt::Key_Enter;
}

bool isJpeg(const QByteArray &bytes)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    return reader.format() == "jpeg" || reader.format() == "jpg";
}

} // namespace

THCaoZuoYuanGongXiangXi::THCaoZuoYuanGongXiangXi(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::THCaoZuoYuanGongXiangXi>())
{
    // No control shows this menu, so the form has no place for it.
    ShiWo = new QMenu(this);
    ShiWo->setObjectName(QStringLiteral("ShiWo"));
    SJ_ChaXun = ShiWo->addAction(QStringLiteral("查询员工"));
    SJ_ChaXun->setObjectName(QStringLiteral("SJ_ChaXun"));
    SJ_XianShi = ShiWo->addAction(QStringLiteral("显示数据"));
    SJ_XianShi->setObjectName(QStringLiteral("SJ_XianShi"));
    SJ_QingKong = ShiWo->addAction(QStringLiteral("清空数据"));
    SJ_QingKong->setObjectName(QStringLiteral("SJ_QingKong"));
    connect(SJ_ChaXun, &QAction::triggered, this, &THCaoZuoYuanGongXiangXi::chaXun);
    connect(SJ_XianShi, &QAction::triggered, this, &THCaoZuoYuanGongXiangXi::xianShi);
    connect(SJ_QingKong, &QAction::triggered, this, &THCaoZuoYuanGongXiangXi::qingKong);

    // The recovery phrase (ZhaoHui) is meant to be written down and kept, so
    // it is shown as typed; its confirmation catches a slip of the finger all
    // the same. Tab and Enter walk the boxes top to bottom, the creation date
    // last; it shares the last line with the buttons, and Enter there saves.
    ui->setupUi(this);
    // The roles are the access rules' own list; the date is today's.
    ui->JueSe->addItems(access::roleTexts());
    ui->ChuangJianRiQi->setDate(Clock::today());

    connect(ui->BaoCun, &QPushButton::clicked, this, &THCaoZuoYuanGongXiangXi::BaoCunClick);
    connect(ui->TuiChu, &QPushButton::clicked, this, &THCaoZuoYuanGongXiangXi::TuiChuClick);
    connect(ui->ZhangHuGuanLi, &QPushButton::clicked, this, [this] { done(OpenAccountList); });
    connect(ui->DaoRuTuPian, &QPushButton::clicked, this, &THCaoZuoYuanGongXiangXi::DaoRuTuPianClick);

    // A new operator always gets a photo.
    setPhoto(opart::defaultPhotoJpeg());

    // Key preview: Enter is seen before the control that has the focus.
    const auto children = findChildren<QWidget *>();
    for (QWidget *w : children)
        w->installEventFilter(this);
}

THCaoZuoYuanGongXiangXi::~THCaoZuoYuanGongXiangXi() = default;

void THCaoZuoYuanGongXiangXi::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (m_prepared)
        return;
    m_prepared = true;
    // Only an administrator chooses roles; the first account runs the practice.
    ui->JueSe->setEnabled(Var_GuanLi);
    ui->ZhangHuGuanLi->setVisible(Var_ZhangHuLieBiao);
    if (Var_GongNeng == QLatin1String("1")) {
        if (Var_GuanLi) {
            try {
                ui->YongHuBianHao->setText(OperatorTable::nextNumber(db()));
            } catch (const DbError &e) {
                Msg::error(this, e.message());
            }
            ui->JueSe->setCurrentText(access::roleText(access::Role::Counsellor));
        } else {
            ui->JueSe->setCurrentText(access::roleText(access::Role::Admin));
        }
        prepareAdd();
    } else if (Var_GongNeng == QLatin1String("2")) {
        if (!Var_BianHao.isEmpty())
            ui->YongHuBianHao->setText(Var_BianHao);
        SJ_ChaXun->trigger();
        if (m_lookupFailed)
            return;
        if (m_found) {
            SJ_XianShi->trigger();
            ui->YongHuBianHao->setEnabled(false);
            ui->YongHuMing->setFocus();
            setWindowTitle(QStringLiteral("操作员工修改"));
        } else {
            Msg::warn(this, QStringLiteral("当前操作员工不存在或已删除，系统自动进入添加"));
            Var_GongNeng = QStringLiteral("1");
            setWindowTitle(QStringLiteral("操作员工添加"));
            if (!OperatorTable::any(db()))
                ui->JueSe->setCurrentText(access::roleText(access::Role::Admin));
            prepareAdd();
        }
    }
}

void THCaoZuoYuanGongXiangXi::prepareAdd()
{
    SJ_QingKong->trigger();
    ui->ChuangJianRiQi->setDate(Clock::today());
    ui->YongHuMing->setFocus();
}

void THCaoZuoYuanGongXiangXi::chaXun()
{
    m_found = false;
    m_lookupFailed = false;
    m_row = Row();
    try {
        m_row = OperatorTable::byNumber(db(), ui->YongHuBianHao->text().trimmed(), &m_found);
    } catch (const DbError &e) {
        m_lookupFailed = true;
        Msg::error(this, e.message());
    }
}

void THCaoZuoYuanGongXiangXi::xianShi()
{
    ui->JueSe->setCurrentText(m_row.text(velmo::OperatorTable::col::C_JueSe));
    ui->YongHuMing->setText(m_row.text(velmo::OperatorTable::col::C_XingMing));
    ui->JianMa->setText(m_row.text(velmo::OperatorTable::col::C_JianMa));
    ui->LianXiFangShi->setPlainText(m_row.text(velmo::OperatorTable::col::C_LianXiFangShi));
    ui->XingBie->setEditText(m_row.text(velmo::OperatorTable::col::C_XingBie));
    ui->ShenFenZheng->setEditText(m_row.text(velmo::OperatorTable::col::C_ShenFenZheng));
    ui->DiZhi->setEditText(m_row.text(velmo::OperatorTable::col::C_Dizhi));
    ui->BeiZhu->setPlainText(m_row.text(velmo::OperatorTable::col::C_BeiZhu));
    // The password and the recovery phrase are stored as hashes: neither can
    // be shown, so both boxes stay empty and an empty box keeps what is stored.
    for (QLineEdit *e : {ui->GuanLiMiMa, ui->QueRenMiMa, ui->ZhaoHui, ui->QueRenZhaoHui})
        e->clear();
    if (hasStoredPhrase()) {
        ui->ZhaoHui->setPlaceholderText(QStringLiteral("不修改请留空"));
        ui->QueRenZhaoHui->setPlaceholderText(QStringLiteral("不修改请留空"));
    }
    ui->GuanLiMiMa->setPlaceholderText(QStringLiteral("不修改请留空"));
    ui->QueRenMiMa->setPlaceholderText(QStringLiteral("不修改请留空"));
    const QString date = m_row.text(velmo::OperatorTable::col::D_RiQi);
    if (!date.isEmpty()) {
        const QDate d = parseDate(date);
        if (d.isValid())
            ui->ChuangJianRiQi->setDate(d);
    }
    setPhoto(m_row.isNull(velmo::OperatorTable::col::V_XiangPian) ? QByteArray()
                                                                  : m_row.blob(velmo::OperatorTable::col::V_XiangPian));
}

void THCaoZuoYuanGongXiangXi::qingKong()
{
    ui->TuiChu->setVisible(true);
    ui->YongHuMing->clear();
    ui->JianMa->clear();
    ui->GuanLiMiMa->clear();
    ui->QueRenMiMa->clear();
    ui->XingBie->setCurrentIndex(-1);
    ui->XingBie->clearEditText();
    ui->LianXiFangShi->clear();
    ui->ShenFenZheng->clearEditText();
    ui->DiZhi->clearEditText();
    ui->BeiZhu->clear();
    ui->ChuangJianRiQi->setDate(Clock::today());
}

bool THCaoZuoYuanGongXiangXi::hasStoredPhrase() const
{
    return m_found && !m_row.text(velmo::OperatorTable::col::C_WeiXin).isEmpty();
}

void THCaoZuoYuanGongXiangXi::setPhoto(const QByteArray &jpeg)
{
    // Stored bytes that cannot be shown are still kept, so that saving the
    // operator does not throw the photo away.
    m_photo = jpeg;
    QImage img;
    if (jpeg.isEmpty() || !img.loadFromData(jpeg))
        ui->XiangPian->clear();
    else
        ui->XiangPian->setPixmap(QPixmap::fromImage(img));
}

void THCaoZuoYuanGongXiangXi::DaoRuTuPianClick()
{
    const QString file = Shell::getOpenFileName(this, QStringLiteral("导入图片"), QStringLiteral("图片(*.jpg *.jpeg *.png)"),
                                                QStringLiteral("photo"));
    if (file.isEmpty())
        return;
    QFile f(file);
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly))
        bytes = f.readAll();
    QImage img;
    if (bytes.isEmpty() || !img.loadFromData(bytes)) {
        Msg::warn(this, QStringLiteral("所选文件不是可以读取的图片，相片没有改变"));
        return;
    }
    // The photo column holds JPEG bytes; a PNG (or a picture of another kind
    // behind a .jpg name) is stored as JPEG.
    if (!isJpeg(bytes)) {
        QByteArray converted;
        QBuffer buf(&converted);
        buf.open(QIODevice::WriteOnly);
        if (!img.save(&buf, "JPG", 90)) {
            Msg::warn(this, QStringLiteral("所选文件不是可以读取的图片，相片没有改变"));
            return;
        }
        bytes = converted;
    }
    setPhoto(bytes);
}

void THCaoZuoYuanGongXiangXi::BaoCunClick()
{
    if (ui->YongHuMing->text().trimmed().isEmpty()) {
        Msg::warn(this, QStringLiteral("请输入员工姓名"));
        ui->YongHuMing->setFocus();
        return;
    }
    const bool modify = Var_GongNeng == QLatin1String("2");
    if (!modify && Var_GongNeng != QLatin1String("1"))
        return;
    if (!secretsConfirmed(modify))
        return;
    SJ_ChaXun->trigger();
    if (m_lookupFailed)
        return;
    if (modify)
        saveChanges(typedFields());
    else
        saveNew(typedFields());
}

bool THCaoZuoYuanGongXiangXi::secretsConfirmed(bool modify)
{
    // In modify mode an empty recovery box keeps the stored phrase.
    if (ui->ZhaoHui->text().trimmed().isEmpty() && !(modify && hasStoredPhrase())) {
        Msg::warn(this, QStringLiteral("请输入找回密码"));
        ui->ZhaoHui->setFocus();
        return false;
    }
    if (!modify && ui->GuanLiMiMa->text().isEmpty()) {
        Msg::warn(this, QStringLiteral("请输入管理密码"));
        ui->GuanLiMiMa->setFocus();
        return false;
    }
    // A secret typed once with a slip could never be typed again: the
    // password exactly as typed, the phrase as it is stored (trimmed), must
    // each match their confirmation before anything is stored.
    if (ui->GuanLiMiMa->text() != ui->QueRenMiMa->text()) {
        Msg::warn(this, QStringLiteral("两次输入的密码不一致，请重新输入"));
        ui->QueRenMiMa->clear();
        ui->QueRenMiMa->setFocus();
        return false;
    }
    if (ui->ZhaoHui->text().trimmed() != ui->QueRenZhaoHui->text().trimmed()) {
        Msg::warn(this, QStringLiteral("两次输入的找回信息不一致，请重新输入"));
        ui->QueRenZhaoHui->setFocus();
        ui->QueRenZhaoHui->selectAll();
        return false;
    }
    return true;
}

Fields THCaoZuoYuanGongXiangXi::typedFields() const
{
    Fields f;
    f.insert(velmo::OperatorTable::col::I_YuanGongID, ui->YongHuBianHao->text().trimmed());
    f.insert(velmo::OperatorTable::col::C_XingMing, ui->YongHuMing->text().trimmed());
    f.insert(velmo::OperatorTable::col::C_JianMa, ui->JianMa->text().trimmed());
    f.insert(velmo::OperatorTable::col::C_XingBie, ui->XingBie->currentText().trimmed());
    f.insert(velmo::OperatorTable::col::C_LianXiFangShi, ui->LianXiFangShi->toPlainText().trimmed());
    f.insert(velmo::OperatorTable::col::C_ShenFenZheng, ui->ShenFenZheng->currentText().trimmed());
    f.insert(velmo::OperatorTable::col::C_Dizhi, ui->DiZhi->currentText().trimmed());
    f.insert(velmo::OperatorTable::col::C_BeiZhu, ui->BeiZhu->toPlainText());
    f.insert(velmo::OperatorTable::col::D_RiQi, formatDate(ui->ChuangJianRiQi->date()));
    f.insert(velmo::OperatorTable::col::V_XiangPian, m_photo.isEmpty() ? QVariant() : QVariant(m_photo));
    return f;
}

void THCaoZuoYuanGongXiangXi::saveNew(Fields f)
{
    if (m_found && !Var_GuanLi) {
        Msg::warn(this, QStringLiteral("当前员工编号已存在"));
        return;
    }
    if (Msg::show(this, QStringLiteral("是否添加当前操作员工信息"), MsgIcon::None, true) != MsgAnswer::Yes)
        return;
    // The account list's add takes the next free number, decided where
    // it is stored: another desk may have taken the one shown.
    if (Var_GuanLi)
        f.remove(velmo::OperatorTable::col::I_YuanGongID);
    f.insert(velmo::OperatorTable::col::C_JueSe, ui->JueSe->currentText());
    OperatorTable::Refusal refused = OperatorTable::Refusal::None;
    QString number;
    try {
        // Hashing is slow on purpose: it is done before the transaction opens.
        f.insert(velmo::OperatorTable::col::C_MiMa, Passwords::hash(ui->GuanLiMiMa->text()));
        f.insert(velmo::OperatorTable::col::C_WeiXin, Passwords::hash(ui->ZhaoHui->text().trimmed()));
        Connection &c = db();
        Transaction tx(c);
        refused = OperatorTable::create(c, f, nullptr, &number);
        if (refused == OperatorTable::Refusal::None)
            tx.commit();
    } catch (const std::exception &e) {
        Msg::info(this, velmo::failedBecause(QStringLiteral("操作员工添加失败"), e));
        return;
    }
    if (refused != OperatorTable::Refusal::None) {
        Msg::warn(this, OperatorTable::refusalText(refused));
        return;
    }
    ui->YongHuBianHao->setText(number);
    Msg::info(this, QStringLiteral("操作员工添加成功！"));
    accept();
}

void THCaoZuoYuanGongXiangXi::saveChanges(Fields f)
{
    if (!m_found)
        return;
    if (Msg::show(this, QStringLiteral("是否修改当前操作员工信息"), MsgIcon::None, true) != MsgAnswer::Yes)
        return;
    OperatorTable::Refusal refused = OperatorTable::Refusal::None;
    try {
        if (!ui->GuanLiMiMa->text().isEmpty())
            f.insert(velmo::OperatorTable::col::C_MiMa, Passwords::hash(ui->GuanLiMiMa->text()));
        const QString storedPhrase = m_row.text(velmo::OperatorTable::col::C_WeiXin);
        if (!ui->ZhaoHui->text().trimmed().isEmpty())
            f.insert(velmo::OperatorTable::col::C_WeiXin, Passwords::hash(ui->ZhaoHui->text().trimmed()));
        else if (!Passwords::isHash(storedPhrase))
            // A phrase kept as plain text by the old program is hashed now.
            f.insert(velmo::OperatorTable::col::C_WeiXin, Passwords::hash(storedPhrase.trimmed()));
        // Number and role are the administrator's to give, never one's own to change.
        f.remove(velmo::OperatorTable::col::I_YuanGongID);
        if (Var_GuanLi)
            f.insert(velmo::OperatorTable::col::C_JueSe, ui->JueSe->currentText());
        Connection &c = db();
        Transaction tx(c);
        refused = OperatorTable::modify(c, m_row.integer(velmo::OperatorTable::col::RowKey), f);
        if (refused == OperatorTable::Refusal::None)
            tx.commit();
    } catch (const std::exception &e) {
        Msg::info(this, velmo::failedBecause(QStringLiteral("操作员工修改失败"), e));
        return;
    }
    if (refused != OperatorTable::Refusal::None) {
        Msg::warn(this, OperatorTable::refusalText(refused));
        return;
    }
    Msg::info(this, QStringLiteral("操作员工修改成功！"));
    accept();
}

void THCaoZuoYuanGongXiangXi::TuiChuClick()
{
    reject();
}

void THCaoZuoYuanGongXiangXi::keyPressEvent(QKeyEvent *e)
{
    if (isEnter(e)) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool THCaoZuoYuanGongXiangXi::eventFilter(QObject *watched, QEvent *e)
{
    if (isEnter(e)) {
        // Multi-line boxes keep Enter for a new line; everywhere else it moves on.
        if (qobject_cast<QPlainTextEdit *>(watched) || (watched->parent() && qobject_cast<QPlainTextEdit *>(watched->parent())))
            return QDialog::eventFilter(watched, e);
        const bool inDatePicker = watched == ui->ChuangJianRiQi || watched->parent() == ui->ChuangJianRiQi;
        focusNextChild();
        if (inDatePicker)
            BaoCunClick();
        return true;
    }
    if (e->type() == QEvent::MouseButtonPress && watched == ui->XiangPian &&
        static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
        DaoRuTuPianClick();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}
