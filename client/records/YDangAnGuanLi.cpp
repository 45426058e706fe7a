/*
 * Runs the records window: a navigation tree on the left switches between the record list (with
 * its search panel or category tree) and two record editors that take the list's place. Each list
 * is chosen by the filter TiaoJian. startList reads the first page at once and, when that page is
 * full, counts the matches on a background ListCounter; m_listGeneration lets only the latest
 * list's count land, and the pager buttons wait for it through awaitCount. Page reads hand the
 * rank keys of the page shown (m_known) to RT::page. m_filling marks programmatic changes to the
 * list so its signal handlers stay quiet, and the RecordsUnit variables MM, BB and GongNeng carry
 * state between handlers.
 */
#include "records/YDangAnGuanLi.h"

#include "art/Art.h"
#include "categories/DirTreeBuilder.h"
#include "operators/ClientAccess.h"
#include "records/ElidedLabel.h"
#include "records/RecordsPanels.h"
#include "records/RecordsUnit.h"
#include "records/editor/NewRecordEditor.h"
#include "records/editor/RecordDetailEditor.h"
#include "records/handoff/JobHandoff.h"
#include "records/list/PageMath.h"
#include "records/list/SearchConditions.h"
#include "records/list/TextOrder.h"
#include "shared/DataModule.h"
#include "shared/Guarded.h"
#include "shared/LoginIdentity.h"
#include "shared/MessageBox.h"
#include "shared/RecordNumber.h"
#include "shared/Seams.h"
#include "shared/TextFormat.h"
#include "shared/access/AccessCheck.h"
#include "shared/audit/AuditLog.h"
#include "shared/tables/DirTable.h"
#include "shared/tables/OperatorTable.h"
#include "shared/tables/RecordTable.h"
#include "shared/tables/SignatureTable.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

// Registers the records_art resource so the ":/images/…" icons load. Q_INIT_RESOURCE sits in a
// file-scope function because the macro cannot be used inside a namespace.
static void initRecordsArt()
{
    Q_INIT_RESOURCE(records_art);
}

using namespace YDangAnGuanLi;
using recordspanels::pushButton;

namespace
{

namespace RT = velmo::RecordTable;

// Width of the left column; also the picker's width, and the width SpeedButton16Click restores
// after a collapse.
constexpr int kLeftWidth = 218;
// Height the navigation tree is fixed to while the search panel or the category tree shares the
// left column with it.
constexpr int kNavHeight = 98;
// Column-0 data role holding the record's database ID; mayOnRow, showExcerpts, markSigned and the
// editors' callers read rows by it.
constexpr int kIdRole = Qt::UserRole + 1;
// "已签名（signer time）" on a signed record's row, empty on the others.
constexpr int kSignedRole = Qt::UserRole + 2;

// Asks the access check about the chosen row: a refusal is logged and told.
bool mayOnRow(QWidget *parent, const QTreeWidgetItem *row, velmo::access::Action what)
{
    // With nothing selected the action is refused without asking the access check.
    if (!row)
        return false;
    const qint64 id = row->data(0, kIdRole).toLongLong();
    // The row's number (column 2) and ID go with the question, so a refusal is logged against that
    // record.
    return clientaccess::ask(parent, what, clientaccess::recordFacts(id), row->text(2), id);
}
// The value GongNeng holds while a new-record draft is kept; TreeView1Change sets it from the
// draft question.
const QString kDraft = QStringLiteral("新建咨询档案草稿");
const QString kEditing = QStringLiteral("当前档案正在编辑中，请先保存当前编辑档案");

// The list's grid lines.
class GridDelegate : public QStyledItemDelegate
{
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Paints the item as usual, then its right and bottom edges in light gray, so adjacent cells
    // form a grid; save/restore keeps the pen from reaching the next item's painting.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(p, option, index);
        p->save();
        p->setPen(QColor(0xD4, 0xD4, 0xD4));
        p->drawLine(option.rect.topRight(), option.rect.bottomRight());
        p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        p->restore();
    }
};

} // namespace

THDangAnGuanLi::THDangAnGuanLi(QWidget *parent) : QWidget(parent)
{
    // Must run before the first icon load below (SpeedButton16's arrow).
    initRecordsArt();
    setObjectName(QStringLiteral("HDangAnGuanLi"));
    setWindowTitle(QStringLiteral("咨询档案系统"));
    // The window object is deleted on close while the RecordsUnit variables outlive it, which is
    // why they are reset below.
    setAttribute(Qt::WA_DeleteOnClose);

    // A draft lives in this window's editor only; a new window starts without one.
    GongNeng.clear();
    // An empty MM means the first navigation click is never taken for a repeat of the node handled
    // last, which TreeView1Change would ignore.
    MM.clear();
    BB.clear();

    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedWidth(kLeftWidth);
    buildLeft(Panel1);
    root->addWidget(Panel1);

    // Thin strip beside the left column that collapses and restores it; its arrow icon tells which
    // way the next click goes.
    SpeedButton16 = new QToolButton(this);
    SpeedButton16->setObjectName(QStringLiteral("SpeedButton16"));
    SpeedButton16->setFixedWidth(6);
    SpeedButton16->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    SpeedButton16->setAutoRaise(true);
    SpeedButton16->setIcon(QIcon(QStringLiteral(":/images/左.bmp")));
    SpeedButton16->setIconSize(QSize(6, 32));
    connect(SpeedButton16, &QToolButton::clicked, this, [this] { SpeedButton16Click(); });
    root->addWidget(SpeedButton16);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    buildRight(Panel2);
    root->addWidget(Panel2, 1);

    // Built before setLeftLayout below, which hides the picker; the picker floats over the window
    // rather than sitting in a layout.
    buildPicker();

    DaoChu = new QMenu(this);
    DaoChu->setObjectName(QStringLiteral("DaoChu"));
    MenuItem3 = DaoChu->addAction(QStringLiteral("批量导出档案信息"));
    MenuItem3->setObjectName(QStringLiteral("MenuItem3"));
    connect(MenuItem3, &QAction::triggered, this, &THDangAnGuanLi::MenuItem3Click);
    MenuItem4 = DaoChu->addAction(QStringLiteral("批量导出PDF档案"));
    MenuItem4->setObjectName(QStringLiteral("MenuItem4"));
    connect(MenuItem4, &QAction::triggered, this, &THDangAnGuanLi::MenuItem4Click);
    // A click on "导出档案" still runs "批量导出档案信息"; the arrow beside
    // it offers the export menu, where the PDF export is.
    ToolButton6->setMenu(DaoChu);
    // A click on the button's main part emits clicked, which runs ToolButton6Click; only the arrow
    // opens DaoChu.
    ToolButton6->setPopupMode(QToolButton::MenuButtonPopup);

    // Hides the search panel and category tree that buildLeft added, leaving the navigation tree
    // the whole column.
    setLeftLayout(recordlist::LeftLayout::NavOnly);
}

THDangAnGuanLi::~THDangAnGuanLi() = default;

// ---------------------------------------------------------------- building

