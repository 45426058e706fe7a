#include "operators/YCaoZuoYuanGongXiangXi.h"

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
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

THCaoZuoYuanGongXiangXi *HCaoZuoYuanGongXiangXi = nullptr;

using namespace velmo;

namespace
{

const QString kNumber = QStringLiteral("CZ001");

bool isEnter(const QEvent *e)
{
    if (e->type() != QEvent::KeyPress)
        return false;
    const int k = static_cast<const QKeyEvent *>(e)->key();
    return k == Qt::Key_Return || k == Qt::Key_Enter;
}

QLabel *fieldLabel(const QString &text, bool required)
{
    auto *l = new QLabel(text);
    if (required)
        l->setStyleSheet(QStringLiteral("QLabel { color: #c0392b; }"));
    return l;
}

QComboBox *freeTextCombo(const QString &name, const QStringList &items = {})
{
    auto *c = new QComboBox;
    c->setObjectName(name);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    c->setCurrentIndex(-1);
    c->clearEditText();
    return c;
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

THCaoZuoYuanGongXiangXi::THCaoZuoYuanGongXiangXi(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HCaoZuoYuanGongXiangXi"));
    setWindowTitle(QStringLiteral("操作员工详细"));
    setFixedSize(528, 510);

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

    YongHuBianHao = new QLineEdit(kNumber);
    YongHuBianHao->setObjectName(QStringLiteral("YongHuBianHao"));
    YongHuBianHao->setEnabled(false);
    JueSe = new QComboBox;
    JueSe->setObjectName(QStringLiteral("JueSe"));
    JueSe->addItems(access::roleTexts());
    JueSe->setEnabled(false);
    YongHuMing = new QLineEdit;
    YongHuMing->setObjectName(QStringLiteral("YongHuMing"));
    JianMa = new QLineEdit;
    JianMa->setObjectName(QStringLiteral("JianMa"));
    GuanLiMiMa = new QLineEdit;
    GuanLiMiMa->setObjectName(QStringLiteral("GuanLiMiMa"));
    GuanLiMiMa->setEchoMode(QLineEdit::Password);
    QueRenMiMa = new QLineEdit;
    QueRenMiMa->setObjectName(QStringLiteral("QueRenMiMa"));
    QueRenMiMa->setEchoMode(QLineEdit::Password);
    // The recovery phrase is meant to be written down and kept, so it is
    // shown as typed; its confirmation catches a slip of the finger all the same.
    ZhaoHui = new QLineEdit;
    ZhaoHui->setObjectName(QStringLiteral("ZhaoHui"));
    QueRenZhaoHui = new QLineEdit;
    QueRenZhaoHui->setObjectName(QStringLiteral("QueRenZhaoHui"));
    XingBie = freeTextCombo(QStringLiteral("XingBie"), {QStringLiteral("男"), QStringLiteral("女"), QStringLiteral("无指定")});
    ShenFenZheng = freeTextCombo(QStringLiteral("ShenFenZheng"));
    DiZhi = freeTextCombo(QStringLiteral("DiZhi"));
    LianXiFangShi = new QPlainTextEdit;
    LianXiFangShi->setObjectName(QStringLiteral("LianXiFangShi"));
    LianXiFangShi->setTabChangesFocus(true);
    BeiZhu = new QPlainTextEdit;
    BeiZhu->setObjectName(QStringLiteral("BeiZhu"));
    BeiZhu->setTabChangesFocus(true);
    BeiZhu->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ChuangJianRiQi = new QDateEdit;
    ChuangJianRiQi->setObjectName(QStringLiteral("ChuangJianRiQi"));
    ChuangJianRiQi->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    ChuangJianRiQi->setCalendarPopup(true);
    ChuangJianRiQi->setDate(Clock::today());
    // Masked boxes share the "*" of the login window.
    const QString mask = QStringLiteral("QLineEdit { lineedit-password-character: 42; }");
    GuanLiMiMa->setStyleSheet(mask);
    QueRenMiMa->setStyleSheet(mask);

    XiangPian = new QLabel;
    XiangPian->setObjectName(QStringLiteral("XiangPian"));
    XiangPian->setScaledContents(true);
    XiangPian->setCursor(Qt::PointingHandCursor);
    XiangPian->setFixedSize(112, 140);
    XiangPian->setFrameShape(QFrame::StyledPanel);
    DaoRuTuPian = new QPushButton(QStringLiteral("导入图片"));
    DaoRuTuPian->setObjectName(QStringLiteral("DaoRuTuPian"));
    BaoCun = new QPushButton(QStringLiteral("保存"));
    BaoCun->setObjectName(QStringLiteral("BaoCun"));
    TuiChu = new QPushButton(QStringLiteral("退出"));
    TuiChu->setObjectName(QStringLiteral("TuiChu"));
    ZhangHuGuanLi = new QPushButton(QStringLiteral("账户管理"));
    ZhangHuGuanLi->setObjectName(QStringLiteral("ZhangHuGuanLi"));
    ZhangHuGuanLi->setToolTip(QStringLiteral("添加其他账户，停用账户，重置密码"));
    ZhangHuGuanLi->hide();
    for (QPushButton *b : {DaoRuTuPian, BaoCun, TuiChu, ZhangHuGuanLi})
        b->setAutoDefault(false);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(5);
    int row = 0;
    auto add = [&](const QString &label, bool required, QWidget *w, int span = 1) {
        grid->addWidget(fieldLabel(label, required), row, 0, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(w, row, 1, 1, span);
        ++row;
    };
    add(QStringLiteral("用户编号"), true, YongHuBianHao);
    add(QStringLiteral("角色"), true, JueSe);
    add(QStringLiteral("用  户  名"), true, YongHuMing);
    add(QStringLiteral("简码"), false, JianMa);
    add(QStringLiteral("管理密码"), true, GuanLiMiMa);
    add(QStringLiteral("确认密码"), true, QueRenMiMa);
    add(QStringLiteral("找回信息"), true, ZhaoHui);
    add(QStringLiteral("确认找回信息"), true, QueRenZhaoHui);
    add(QStringLiteral("性别"), false, XingBie);
    add(QStringLiteral("身份证号"), false, ShenFenZheng, 2);
    add(QStringLiteral("地址"), false, DiZhi, 2);
    add(QStringLiteral("联系方式"), false, LianXiFangShi, 2);
    add(QStringLiteral("备注"), false, BeiZhu, 2);
    LianXiFangShi->setFixedHeight(44);
    BeiZhu->setFixedHeight(54);

    auto *photoBox = new QGroupBox(QStringLiteral("相片 "));
    auto *photoLayout = new QVBoxLayout(photoBox);
    photoLayout->setContentsMargins(8, 4, 8, 6);
    photoLayout->setSpacing(4);
    photoLayout->addWidget(XiangPian, 0, Qt::AlignHCenter);
    photoLayout->addWidget(DaoRuTuPian, 0, Qt::AlignHCenter);
    grid->addWidget(photoBox, 0, 2, 9, 1, Qt::AlignTop);
    grid->setColumnStretch(1, 1);

    // The creation date shares the last line with the buttons: Enter there saves.
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(fieldLabel(QStringLiteral("创建日期"), false));
    bottom->addWidget(ChuangJianRiQi);
    bottom->addStretch();
    bottom->addWidget(ZhangHuGuanLi);
    bottom->addWidget(BaoCun);
    bottom->addWidget(TuiChu);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 10, 12, 10);
    outer->addLayout(grid);
    outer->addStretch();
    outer->addLayout(bottom);

    // Tab and Enter walk the boxes top to bottom, the creation date last.
    QWidget *order[] = {YongHuMing, JianMa,        GuanLiMiMa, QueRenMiMa,     ZhaoHui, QueRenZhaoHui, XingBie,    ShenFenZheng,
                        DiZhi,      LianXiFangShi, BeiZhu,     ChuangJianRiQi, BaoCun,  TuiChu,        DaoRuTuPian};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    connect(BaoCun, &QPushButton::clicked, this, &THCaoZuoYuanGongXiangXi::BaoCunClick);
    connect(TuiChu, &QPushButton::clicked, this, &THCaoZuoYuanGongXiangXi::TuiChuClick);
    connect(ZhangHuGuanLi, &QPushButton::clicked, this, [this] { done(OpenAccountList); });
    connect(DaoRuTuPian, &QPushButton::clicked, this, &THCaoZuoYuanGongXiangXi::DaoRuTuPianClick);

    // A new operator always gets a photo.
    setPhoto(opart::defaultPhotoJpeg());

    // Key preview: Enter is seen before the control that has the focus.
    const auto children = findChildren<QWidget *>();
    for (QWidget *w : children)
        w->installEventFilter(this);
}

void THCaoZuoYuanGongXiangXi::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (m_prepared)
        return;
    m_prepared = true;
    // Only an administrator chooses roles; the first account runs the practice.
    JueSe->setEnabled(Var_GuanLi);
    ZhangHuGuanLi->setVisible(Var_ZhangHuLieBiao);
    if (Var_GongNeng == QLatin1String("1")) {
        if (Var_GuanLi) {
            try {
                YongHuBianHao->setText(OperatorTable::nextNumber(db()));
            } catch (const DbError &e) {
                Msg::error(this, e.message());
            }
            JueSe->setCurrentText(access::roleText(access::Role::Counsellor));
        } else {
            JueSe->setCurrentText(access::roleText(access::Role::Admin));
        }
        prepareAdd();
    } else if (Var_GongNeng == QLatin1String("2")) {
        if (!Var_BianHao.isEmpty())
            YongHuBianHao->setText(Var_BianHao);
        SJ_ChaXun->trigger();
        if (m_lookupFailed)
            return;
        if (m_found) {
            SJ_XianShi->trigger();
            YongHuBianHao->setEnabled(false);
            YongHuMing->setFocus();
            setWindowTitle(QStringLiteral("操作员工修改"));
        } else {
            Msg::warn(this, QStringLiteral("当前操作员工不存在或已删除，系统自动进入添加"));
            Var_GongNeng = QStringLiteral("1");
            setWindowTitle(QStringLiteral("操作员工添加"));
            if (!OperatorTable::any(db()))
                JueSe->setCurrentText(access::roleText(access::Role::Admin));
            prepareAdd();
        }
    }
}

void THCaoZuoYuanGongXiangXi::prepareAdd()
{
    SJ_QingKong->trigger();
    ChuangJianRiQi->setDate(Clock::today());
    YongHuMing->setFocus();
}

void THCaoZuoYuanGongXiangXi::chaXun()
{
    m_found = false;
    m_lookupFailed = false;
    m_row = Row();
    try {
        m_row = OperatorTable::byNumber(db(), YongHuBianHao->text().trimmed(), &m_found);
    } catch (const DbError &e) {
        m_lookupFailed = true;
        Msg::error(this, e.message());
    }
}

void THCaoZuoYuanGongXiangXi::xianShi()
{
    JueSe->setCurrentText(m_row.text(velmo::OperatorTable::col::C_JueSe));
    YongHuMing->setText(m_row.text(velmo::OperatorTable::col::C_XingMing));
    JianMa->setText(m_row.text(velmo::OperatorTable::col::C_JianMa));
    LianXiFangShi->setPlainText(m_row.text(velmo::OperatorTable::col::C_LianXiFangShi));
    XingBie->setEditText(m_row.text(velmo::OperatorTable::col::C_XingBie));
    ShenFenZheng->setEditText(m_row.text(velmo::OperatorTable::col::C_ShenFenZheng));
    DiZhi->setEditText(m_row.text(velmo::OperatorTable::col::C_Dizhi));
    BeiZhu->setPlainText(m_row.text(velmo::OperatorTable::col::C_BeiZhu));
    // The password and the recovery phrase are stored as hashes: neither can
    // be shown, so both boxes stay empty and an empty box keeps what is stored.
    for (QLineEdit *e : {GuanLiMiMa, QueRenMiMa, ZhaoHui, QueRenZhaoHui})
        e->clear();
    if (hasStoredPhrase()) {
        ZhaoHui->setPlaceholderText(QStringLiteral("不修改请留空"));
        QueRenZhaoHui->setPlaceholderText(QStringLiteral("不修改请留空"));
    }
    GuanLiMiMa->setPlaceholderText(QStringLiteral("不修改请留空"));
    QueRenMiMa->setPlaceholderText(QStringLiteral("不修改请留空"));
    const QString date = m_row.text(velmo::OperatorTable::col::D_RiQi);
    if (!date.isEmpty()) {
        const QDate d = parseDate(date);
        if (d.isValid())
            ChuangJianRiQi->setDate(d);
    }
    setPhoto(m_row.isNull(velmo::OperatorTable::col::V_XiangPian) ? QByteArray()
                                                                  : m_row.blob(velmo::OperatorTable::col::V_XiangPian));
}

void THCaoZuoYuanGongXiangXi::qingKong()
{
    TuiChu->setVisible(true);
    YongHuMing->clear();
    JianMa->clear();
    GuanLiMiMa->clear();
    QueRenMiMa->clear();
    XingBie->setCurrentIndex(-1);
    XingBie->clearEditText();
    LianXiFangShi->clear();
    ShenFenZheng->clearEditText();
    DiZhi->clearEditText();
    BeiZhu->clear();
    ChuangJianRiQi->setDate(Clock::today());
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
        XiangPian->clear();
    else
        XiangPian->setPixmap(QPixmap::fromImage(img));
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
    if (YongHuMing->text().trimmed().isEmpty()) {
        Msg::warn(this, QStringLiteral("请输入员工姓名"));
        YongHuMing->setFocus();
        return;
    }
    const bool modify = Var_GongNeng == QLatin1String("2");
    if (!modify && Var_GongNeng != QLatin1String("1"))
        return;
    // In modify mode an empty recovery box keeps the stored phrase.
    if (ZhaoHui->text().trimmed().isEmpty() && !(modify && hasStoredPhrase())) {
        Msg::warn(this, QStringLiteral("请输入找回密码"));
        ZhaoHui->setFocus();
        return;
    }
    if (!modify && GuanLiMiMa->text().isEmpty()) {
        Msg::warn(this, QStringLiteral("请输入管理密码"));
        GuanLiMiMa->setFocus();
        return;
    }
    // A secret typed once with a slip could never be typed again: the
    // password exactly as typed, the phrase as it is stored (trimmed), must
    // each match their confirmation before anything is stored.
    if (GuanLiMiMa->text() != QueRenMiMa->text()) {
        Msg::warn(this, QStringLiteral("两次输入的密码不一致，请重新输入"));
        QueRenMiMa->clear();
        QueRenMiMa->setFocus();
        return;
    }
    if (ZhaoHui->text().trimmed() != QueRenZhaoHui->text().trimmed()) {
        Msg::warn(this, QStringLiteral("两次输入的找回信息不一致，请重新输入"));
        QueRenZhaoHui->setFocus();
        QueRenZhaoHui->selectAll();
        return;
    }
    SJ_ChaXun->trigger();
    if (m_lookupFailed)
        return;

    Fields f;
    f.insert(velmo::OperatorTable::col::I_YuanGongID, YongHuBianHao->text().trimmed());
    f.insert(velmo::OperatorTable::col::C_XingMing, YongHuMing->text().trimmed());
    f.insert(velmo::OperatorTable::col::C_JianMa, JianMa->text().trimmed());
    f.insert(velmo::OperatorTable::col::C_XingBie, XingBie->currentText().trimmed());
    f.insert(velmo::OperatorTable::col::C_LianXiFangShi, LianXiFangShi->toPlainText().trimmed());
    f.insert(velmo::OperatorTable::col::C_ShenFenZheng, ShenFenZheng->currentText().trimmed());
    f.insert(velmo::OperatorTable::col::C_Dizhi, DiZhi->currentText().trimmed());
    f.insert(velmo::OperatorTable::col::C_BeiZhu, BeiZhu->toPlainText());
    f.insert(velmo::OperatorTable::col::D_RiQi, formatDate(ChuangJianRiQi->date()));
    f.insert(velmo::OperatorTable::col::V_XiangPian, m_photo.isEmpty() ? QVariant() : QVariant(m_photo));

    if (!modify) {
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
        f.insert(velmo::OperatorTable::col::C_JueSe, JueSe->currentText());
        OperatorTable::Refusal refused = OperatorTable::Refusal::None;
        QString number;
        try {
            // Hashing is slow on purpose: it is done before the transaction opens.
            f.insert(velmo::OperatorTable::col::C_MiMa, Passwords::hash(GuanLiMiMa->text()));
            f.insert(velmo::OperatorTable::col::C_WeiXin, Passwords::hash(ZhaoHui->text().trimmed()));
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
        YongHuBianHao->setText(number);
        Msg::info(this, QStringLiteral("操作员工添加成功！"));
        accept();
        return;
    }

    if (!m_found)
        return;
    if (Msg::show(this, QStringLiteral("是否修改当前操作员工信息"), MsgIcon::None, true) != MsgAnswer::Yes)
        return;
    OperatorTable::Refusal refused = OperatorTable::Refusal::None;
    try {
        if (!GuanLiMiMa->text().isEmpty())
            f.insert(velmo::OperatorTable::col::C_MiMa, Passwords::hash(GuanLiMiMa->text()));
        const QString storedPhrase = m_row.text(velmo::OperatorTable::col::C_WeiXin);
        if (!ZhaoHui->text().trimmed().isEmpty())
            f.insert(velmo::OperatorTable::col::C_WeiXin, Passwords::hash(ZhaoHui->text().trimmed()));
        else if (!Passwords::isHash(storedPhrase))
            // A phrase kept as plain text by the old program is hashed now.
            f.insert(velmo::OperatorTable::col::C_WeiXin, Passwords::hash(storedPhrase.trimmed()));
        // Number and role are the administrator's to give, never one's own to change.
        f.remove(velmo::OperatorTable::col::I_YuanGongID);
        if (Var_GuanLi)
            f.insert(velmo::OperatorTable::col::C_JueSe, JueSe->currentText());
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
        const bool inDatePicker = watched == ChuangJianRiQi || watched->parent() == ChuangJianRiQi;
        focusNextChild();
        if (inDatePicker)
            BaoCunClick();
        return true;
    }
    if (e->type() == QEvent::MouseButtonPress && watched == XiangPian &&
        static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
        DaoRuTuPianClick();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}
