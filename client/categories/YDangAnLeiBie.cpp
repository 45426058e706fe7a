#include "categories/YDangAnLeiBie.h"

#include "categories/TreeUtils.h"
#include "shared/DataModule.h"
#include "shared/Guarded.h"
#include "shared/MessageBox.h"
#include "shared/tables/DirTable.h"
#include "shared/tables/RecordTable.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

THDangAnLeiBie *HDangAnLeiBie = nullptr;

namespace YDangAnLeiBie
{
QString ID;
QString GongNeng;
} // namespace YDangAnLeiBie

using YDangAnLeiBie::GongNeng;
using YDangAnLeiBie::ID;

namespace
{

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // Enter belongs to the caption box and to moving on, never to a default button.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

} // namespace

THDangAnLeiBie::THDangAnLeiBie(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HDangAnLeiBie"));
    setWindowTitle(QStringLiteral("档案类别管理"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(321, 549);

    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The selection stays visible while another control has the focus.
    QPalette pal = TreeView1->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    TreeView1->setPalette(pal);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    btnAdd = makeButton(panel, "btnAdd", QStringLiteral("添加节点"));
    btnAddChild = makeButton(panel, "btnAddChild", QStringLiteral("添加子节点"));
    btnDelete = makeButton(panel, "btnDelete", QStringLiteral("删除节点"));
    Label2 = new QLabel(QStringLiteral("类别名称"), panel);
    Label2->setObjectName(QStringLiteral("Label2"));
    edtCaption = new QLineEdit(panel);
    edtCaption->setObjectName(QStringLiteral("edtCaption"));
    Label2->setBuddy(edtCaption);
    SpeedButton2 = makeButton(panel, "SpeedButton2", QStringLiteral("确定"));
    SpeedButton3 = makeButton(panel, "SpeedButton3", QStringLiteral("关闭"));
    btnDelete->setEnabled(false);
    SpeedButton2->setEnabled(false);

    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->addWidget(btnAdd, 0, 0);
    grid->addWidget(btnAddChild, 0, 1);
    grid->addWidget(btnDelete, 0, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(edtCaption, 1, 1, 1, 2);
    grid->addWidget(SpeedButton2, 2, 1);
    grid->addWidget(SpeedButton3, 2, 2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(TreeView1, 1);
    layout->addWidget(panel);

    setTabOrder(edtCaption, SpeedButton2);
    setTabOrder(SpeedButton2, SpeedButton3);
    setTabOrder(SpeedButton3, TreeView1);
    setTabOrder(TreeView1, btnAdd);
    setTabOrder(btnAdd, btnAddChild);
    setTabOrder(btnAddChild, btnDelete);
    edtCaption->setFocus();
    edtCaption->installEventFilter(this);

    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *cur, QTreeWidgetItem *) {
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
    connect(TreeView1->model(), &QAbstractItemModel::modelReset, this, [this] {
        btnDelete->setEnabled(false);
        if (m_reselect < 0)
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (TTreeFill::isPending(TreeView1))
                    return;
                for (QTreeWidgetItemIterator it(TreeView1); *it; ++it)
                    if (const PNodeData d = nodeData(*it); d && d->Index == m_reselect) {
                        TreeView1->setCurrentItem(*it);
                        break;
                    }
                m_reselect = -1;
            },
            Qt::QueuedConnection);
    });
    connect(btnAdd, &QPushButton::clicked, this, &THDangAnLeiBie::btnAddClick);
    connect(btnAddChild, &QPushButton::clicked, this, &THDangAnLeiBie::btnAddChildClick);
    connect(btnDelete, &QPushButton::clicked, this, &THDangAnLeiBie::btnDeleteClick);
    connect(SpeedButton2, &QPushButton::clicked, this, &THDangAnLeiBie::SpeedButton2Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &THDangAnLeiBie::SpeedButton3Click);

    m_treeUtil = std::make_unique<TTreeUtils>(TreeView1);
    // The fill opens its own connection on its own thread, so creating the
    // window (also the one made at start-up) costs no database work here.
    m_treeUtil->FillTree();
}

THDangAnLeiBie::~THDangAnLeiBie()
{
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
    if (watched == edtCaption && event->type() == QEvent::KeyPress) {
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
        btnDelete->setEnabled(false);
        return;
    }
    edtCaption->setText(m_treeUtil->getSelNodeCaption());
    ID = QString::number(m_treeUtil->getSelNodeIndex());
    GongNeng = QStringLiteral("3");
    SpeedButton2->setEnabled(true);
    btnDelete->setEnabled(true);
}

void THDangAnLeiBie::armAdd(const QString &action)
{
    GongNeng = action;
    edtCaption->clear();
    edtCaption->setFocus();
    SpeedButton2->setEnabled(true);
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
        if (edtCaption->text().isEmpty()) {
            velmo::Msg::warn(this, QStringLiteral("请输入类别名称"));
            edtCaption->setFocus();
            return;
        }
        // The caption goes in as typed; a failed insert leaves table and tree as they were.
        if (GongNeng == QLatin1String("1"))
            m_treeUtil->AddNode(edtCaption->text());
        else if (GongNeng == QLatin1String("2"))
            m_treeUtil->AddChildNode(edtCaption->text());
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
    velmo::DirTable::rename(c, id, edtCaption->text().trimmed());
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
        QTreeWidgetItem *node = TreeView1->currentItem();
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