void THDangAnGuanLi::buildLeft(QWidget *panel)
{
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    TreeView1 = new QTreeWidget(panel);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Captions come from recordlist constants; TreeView1Change hands the trimmed caption to
    // navigationStep, so a renamed node must match there.
    new QTreeWidgetItem(TreeView1, {recordlist::kNodeNew});
    auto *query = new QTreeWidgetItem(TreeView1, {recordlist::kNodeQuery});
    for (const QString &s : {recordlist::kNodeSearch, recordlist::kNodeCategory, recordlist::kNodeAll})
        new QTreeWidgetItem(query, {s});
    connect(TreeView1, &QTreeWidget::itemSelectionChanged, this, [this] { velmo::guarded(this, [this] { TreeView1Change(); }); });
    v->addWidget(TreeView1, 1);

    // Built as a detached widget, then reparented into the left column.
    Panel7 = buildSearchPanel();
    Panel7->setParent(panel);
    v->addWidget(Panel7, 1);

    // Category tree, filled by SW_ShuXing; selecting a node lists that category through
    // TreeView2Change.
    TreeView2 = new QTreeWidget(panel);
    TreeView2->setObjectName(QStringLiteral("TreeView2"));
    TreeView2->setHeaderHidden(true);
    TreeView2->setSelectionMode(QAbstractItemView::SingleSelection);
    dirtree::InstallIconRule(TreeView2);
    connect(TreeView2, &QTreeWidget::itemSelectionChanged, this, [this] { velmo::guarded(this, [this] { TreeView2Change(); }); });
    v->addWidget(TreeView2, 1);
}

QWidget *THDangAnGuanLi::buildSearchPanel()
{
    // The panel's widget pointers are copied into this window's members so the handlers here use
    // them directly.
    auto *panel = new TRecordsSearchPanel;
    Edit1 = panel->Edit1;
    Edit2 = panel->Edit2;
    Edit19 = panel->Edit19;
    Edit3 = panel->Edit3;
    Edit18 = panel->Edit18;
    EditGuanJianZi = panel->EditGuanJianZi;
    ComboBox1 = panel->ComboBox1;
    ComboBox2 = panel->ComboBox2;
    SpeedButton17 = panel->SpeedButton17;
    CalendarPicker1 = panel->CalendarPicker1;
    CalendarPicker1Calendar = panel->CalendarPicker1Calendar;
    BtnChaXun = panel->BtnChaXun;
    BtnChongZhi = panel->BtnChongZhi;
    connect(SpeedButton17, &QToolButton::clicked, this, [this] { velmo::guarded(this, [this] { SpeedButton17Click(); }); });
    connect(BtnChaXun, &QPushButton::clicked, this, &THDangAnGuanLi::ChaXunClick);
    connect(BtnChongZhi, &QPushButton::clicked, this, &THDangAnGuanLi::ChongZhiClick);
    // Enter in any edit the panel lists starts the same search as the query button.
    for (QLineEdit *e : panel->searchOnEnter())
        connect(e, &QLineEdit::returnPressed, this, &THDangAnGuanLi::ChaXunClick);
    return panel;
}

void THDangAnGuanLi::buildRight(QWidget *panel)
{
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    Panel6 = new QWidget(panel);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    auto *lv = new QVBoxLayout(Panel6);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(0);
    lv->addWidget(buildToolbar());

    ListView1 = new QTreeWidget(Panel6);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    // Column 0 holds the check box, 1 a hidden ordinal, 2 the number, 3 the name, 4 the type, 5
    // the first visit date and 6 the counsellor.
    ListView1->setColumnCount(7);
    ListView1->setHeaderLabels({QString(), QStringLiteral("序号"), QStringLiteral("编号"), QStringLiteral("姓名"),
                                QStringLiteral("类型"), QStringLiteral("第一次来访时间"), QStringLiteral("咨询师")});
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Only an administrator has anything to offer there.
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // No menu off a row or for an account without Administration; changeOwner works on the
        // selected row.
        if (!ListView1->itemAt(pos) || !clientaccess::allows(velmo::access::Action::Administration))
            return;
        QMenu menu(this);
        QAction *owner = menu.addAction(QStringLiteral("更改档案所有者…"));
        owner->setObjectName(QStringLiteral("SuoYouZhe"));
        // exec blocks until the menu closes; only the owner action leads anywhere.
        if (menu.exec(ListView1->viewport()->mapToGlobal(pos)) == owner)
            changeOwner();
    });
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setAlternatingRowColors(true);
    ListView1->setItemDelegate(new GridDelegate(ListView1));
    QPalette pal = ListView1->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::AlternateBase, QColor(248, 248, 255));
    pal.setColor(QPalette::Text, Qt::black);
    ListView1->setPalette(pal);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(21);
    ListView1->setFont(font);
    QHeaderView *header = ListView1->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    header->setSectionsClickable(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setMinimumSectionSize(20); // the large list font would widen the check-box column
    // Width 0 for column 1, which is hidden, and for column 4, which placeColumns sizes from what
    // is left.
    const int widths[] = {38, 0, 148, 158, 0, 168, 118};
    for (int c = 0; c < 7; ++c)
        ListView1->setColumnWidth(c, widths[c]);
    ListView1->setColumnHidden(1, true);
    // Viewport resizes reach eventFilter, which re-sizes column 4.
    ListView1->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionClicked, this, [this](int c) { ListView1ColumnClick(c); });
    // fillList, column sorting and select-all raise m_filling while they rebuild, then call
    // ListView1SelectItem once themselves.
    connect(ListView1, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!m_filling)
            ListView1SelectItem();
    });
    // A plain click and a check-box change in column 0 both run ListView1Click; itemChanged also
    // catches check marks toggled by keyboard.
    connect(ListView1, &QTreeWidget::itemClicked, this, [this] { ListView1Click(); });
    connect(ListView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *, int column) {
        if (!m_filling && column == 0)
            ListView1Click();
    });
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { ListView1DblClick(); });

    // The select-all box sits on the header above the check-box column.
    CheckBox1 = new QCheckBox(header);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) { CheckBox1Click(on); });
    connect(header, &QHeaderView::geometriesChanged, this, [this] { placeSelectAll(); });
    connect(header, &QHeaderView::sectionResized, this, [this] { placeSelectAll(); });
    lv->addWidget(ListView1, 1);
    lv->addWidget(buildPager());
    // Panel6 resizes recentre the busy panel through eventFilter.
    Panel6->installEventFilter(this);
    buildBusyPanel();
    v->addWidget(Panel6, 1);

    // Both editors share the right column with Panel6 and start hidden; showEditor shows one of
    // them in the list's place, showListArea brings the list back.
    PageControl3 = new TNewRecordEditor(this, panel);
    PageControl1 = new TRecordDetailEditor(this, panel);
    v->addWidget(PageControl3, 1);
    v->addWidget(PageControl1, 1);
    PageControl3->hide();
    PageControl1->hide();
}

