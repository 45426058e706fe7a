#include "categories/YDangAnLeiBie.h"
#include "ui_YDangAnLeiBie.h"

#include "categories/TreeUtils.h"
#include "shared/DataModule.h"
#include "shared/Guarded.h"
#include "shared/MessageBox.h"
#include "shared/tables/DirTable.h"
#include "shared/tables/RecordTable.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

THDangAnLeiBie *HDangAnLeiBie = nullptr;

namespace YDangAnLeiBie
{
QString ID;
QString GongNeng;
} // namespace YDangAnLeiBie

using YDangAnLeiBie::GongNeng;
using YDangAnLeiBie::ID;

THDangAnLeiBie::THDangAnLeiBie(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::THDangAnLeiBie>())
{
    // The window flags are set here, as a form has none. In the form no
    // button is a default one: Enter belongs to the caption box and to moving on.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    ui->setupUi(this);

    // The selection stays visible while another control has the focus (the
    // colours are the style's, known only here).
    QPalette pal = ui->TreeView1->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    ui->TreeView1->setPalette(pal);

    ui->edtCaption->setFocus();
    ui->edtCaption->installEventFilter(this);

    connect(ui->TreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *cur, QTreeWidgetItem *) {
        if (cur) {
            // A node made current by the keyboard or by focus is the selected one.
            if (!cur->isSelected())
                cur->setSelected(true);
            cur->setExpanded(true);
        }
        TreeView1Change(cur);
    });
    // A refill shows new nodes with nothing selected: "删除节点" waits for
    // the next selection, and a renamed category is selected again once
    // its refill is in place (a fill clears the view twice: at its start,
    // and when its rows arrive, right before adding them).
    connect(ui->TreeView1->model(), &QAbstractItemModel::modelReset, this, [this] {
        ui->btnDelete->setEnabled(false);
        if (m_reselect < 0)
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (TTreeFill::isPending(ui->TreeView1))
                    return;
                for (QTreeWidgetItemIterator it(ui->TreeView1); *it; ++it)
                    if (const PNodeData d = nodeData(*it); d && d->Index == m_reselect) {
                        ui->TreeView1->setCurrentItem(*it);
                        break;
                    }
                m_reselect = -1;
            },
            Qt::QueuedConnection);
    });
    connect(ui->btnAdd, &QPushButton::clicked, this, &THDangAnLeiBie::btnAddClick);
    connect(ui->btnAddChild, &QPushButton::clicked, this, &THDangAnLeiBie::btnAddChildClick);
    connect(ui->btnDelete, &QPushButton::clicked, this, &THDangAnLeiBie::btnDeleteClick);
    connect(ui->SpeedButton2, &QPushButton::clicked, this, &THDangAnLeiBie::SpeedButton2Click);
    connect(ui->SpeedButton3, &QPushButton::clicked, this, &THDangAnLeiBie::SpeedButton3Click);

    m_treeUtil = std::make_unique<TTreeUtils>(ui->TreeView1);
    // The fill opens its own connection on its own thread, so creating the
    // window (also the one made at start-up) costs no database work here.
    m_treeUtil->FillTree();
}

THDangAnLeiBie::~THDangAnLeiBie()
{
    // The tree empties itself when it goes, after the controls' list (ui) is
    // gone: nothing here may answer that any more.
    ui->TreeView1->disconnect(this);
    ui->TreeView1->model()->disconnect(this);
    if (HDangAnLeiBie == this)
        HDangAnLeiBie = nullptr;
}

void THDangAnLeiBie::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_centred)
        return;
    m_centred = true;
    if (QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

bool THDangAnLeiBie::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->edtCaption && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Runs "确定" whether or not its button is enabled.
            SpeedButton2Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void THDangAnLeiBie::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

void THDangAnLeiBie::TreeView1Change(QTreeWidgetItem *node)
{
    if (!node) {
        ui->btnDelete->setEnabled(false);
        return;
    }
    ui->edtCaption->setText(m_treeUtil->getSelNodeCaption());
    ID = QString::number(m_treeUtil->getSelNodeIndex());
    GongNeng = QStringLiteral("3");
    ui->SpeedButton2->setEnabled(true);
    ui->btnDelete->setEnabled(true);
}

void THDangAnLeiBie::armAdd(const QString &action)
{
    GongNeng = action;
    ui->edtCaption->clear();
    ui->edtCaption->setFocus();
    ui->SpeedButton2->setEnabled(true);
}

void THDangAnLeiBie::btnAddClick()
{
    armAdd(QStringLiteral("1"));
}

void THDangAnLeiBie::btnAddChildClick()
{
    armAdd(QStringLiteral("2"));
}

void THDangAnLeiBie::SpeedButton2Click()
{
    velmo::guarded(this, [this] {
        if (ui->edtCaption->text().isEmpty()) {
            velmo::Msg::warn(this, QStringLiteral("请输入类别名称"));
            ui->edtCaption->setFocus();
            return;
        }
        // The caption goes in as typed; a failed insert leaves table and tree as they were.
        if (GongNeng == QLatin1String("1"))
            m_treeUtil->AddNode(ui->edtCaption->text());
        else if (GongNeng == QLatin1String("2"))
            m_treeUtil->AddChildNode(ui->edtCaption->text());
        else if (GongNeng == QLatin1String("3"))
            rename();
    });
}

void THDangAnLeiBie::rename()
{
    if (!velmo::Msg::ask(this, QStringLiteral("是否修改当前类别名称")))
        return;
    velmo::Connection &c = velmo::db();
    bool isNumber = false;
    const qint64 id = ID.trimmed().toLongLong(&isNumber);
    bool found = false;
    if (isNumber)
        velmo::DirTable::byId(c, id, &found);
    if (!found) {
        velmo::Msg::warn(this, QStringLiteral("当前类别不存在或已删除"));
        return;
    }
    velmo::DirTable::rename(c, id, ui->edtCaption->text().trimmed());
    velmo::Msg::info(this, QStringLiteral("类别名称修改成功"));
    m_reselect = id;
    m_treeUtil->FillTree();
}

void THDangAnLeiBie::btnDeleteClick()
{
    velmo::guarded(this, [this] {
        if (ID.isEmpty()) {
            velmo::Msg::warn(this, QStringLiteral("请选择删除类别"));
            return;
        }
        QTreeWidgetItem *node = ui->TreeView1->currentItem();
        if (!node)
            return;
        if (node->childCount() > 0) {
            velmo::Msg::warn(this, QStringLiteral("当前类别还有子类别存在，请先删除子类别"));
            return;
        }
        const QString question = QStringLiteral("你确认要删除\"%1\"吗?").arg(m_treeUtil->getSelNodeCaption());
        if (!velmo::Msg::ask(this, question))
            return;
        if (velmo::RecordTable::firstIdByCategory(velmo::db(), ID.trimmed()) != 0) {
            velmo::Msg::warn(this, QStringLiteral("当前类别有咨询档案存在，不能进行删除操作"));
            return;
        }
        m_treeUtil->DeleteTree(node);
    });
}

void THDangAnLeiBie::SpeedButton3Click()
{
    close();
}