QWidget *THDangAnGuanLi::buildToolbar()
{
    auto *bar = new QFrame(Panel6);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setFrameShape(QFrame::StyledPanel);
    auto *h = new QHBoxLayout(bar);
    h->setContentsMargins(2, 2, 2, 2);
    h->setSpacing(2);
    QStyle *st = style();
    // Creates a tool button, names and labels it, gives it a standard style icon and adds it to
    // the bar in call order; the reference parameter stores it in the member.
    const auto tool = [&](QToolButton *&b, const char *name, const char *text, QStyle::StandardPixmap icon) {
        b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromUtf8(text));
        b->setIcon(st->standardIcon(icon));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        h->addWidget(b);
    };
    tool(ToolButton0, "ToolButton0", "刷新档案", QStyle::SP_BrowserReload);
    tool(ToolButton2, "ToolButton2", "新建档案", QStyle::SP_FileIcon);
    tool(ToolButton3, "ToolButton3", "修改档案", QStyle::SP_FileDialogContentsView);
    tool(ToolButton4, "ToolButton4", "删除档案", QStyle::SP_TrashIcon);
    tool(ToolButton5, "ToolButton5", "查看档案", QStyle::SP_FileDialogDetailedView);
    tool(ToolButton7, "ToolButton7", "打印档案", QStyle::SP_DialogSaveButton);
    tool(ToolButton6, "ToolButton6", "导出档案", QStyle::SP_DialogOpenButton);
    h->addStretch(1);
    // The stretch before it pushes the exit button to the right end.
    tool(ToolButton13, "ToolButton13", "退出", QStyle::SP_DialogCloseButton);
    // Row actions stay disabled until ListView1SelectItem sees a selection; export stays disabled
    // until a row is checked.
    for (QToolButton *b : {ToolButton3, ToolButton4, ToolButton5, ToolButton7, ToolButton6})
        b->setEnabled(false);
    connect(ToolButton0, &QToolButton::clicked, this, &THDangAnGuanLi::ToolButton0Click);
    connect(ToolButton2, &QToolButton::clicked, this, &THDangAnGuanLi::ToolButton2Click);
    connect(ToolButton3, &QToolButton::clicked, this, &THDangAnGuanLi::ToolButton3Click);
    connect(ToolButton4, &QToolButton::clicked, this, &THDangAnGuanLi::ToolButton4Click);
    connect(ToolButton5, &QToolButton::clicked, this, &THDangAnGuanLi::ToolButton5Click);
    connect(ToolButton7, &QToolButton::clicked, this, &THDangAnGuanLi::ToolButton7Click);
    connect(ToolButton6, &QToolButton::clicked, this, &THDangAnGuanLi::ToolButton6Click);
    connect(ToolButton13, &QToolButton::clicked, this, &THDangAnGuanLi::ToolButton13Click);
    return bar;
}

QWidget *THDangAnGuanLi::buildPager()
{
    auto *pager = new TRecordsPager(Panel6);
    Panel3 = pager;
    ColorBox2 = pager->ColorBox2;
    SpinEdit2 = pager->SpinEdit2;
    Label34 = pager->Label34;
    BtnShouYe = pager->BtnShouYe;
    BtnShangYiYe = pager->BtnShangYiYe;
    BtnXiaYiYe = pager->BtnXiaYiYe;
    BtnWeiYe = pager->BtnWeiYe;
    BtnTiaoZhuan = pager->BtnTiaoZhuan;
    Edits = pager->Edits;
    Edit = pager->Edit;
    // Each colour entry carries its QColor as item data, which becomes the list's text colour.
    connect(ColorBox2, &QComboBox::currentIndexChanged, this, [this](int i) {
        QPalette pal = ListView1->palette();
        pal.setColor(QPalette::Text, ColorBox2->itemData(i).value<QColor>());
        ListView1->setPalette(pal);
    });
    // Sets a point size, replacing the pixel size buildRight gave the list font.
    connect(SpinEdit2, &QSpinBox::valueChanged, this, [this](int pt) {
        QFont f = ListView1->font();
        f.setPointSize(pt);
        ListView1->setFont(f);
    });
    connect(BtnShouYe, &QPushButton::clicked, this, [this] { velmo::guarded(this, [this] { ShouYeClick(); }); });
    connect(BtnShangYiYe, &QPushButton::clicked, this, [this] { velmo::guarded(this, [this] { ShangYiYeClick(); }); });
    connect(BtnXiaYiYe, &QPushButton::clicked, this, [this] { velmo::guarded(this, [this] { XiaYiYeClick(); }); });
    connect(BtnWeiYe, &QPushButton::clicked, this, [this] { velmo::guarded(this, [this] { WeiYeClick(); }); });
    connect(BtnTiaoZhuan, &QPushButton::clicked, this, [this] { velmo::guarded(this, [this] { TiaoZhuanClick(); }); });
    // Edits holds the page size; EditsChange refreshes the list with it.
    connect(Edits, &QLineEdit::textChanged, this, [this](const QString &t) { EditsChange(t); });
    return Panel3;
}

void THDangAnGuanLi::buildPicker()
{
    Panel16 = new QFrame(this);
    Panel16->setObjectName(QStringLiteral("Panel16"));
    Panel16->setFrameShape(QFrame::Box);
    Panel16->setAutoFillBackground(true);
    // As wide as the left column and 280 high; SpeedButton17Click moves it under the category
    // edit.
    Panel16->resize(kLeftWidth, 280);
    auto *v = new QVBoxLayout(Panel16);
    v->setContentsMargins(2, 2, 2, 2);
    TreeView5 = new QTreeWidget(Panel16);
    TreeView5->setObjectName(QStringLiteral("TreeView5"));
    TreeView5->setHeaderHidden(true);
    dirtree::InstallIconRule(TreeView5);
    v->addWidget(TreeView5, 1);
    auto *h = new QHBoxLayout;
    SpeedButton18 = pushButton(QStringLiteral("SpeedButton18"), QStringLiteral("选择"), Panel16);
    SpeedButton19 = pushButton(QStringLiteral("SpeedButton19"), QStringLiteral("放弃"), Panel16);
    h->addWidget(SpeedButton18);
    h->addWidget(SpeedButton19);
    v->addLayout(h);
    connect(SpeedButton18, &QPushButton::clicked, this, [this] { SpeedButton18Click(); });
    connect(SpeedButton19, &QPushButton::clicked, this, [this] { SpeedButton19Click(); });
    // A double-click on a category chooses it like the 选择 button.
    connect(TreeView5, &QTreeWidget::itemDoubleClicked, this, [this] { SpeedButton18Click(); });
    Panel16->hide();
}

void THDangAnGuanLi::buildBusyPanel()
{
    Panel15 = new QFrame(Panel6);
    Panel15->setObjectName(QStringLiteral("Panel15"));
    Panel15->setFrameShape(QFrame::Box);
    Panel15->setAutoFillBackground(true);
    // The fixed 536×316 size is what placeBusyPanel halves (268, 158) to centre it.
    Panel15->setFixedSize(536, 316);
    auto *v = new QVBoxLayout(Panel15);
    v->addStretch(1);
    auto *busy = new QProgressBar(Panel15);
    busy->setObjectName(QStringLiteral("Animate1"));
    // A 0..0 range makes QProgressBar show an endless busy animation instead of a percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    v->addWidget(busy);
    auto *label = new QLabel(QStringLiteral("系统导出数据正在选择中，请等待. . . . . . "), Panel15);
    label->setAlignment(Qt::AlignCenter);
    v->addWidget(label);
    v->addStretch(1);
    Panel15->hide();
}

// ---------------------------------------------------------------- life cycle

void THDangAnGuanLi::showEvent(QShowEvent *e)
{
    // Spontaneous show events come from the window system (for example a restored minimized
    // window) and never start the setup.
    QWidget::showEvent(e);
    // A tab is shown again each time the user comes back to it; only the
    // first showing sets the window up.
    if (!m_shown && !e->spontaneous()) {
        m_shown = true;
        FormShow();
    }
}

void THDangAnGuanLi::FormShow()
{
    // Page size 30; the box is filled under a blocker so EditsChange does not refresh on top of
    // the ToolButton0Click at the end.
    Xing_shu = 30;
    {
        const QSignalBlocker block(Edits);
        Edits->setText(QStringLiteral("30"));
    }
    {
        // Blocked so expanding and clearing the tree never runs TreeView1Change.
        const QSignalBlocker block(TreeView1);
        TreeView1->expandAll();
        TreeView1->clearSelection();
    }
    MM.clear();
    setLeftLayout(recordlist::LeftLayout::NavOnly);
    showListArea();
    // Builds the category tree before the first list is read.
    velmo::guarded(this, [this] { SW_ShuXing(); });
    ToolButton0Click();
}

void THDangAnGuanLi::databaseReplaced()
{
    // Before the first showing there is nothing to reload; FormShow reads everything then.
    if (!m_shown)
        return;
    // The rows shown carry the ids of the replaced database.
    velmo::guarded(this, [this] { SW_ShuXing(); });
    ToolButton0Click();
}

bool THDangAnGuanLi::eventFilter(QObject *watched, QEvent *e)
{
    // Only resizes of the list viewport and Panel6 are handled; every event still goes on to
    // QWidget.
    if (e->type() == QEvent::Resize) {
        if (watched == ListView1->viewport())
            placeColumns();
        else if (watched == Panel6)
            placeBusyPanel();
    }
    return QWidget::eventFilter(watched, e);
}

// Example: a viewport 800 wide and visible columns 38+148+158+168+118 = 630 give column 4 a width
// of 170; at 640 the remainder 10 is raised to 40 and the list scrolls sideways.
void THDangAnGuanLi::placeColumns()
{
    // Column 4 takes what the others leave of the visible width, so that no
    // sideways scrolling appears when the vertical scroll bar comes and goes.
    int rest = ListView1->viewport()->width();
    for (int c = 0; c < ListView1->columnCount(); ++c)
        if (c != 4 && !ListView1->isColumnHidden(c))
            rest -= ListView1->columnWidth(c);
    ListView1->setColumnWidth(4, qMax(40, rest));
}

void THDangAnGuanLi::placeSelectAll()
{
    QHeaderView *header = ListView1->header();
    const QSize s = CheckBox1->sizeHint();
    // Centres the box in section 0: a 38-wide section and a 16-wide box put it 11 pixels into the
    // section; both coordinates are clamped at 0.
    const int x = header->sectionViewportPosition(0) + (header->sectionSize(0) - s.width()) / 2;
    CheckBox1->setGeometry(qMax(0, x), qMax(0, (header->height() - s.height()) / 2), s.width(), s.height());
}

void THDangAnGuanLi::placeBusyPanel()
{
    // Centres the busy panel; on a Panel6 smaller than 536×316 its corner lands at negative
    // coordinates.
    Panel15->move(Panel6->width() / 2 - 268, Panel6->height() / 2 - 158);
}

// ---------------------------------------------------------------- host

void THDangAnGuanLi::showListArea()
{
    // Closes whichever editor was up and updates the window's modified mark to match.
    PageControl3->hide();
    PageControl1->hide();
    Panel6->show();
    markOpenEditor();
}

void THDangAnGuanLi::showList(bool refresh)
{
    showListArea();
    // The list area alone, or followed by a full refresh when the caller asks.
    if (refresh)
        ToolButton0Click();
}

void THDangAnGuanLi::showEditor(QWidget *page)
{
    // A page other than the two editors leaves both hidden along with the list.
    Panel16->hide();
    Panel6->hide();
    PageControl3->setVisible(page == PageControl3);
    PageControl1->setVisible(page == PageControl1);
    // While an editor is open the search panel and category tree are hidden.
    setLeftLayout(recordlist::LeftLayout::NavOnly);
    markOpenEditor();
}

void THDangAnGuanLi::setLeftLayout(recordlist::LeftLayout layout)
{
    using recordlist::LeftLayout;
    // Unchanged leaves the left column exactly as it is.
    if (layout == LeftLayout::Unchanged)
        return;
    if (layout == LeftLayout::NavOnly) {
        // NavOnly releases the fixed height so the tree fills the column; the other layouts pin it
        // at kNavHeight.
        TreeView1->setMinimumHeight(0);
        TreeView1->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        TreeView1->setFixedHeight(kNavHeight);
    }
    // The picker belongs to the search panel's category edit, so any other layout closes it.
    if (layout != LeftLayout::Search)
        Panel16->hide();
    Panel7->setVisible(layout == LeftLayout::Search);
    TreeView2->setVisible(layout == LeftLayout::Category);
}

// ---------------------------------------------------------------- list

void THDangAnGuanLi::ToolButton0Click()
{
    velmo::guarded(this, [this] {
        // A refresh clears the checked-row flag, select-all, the search boxes and the filter, so
        // every record is listed again.
        BB.clear();
        CheckBox1->setChecked(false);
        for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit18, EditGuanJianZi})
            e->clear();
        ComboBox1->setEditText(QString());
        ComboBox2->setEditText(QString());
        TiaoJian = RT::Filter::all();
        // true: an empty result also writes the empty status line.
        startList(true);
    });
}

void THDangAnGuanLi::startList(bool zeroStatus)
{
    // A new generation makes any count still running for an earlier list arrive unheeded.
    ++m_listGeneration;
    m_countPending = false;
    m_known.clear();
    // Page 1 is read synchronously on the GUI connection before any count.
    m_firstRows = RT::firstPage(velmo::db(), TiaoJian, Xing_shu);
    // Example: page size 30 and 12 matches give a count of 12; showCount then reads page 1 again
    // through CL_SQL_TZ.
    if (m_firstRows.size() < Xing_shu) {
        // Page 1 holds every match: that is the count.
        showCount(m_firstRows.size(), zeroStatus);
        return;
    }
    // A full page means more rows may follow: it is shown now and the total is counted in the
    // background.
    Edit->setText(QStringLiteral("1"));
    fillList(m_firstRows);
    showExcerpts();
    // Until the total is in, the pager knows of page 1 only.
    RowCount = m_firstRows.size();
    MaxPageCount = 1;
    // Provisional values for a single page; countArrived replaces them once the total is in.
    money = RowCount;
    PageCount = RowCount;
    Label34->setText(recordlist::countingStatus());
    if (!m_counter)
        // The settings are copied here: the data module is the GUI thread's.
        m_counter = std::make_unique<recordlist::ListCounter>(
            [settings = TData->dbSettings()] { return velmo::openConnection(settings); });
    m_countPending = true;
    m_countZeroStatus = zeroStatus;
    // Captured so the callback can tell whether its list is still the one shown.
    const quint64 generation = m_listGeneration;
    m_countFuture =
        m_counter->start(TiaoJian, this, [this, generation](const recordlist::CountResult &r) { countArrived(generation, r); });
}

void THDangAnGuanLi::countArrived(quint64 generation, const recordlist::CountResult &r)
{
    // Dropped when a newer list started, or when awaitCount already handled this result and
    // cleared m_countPending.
    if (generation != m_listGeneration || !m_countPending)
        return;
    m_countPending = false;
    // A negative row count carries a failure, whose text is in r.error.
    if (r.rows < 0) {
        Label34->setText(QStringLiteral("系统提示："));
        velmo::Msg::error(this, r.error);
        return;
    }
    // Fewer matches than rows already shown means the count is from after deletions; showCount
    // rereads page 1 with it.
    if (r.rows < m_firstRows.size()) {
        // Records went meanwhile: the page shown is no longer page 1 of
        // the count; read it again with the count.
        showCount(r.rows, m_countZeroStatus);
        return;
    }
    const recordlist::PageMath m = recordlist::PageMath::of(r.rows, Xing_shu);
    RowCount = r.rows;
    MaxPageCount = m.maxPageCount;
    money = m.money;
    PageCount = r.rows;
    Label34->setText(recordlist::countStatus(r.rows, MaxPageCount, Xing_shu));
    // Ranks count down from the total: with 65 matches and 30 rows shown, the first row is rank 65
    // and the last rank 36.
    m_known.clear();
    m_known << RT::rankKeyOf(m_firstRows.first(), PageCount)
            << RT::rankKeyOf(m_firstRows.last(), PageCount - m_firstRows.size() + 1);
}

void THDangAnGuanLi::awaitCount()
{
    if (!m_countPending)
        return;
    // Blocks on the background count under a wait cursor, so pager buttons always work with the
    // final page count.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const recordlist::CountResult r = m_countFuture.get();
    QApplication::restoreOverrideCursor();
    // The pending future always belongs to the current generation, since every path that starts a
    // newer list clears m_countPending.
    countArrived(m_listGeneration, r);
}

void THDangAnGuanLi::showCount(qint64 n, bool zeroStatus)
{
    // Also bumps the generation, so a background count for the previous list is ignored.
    ++m_listGeneration;
    m_countPending = false;
    m_known.clear();
    // Zero or fewer matches empty the list; the status line changes only on a refresh, not after a
    // search.
    if (n <= 0) {
        if (zeroStatus)
            Label34->setText(recordlist::emptyStatus(Xing_shu));
        clearList();
        return;
    }
    const recordlist::PageMath m = recordlist::PageMath::of(n, Xing_shu);
    Edit->setText(QStringLiteral("1"));
    RowCount = n;
    MaxPageCount = m.maxPageCount;
    money = m.money;
    PageCount = n;
    Label34->setText(recordlist::countStatus(n, MaxPageCount, Xing_shu));
    // PageCount = n is page 1's top rank, which CL_SQL_TZ reads from.
    CL_SQL_TZ();
}

void THDangAnGuanLi::loadPage(qint64 page)
{
    // pageCountOf turns the page number into the rank value RT::page reads that page from.
    const recordlist::PageMath m = recordlist::PageMath::of(RowCount, Xing_shu);
    Edit->setText(QString::number(page));
    PageCount = m.pageCountOf(page);
    CL_SQL_TZ();
}

void THDangAnGuanLi::CL_SQL_TZ()
{
    // Reads the page with the rank keys of the page shown so far, then keeps the new page's first
    // and last keys for the next read.
    const velmo::Rows rows = RT::page(velmo::db(), TiaoJian, RowCount, PageCount, Xing_shu, m_known);
    fillList(rows);
    showExcerpts();
    m_known.clear();
    if (!rows.isEmpty()) {
        m_known << RT::rankKeyOf(rows.first(), PageCount) << RT::rankKeyOf(rows.last(), PageCount - rows.size() + 1);
    }
}

// Under a content keyword each row tells where its record holds it.
void THDangAnGuanLi::showExcerpts()
{
    // Without a keyword the tooltips stay as markSigned left them.
    const QString keyword = TiaoJian.keywordText();
    if (keyword.isEmpty())
        return;
    QList<qint64> ids;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        ids << ListView1->topLevelItem(i)->data(0, kIdRole).toLongLong();
    const QHash<qint64, QString> pieces = RT::keywordExcerpts(velmo::db(), ids, keyword);
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *it = ListView1->topLevelItem(i);
        QString piece = pieces.value(it->data(0, kIdRole).toLongLong());
        const QString signedOff = it->data(0, kSignedRole).toString();
        // A signed row's tooltip puts the signature first and the keyword excerpt on the following
        // line.
        if (!signedOff.isEmpty())
            piece = piece.isEmpty() ? signedOff : signedOff + QLatin1Char('\n') + piece;
        // Every column of the row gets the same tooltip, so hovering anywhere on it shows the
        // text.
        for (int col = 0; col < ListView1->columnCount(); ++col)
            it->setToolTip(col, piece);
    }
}

void THDangAnGuanLi::fillList(const velmo::Rows &rows)
{
    // Raised while rows are rebuilt, so selection and check-state signals from the list are
    // ignored until the single ListView1SelectItem call at the end.
    m_filling = true;
    ListView1->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    int n = 0;
    for (const velmo::Row &r : rows) {
        auto *it = new QTreeWidgetItem;
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        it->setCheckState(0, Qt::Unchecked);
        // Ordinal from 1 within the page, kept in the hidden column 1.
        it->setText(1, QString::number(++n));
        it->setText(2, r.text(velmo::RecordTable::col::I_BianBho));
        it->setText(3, r.text(velmo::RecordTable::col::C_XingMing));
        it->setText(4, r.text(velmo::RecordTable::col::C_LieBie));
        it->setText(5, r.text(velmo::RecordTable::col::D_RiQi));
        it->setText(6, r.text(velmo::RecordTable::col::C_ZiXunShi));
        it->setData(0, kIdRole, r.integer(velmo::RecordTable::col::ID));
        items << it;
    }
    // Signatures are marked before the rows are added, so icons and tooltips show with the first
    // paint.
    markSigned(items);
    ListView1->addTopLevelItems(items);
    ListView1->clearSelection();
    ListView1->setCurrentItem(nullptr);
    // A page comes with nothing checked, so nothing is there to export.
    {
        const QSignalBlocker block(CheckBox1);
        CheckBox1->setChecked(false);
    }
    ToolButton6->setEnabled(false);
    m_filling = false;
    // Nothing is selected after a fill, so this disables the row actions.
    ListView1SelectItem();
}

void THDangAnGuanLi::markSigned(const QList<QTreeWidgetItem *> &items)
{
    QList<qint64> ids;
    for (QTreeWidgetItem *it : items)
        ids << it->data(0, kIdRole).toLongLong();
    QHash<qint64, velmo::SignatureTable::Signature> signatures;
    try {
        // One query for every ID on the page.
        signatures = velmo::SignatureTable::validSignatures(velmo::db(), ids);
    } catch (const velmo::DbError &e) {
        // The rows are shown all the same; the editor tells a signed record when it opens.
        qWarning("The signatures of the list could not be read: %s", qPrintable(e.message()));
        return;
    }
    if (signatures.isEmpty())
        return;
    const QIcon mark = style()->standardIcon(QStyle::SP_DialogApplyButton);
    for (QTreeWidgetItem *it : items) {
        const auto found = signatures.constFind(it->data(0, kIdRole).toLongLong());
        if (found == signatures.constEnd())
            continue;
        // The time to the minute, as people say it.
        const QString text = QStringLiteral("已签名（%1 %2）").arg(found->signerName, found->time.left(16));
        it->setData(0, kSignedRole, text);
        it->setIcon(2, mark);
        for (int col = 0; col < ListView1->columnCount(); ++col)
            it->setToolTip(col, text);
    }
}

void THDangAnGuanLi::clearList()
{
    // The empty fill also resets select-all and disables export.
    fillList({});
}

qint64 THDangAnGuanLi::checkedCount() const
{
    qint64 c = 0;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        if (ListView1->topLevelItem(i)->checkState(0) == Qt::Checked)
            ++c;
    return c;
}

QString THDangAnGuanLi::selectedNumber() const
{
    const QList<QTreeWidgetItem *> sel = ListView1->selectedItems();
    // Number text of the first selected row, or "" with nothing selected.
    return sel.isEmpty() ? QString() : sel.first()->text(2);
}

void THDangAnGuanLi::ListView1SelectItem()
{
    // Row actions are enabled by selection first, then narrowed by what the account may do with
    // that record.
    const bool any = !ListView1->selectedItems().isEmpty();
    for (QToolButton *b : {ToolButton3, ToolButton4, ToolButton5, ToolButton7})
        b->setEnabled(any);
    if (!any)
        return;
    // What the account may not do with this record is shown disabled.
    const velmo::access::RecordFacts facts =
        clientaccess::recordFacts(ListView1->selectedItems().first()->data(0, kIdRole).toLongLong());
    using velmo::access::Action;
    ToolButton3->setEnabled(clientaccess::allows(Action::WriteContent, facts));
    ToolButton5->setEnabled(clientaccess::allows(Action::ReadContent, facts));
    ToolButton4->setEnabled(clientaccess::allows(Action::DeleteRecord, facts));
    ToolButton7->setEnabled(clientaccess::allows(Action::PrintExport, facts));
}

void THDangAnGuanLi::ListView1Click()
{
    // Check-state changes made during fills, sorting and select-all are not counted here.
    if (m_filling)
        return;
    const qint64 c = checkedCount();
    // BB stays "1" after all rows are unchecked, so the status keeps reporting the count, 0
    // included, until a refresh clears it.
    if (c > 0)
        BB = QStringLiteral("1");
    ToolButton6->setEnabled(c > 0);
    if (BB == QLatin1String("1"))
        Label34->setText(recordlist::selectedStatus(c));
}

void THDangAnGuanLi::ListView1DblClick()
{
    if (!ListView1->selectedItems().isEmpty())
        ToolButton5Click();
}

void THDangAnGuanLi::CheckBox1Click(bool checked)
{
    // m_filling keeps the itemChanged signal of each row from running ListView1Click row by row.
    m_filling = true;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        ListView1->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    m_filling = false;
    // On, the whole page counts as checked; off, none.
    const qint64 c = checked ? ListView1->topLevelItemCount() : 0;
    ToolButton6->setEnabled(c > 0);
    Label34->setText(recordlist::selectedStatus(c));
}

void THDangAnGuanLi::ListView1ColumnClick(int column)
{
    ColumnToSort = column;
    QTreeWidgetItem *selected = ListView1->selectedItems().value(0);
    m_filling = true;
    QList<QTreeWidgetItem *> items;
    // Rows are taken out and put back in order; stable_sort keeps the previous order among equal
    // texts, so an earlier sort survives within ties.
    while (ListView1->topLevelItemCount() > 0)
        items << ListView1->takeTopLevelItem(0);
    std::stable_sort(items.begin(), items.end(), [column](const QTreeWidgetItem *a, const QTreeWidgetItem *b) {
        return recordlist::listTextLess(a->text(column), b->text(column));
    });
    ListView1->addTopLevelItems(items);
    // Taking rows out drops the selection, so the row selected before is selected again.
    if (selected) {
        ListView1->setCurrentItem(selected);
        selected->setSelected(true);
    }
    m_filling = false;
    ListView1SelectItem();
}

// ---------------------------------------------------------------- search

void THDangAnGuanLi::ChaXunClick()
{
    velmo::guarded(this, [this] {
        recordlist::SearchFields f;
        f.name = Edit1->text();
        f.number = Edit2->text();
        f.counsellor = Edit19->text();
        f.sex = ComboBox1->currentText();
        f.age = ComboBox2->currentText();
        f.category = Edit3->text();
        f.date = Edit18->text();
        f.keyword = EditGuanJianZi->text();
        TiaoJian = recordlist::searchFilter(f);
        // false: an empty search result leaves the status line as it was.
        startList(false);
    });
}

void THDangAnGuanLi::ChongZhiClick()
{
    // Reset asks first and only empties the fields; the list changes at the next search.
    if (!velmo::Msg::ask(this, QStringLiteral("是否重置查询信息")))
        return;
    for (QLineEdit *e : {Edit1, Edit2, Edit19, Edit3, Edit18, EditGuanJianZi})
        e->clear();
    ComboBox1->setEditText(QString());
    ComboBox2->setEditText(QString());
}

void THDangAnGuanLi::SpeedButton17Click()
{
    // Places the picker under the category edit, clamped inside this window; it is rebuilt on each
    // opening.
    const QPoint at = Edit3->mapTo(this, QPoint(0, Edit3->height()));
    Panel16->move(qMax(0, qMin(at.x(), width() - Panel16->width())), qMax(0, qMin(at.y(), height() - Panel16->height())));
    Panel16->show();
    Panel16->raise();
    dirtree::BuildDirTree(TreeView5);
    TreeView5->setFocus();
}

void THDangAnGuanLi::SpeedButton18Click()
{
    const QList<QTreeWidgetItem *> sel = TreeView5->selectedItems();
    if (sel.isEmpty())
        return;
    // The trimmed caption goes into the edit; the search takes the category by that text.
    Edit3->setText(sel.first()->text(0).trimmed());
    Panel16->hide();
    Edit3->setFocus();
}

void THDangAnGuanLi::SpeedButton19Click()
{
    Panel16->hide();
}

void THDangAnGuanLi::SW_ShuXing()
{
    dirtree::BuildDirTree(TreeView2);
}

void THDangAnGuanLi::TreeView2Change()
{
    const QList<QTreeWidgetItem *> sel = TreeView2->selectedItems();
    if (sel.isEmpty())
        return;
    bool found = false;
    // The caption is looked up to its directory row; a caption with no row empties the list.
    const velmo::Row dir = velmo::DirTable::byCaption(velmo::db(), sel.first()->text(0).trimmed(), &found);
    if (!found) {
        clearList();
        return;
    }
    TiaoJian = RT::Filter::category(dir.text(velmo::DirTable::col::ID));
    startList(false);
}

// ---------------------------------------------------------------- pager

bool THDangAnGuanLi::pageBox(qint64 *page)
{
    // An empty box is refused with a message; text that is not a number reads as 0 through
    // toLongLong.
    if (Edit->text().isEmpty()) {
        velmo::Msg::show(this, QStringLiteral("请输入页数"), velmo::MsgIcon::Error);
        return false;
    }
    *page = Edit->text().toLongLong();
    return true;
}

void THDangAnGuanLi::ShouYeClick()
{
    // Waits for the total; with a single page nothing is reloaded.
    awaitCount();
    if (MaxPageCount > 1)
        loadPage(1);
}

void THDangAnGuanLi::ShangYiYeClick()
{
    qint64 p = 0;
    if (!pageBox(&p))
        return;
    // Also catches 0 and non-numeric text, which read as 0.
    if (p <= 1) {
        velmo::Msg::info(this, QStringLiteral("当前已到最前一页"));
        return;
    }
    awaitCount();
    // A page number typed beyond the last page steps back from the last page.
    const qint64 q = qMin(p - 1, MaxPageCount);
    if (q >= 1)
        loadPage(q);
}

void THDangAnGuanLi::XiaYiYeClick()
{
    qint64 p = 0;
    if (!pageBox(&p))
        return;
    awaitCount();
    // Example: box 2 with 3 pages loads page 3; box 3 or more reports the last page.
    if (p < MaxPageCount)
        loadPage(p + 1);
    else
        velmo::Msg::info(this, QStringLiteral("当前已到最后一页"));
}

void THDangAnGuanLi::WeiYeClick()
{
    awaitCount();
    if (MaxPageCount > 1)
        loadPage(MaxPageCount);
}

void THDangAnGuanLi::TiaoZhuanClick()
{
    qint64 p = 0;
    if (!pageBox(&p))
        return;
    awaitCount();
    // With one page there is nothing to jump to, and the typed number is left as it is.
    if (MaxPageCount <= 1)
        return;
    if (p <= MaxPageCount) {
        loadPage(qMax<qint64>(1, p)); // page 0 is page 1
        return;
    }
    velmo::Msg::warn(this, QStringLiteral("您输入的页数已大于最大页数"));
    // Only the box is reset to the last page number; the page shown stays.
    Edit->setText(QString::number(MaxPageCount));
}

void THDangAnGuanLi::EditsChange(const QString &text)
{
    // Non-numbers and sizes of 0 or less are ignored; each valid keystroke refreshes, so typing
    // "50" lists with 5 and then with 50.
    const qint64 size = text.toLongLong();
    if (text.isEmpty() || size <= 0)
        return;
    Xing_shu = size;
    ToolButton0Click();
}

// ---------------------------------------------------------------- navigation

void THDangAnGuanLi::TreeView1Change()
{
    Panel16->hide();
    const QList<QTreeWidgetItem *> sel = TreeView1->selectedItems();
    if (sel.isEmpty())
        return;
    const QString s = sel.first()->text(0).trimmed();
    // Reselecting the node handled last does nothing.
    if (s == MM)
        return;
    // A detail editor in modify mode keeps the user there.
    if (!PageControl1->isHidden() && PageControl1->isModifying()) {
        // The highlight goes back to where the user still is.
        highlightNode(MM);
        velmo::Msg::info(this, kEditing);
        return;
    }
    // An addendum typed under a signed record is asked about before it goes.
    if (!PageControl1->isHidden() && !PageControl1->settleDraftAddendum()) {
        highlightNode(MM);
        return;
    }
    const bool editorShown = !PageControl3->isHidden();
    // navigationStep decides from the caption and whether the new-record editor is up which of the
    // steps below run.
    const recordlist::NavigationStep step = recordlist::navigationStep(s, editorShown);
    // Asked before anything moves: Escape (Cancel) keeps the new record's
    // editor, and the highlight goes back to it.
    velmo::MsgAnswer draft = velmo::MsgAnswer::No;
    // Yes keeps a draft, No drops it, Cancel stops the whole step.
    if (step.askDraft) {
        draft = velmo::Msg::askSave(this, QStringLiteral("当前新建咨询档案正在编辑中，是否存入草稿"), velmo::MsgIcon::None);
        if (draft == velmo::MsgAnswer::Cancel) {
            highlightNode(MM);
            return;
        }
    }
    if (step.refuseEditing)
        velmo::Msg::info(this, kEditing);
    if (step.openEditor)
        PageControl3->openFromNavigation();
    if (step.rebuildCategories)
        SW_ShuXing();
    // Set after the editor actions above, so they still see the previous draft flag.
    if (step.askDraft)
        GongNeng = draft == velmo::MsgAnswer::Yes ? kDraft : QString();
    if (step.showList) {
        if (editorShown)
            PageControl3->hidePicker();
        showListArea();
    }
    setLeftLayout(step.left);
    // Recorded after the step, so the next refusal puts the highlight back on this node.
    MM = s;
    if (step.refresh)
        ToolButton0Click();
}

void THDangAnGuanLi::highlightNode(const QString &caption)
{
    // Blocked so moving the highlight never runs TreeView1Change again.
    const QSignalBlocker block(TreeView1);
    const QList<QTreeWidgetItem *> found =
        caption.isEmpty() ? QList<QTreeWidgetItem *>() : TreeView1->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty()) {
        TreeView1->clearSelection();
        TreeView1->setCurrentItem(nullptr);
    } else {
        TreeView1->setCurrentItem(found.first());
    }
}

void THDangAnGuanLi::SpeedButton16Click()
{
    // A maximum width of 1 marks the collapsed state; setFixedWidth sets both minimum and maximum.
    if (Panel1->maximumWidth() == 1) {
        Panel1->setFixedWidth(kLeftWidth);
        SpeedButton16->setIcon(QIcon(QStringLiteral(":/images/左.bmp")));
    } else {
        Panel1->setFixedWidth(1);
        SpeedButton16->setIcon(QIcon(QStringLiteral(":/images/右.bmp")));
    }
}

// ---------------------------------------------------------------- toolbar

void THDangAnGuanLi::ToolButton2Click()
{
    velmo::guarded(this, [this] { PageControl3->startNew(); });
}

void THDangAnGuanLi::ToolButton3Click()
{
    if (!mayOnRow(this, ListView1->selectedItems().value(0), velmo::access::Action::WriteContent))
        return;
    const QString number = selectedNumber();
    velmo::guarded(this, [&] { PageControl1->openForEdit(number); });
}

void THDangAnGuanLi::changeOwner()
{
    QTreeWidgetItem *row = ListView1->selectedItems().value(0);
    // ask, unlike the context menu's allows, also logs and tells a refusal.
    if (!row || !clientaccess::ask(this, velmo::access::Action::Administration))
        return;
    const qint64 id = row->data(0, kIdRole).toLongLong();
    const QString number = row->text(2);
    velmo::guarded(this, [&] {
        velmo::Connection &c = velmo::db();
        const QString current = clientaccess::recordFacts(id).owner;
        // Nobody, or an active account; the present owner stays offered even
        // when its account was disabled since.
        QStringList items{QStringLiteral("（无）")};
        QStringList numbers{QString()};
        for (const velmo::Row &a : velmo::OperatorTable::all(c)) {
            const QString n = a.text(velmo::OperatorTable::col::I_YuanGongID);
            if (velmo::OperatorTable::isDisabled(a) && n != current)
                continue;
            items << QStringLiteral("%1 %2（%3）")
                         .arg(n, a.text(velmo::OperatorTable::col::C_XingMing), a.text(velmo::OperatorTable::col::C_JueSe));
            numbers << n;
        }
        // The present owner is preselected; an owner not in the list falls back to entry 0.
        const int now = std::max<int>(0, numbers.indexOf(current));
        const std::optional<QString> pick = velmo::Shell::getItem(
            this, QStringLiteral("更改档案所有者"), QStringLiteral("咨询档案 %1 的所有者：").arg(number), items, now);
        // The chosen text is mapped back to its index; a cancelled dialog gives -1.
        const int chosen = pick ? int(items.indexOf(*pick)) : -1;
        // A cancelled dialog or an unchanged owner writes nothing.
        if (chosen < 0 || numbers.at(chosen) == current)
            return;
        velmo::RecordTable::setOwner(c, id, numbers.at(chosen));
        velmo::Msg::info(this, QStringLiteral("咨询档案 %1 的所有者已更改为：%2").arg(number, items.at(chosen)));
        // The owner is part of the record facts, so the row buttons are re-evaluated.
        ListView1SelectItem();
    });
}

void THDangAnGuanLi::ToolButton5Click()
{
    if (!mayOnRow(this, ListView1->selectedItems().value(0), velmo::access::Action::ReadContent))
        return;
    const QString number = selectedNumber();
    velmo::guarded(this, [&] { PageControl1->openForView(number); });
}

void THDangAnGuanLi::ToolButton4Click()
{
    // No client-side access question here: removeFor checks access inside its transaction.
    QTreeWidgetItem *row = ListView1->selectedItems().value(0);
    if (!row)
        return;
    const qint64 id = row->data(0, kIdRole).toLongLong();
    const QString number = row->text(2);
    const QString name = row->text(3);
    if (!velmo::Msg::ask(this,
                         QStringLiteral("是否确定删除编号为 %1（姓名：%2）的咨询档案\n提示：删除后无法恢复").arg(number, name)))
        return;
    RT::Deletion done = RT::Deletion::Gone;
    try {
        // The access check, the deletion and their log entries are one transaction.
        done = RT::removeFor(velmo::db(), id, velmo::loginIdentity().I_YuanGongID);
    } catch (const velmo::DbError &e) {
        // A signed-record error is shown as its own message; others get the failure heading.
        velmo::Msg::warn(this, e.isSignedRecord() ? e.message() : QStringLiteral("删除咨询档案失败\n%1").arg(e.message()));
        return;
    }
    if (done == RT::Deletion::Refused) {
        velmo::Msg::warn(this, velmo::access::refusalText(velmo::access::Action::DeleteRecord));
        return;
    }
    // Gone: the row no longer existed when the deletion ran.
    if (done == RT::Deletion::Gone) {
        velmo::Msg::warn(this, QStringLiteral("当前咨询档案不存在或已删除"));
    } else {
        // A kept draft that was linked to this row must not write to it again.
        RecordLink::forget(id);
        velmo::Msg::info(this, QStringLiteral("咨询档案删除成功"));
    }
    // Reached only when removeFor returned without an error or refusal; the list is refreshed
    // whether the row was deleted or already gone.
    ToolButton0Click();
}

void THDangAnGuanLi::ToolButton7Click()
{
    const QString number = selectedNumber();
    // Checked in order: a selected row, access, then confirmation, so nothing is asked for a
    // refused record.
    if (number.isEmpty() || !mayOnRow(this, ListView1->selectedItems().value(0), velmo::access::Action::PrintExport) ||
        !velmo::Msg::ask(this, QStringLiteral("是否打印当前咨询档案")))
        return;
    handoff::sendListPrint(this, velmo::trimBlanks(number));
}

void THDangAnGuanLi::ToolButton6Click()
{
    // The button's main part runs the same export as its first menu item.
    MenuItem3->trigger();
}

void THDangAnGuanLi::MenuItem3Click()
{
    BatchExport([this](const QStringList &numbers) { handoff::sendBatchExport(this, numbers); });
}

void THDangAnGuanLi::MenuItem4Click()
{
    // The operator name is read when the export is chosen and passed with the numbers.
    const QString operatorName = velmo::loginIdentity().C_XingMing;
    BatchExport([this, operatorName](const QStringList &numbers) { handoff::sendBatchPdfExport(this, numbers, operatorName); });
}

void THDangAnGuanLi::BatchExport(const std::function<void(const QStringList &)> &send)
{
    // The checked rows in the list's current order (also after a re-sort),
    // numbers exactly as the list shows them.
    QStringList numbers;
    // Walks the checked rows only.
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = ListView1->topLevelItem(i);
        if (row->checkState(0) != Qt::Checked)
            continue;
        // One record the account may not export stops the whole batch.
        if (!mayOnRow(this, row, velmo::access::Action::PrintExport))
            return;
        numbers << row->text(2);
    }
    // Shows the busy panel and disables the list, then processes pending paint events without user
    // input so the panel appears before the send blocks.
    Panel15->show();
    Panel15->raise();
    Panel6->setEnabled(false);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Runs synchronously; the list is enabled again only after it returns.
    send(numbers);
    Panel15->hide();
    Panel6->setEnabled(true);
}

void THDangAnGuanLi::ToolButton13Click()
{
    close();
}

void THDangAnGuanLi::closeEvent(QCloseEvent *e)
{
    // Every way of closing (this window's "退出", its tab's close button, the
    // program's exit) asks the same questions, so nothing typed is lost.
    if (mayLeave())
        e->accept();
    else
        e->ignore();
}

bool THDangAnGuanLi::mayLeave()
{
    // The window-level confirmation comes before any editor's own questions.
    if (!velmo::Msg::ask(this, QStringLiteral("是否确定退出") + windowTitle()))
        return false;
    // An open editor leaves through its own "退出", with its questions; when
    // it stays open (a refused write, a failed check), so does the window.
    const std::array<TRecordEditorBase *, 2> editors{PageControl3, PageControl1};
    // The first visible editor decides, the new-record editor before the detail editor.
    for (TRecordEditorBase *editor : editors)
        if (!editor->isHidden())
            return editor->askToLeave();
    return true;
}

void THDangAnGuanLi::markOpenEditor()
{
    // The main window closes a window marked so before the program ends.
    setWindowModified(!PageControl3->isHidden() || PageControl1->isModifying());
}
