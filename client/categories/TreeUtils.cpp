#include "categories/TreeUtils.h"

#include "shared/DataModule.h"
#include "shared/tables/DirTable.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <atomic>
#include <optional>
#include <vector>

namespace
{

// Which fill of a view is the newest one, and which one the view shows.
const char *const kFillStarted = "velmoFillStarted";
const char *const kFillApplied = "velmoFillApplied";

std::atomic<quint64> g_lastGeneration{0};
std::atomic<int> g_running{0};

QMutex &liveLock()
{
    static QMutex m;
    return m;
}

QSet<TTreeFill *> &liveFills()
{
    static QSet<TTreeFill *> s;
    return s;
}

void addRoot(QTreeWidget *view, const TNodeData &root, const TTreeImages &images)
{
    auto *node = new TTreeNode(view, root);
    node->setIcon(0, images.Root);
}

} // namespace

TTreeNode::TTreeNode(QTreeWidget *view, const TNodeData &data) : QTreeWidgetItem(view, NodeType), Data(data)
{
    setText(0, data.Caption);
}

TTreeNode::TTreeNode(QTreeWidgetItem *parent, const TNodeData &data) : QTreeWidgetItem(parent, NodeType), Data(data)
{
    setText(0, data.Caption);
}

PNodeData nodeData(QTreeWidgetItem *node)
{
    if (!node || node->type() != TTreeNode::NodeType)
        return nullptr;
    return &static_cast<TTreeNode *>(node)->Data;
}

TConnOpener dataModuleOpener()
{
    if (!TData)
        return []() -> std::unique_ptr<velmo::Connection> { throw velmo::DbError(QStringLiteral("数据库未连接")); };
    const velmo::ConnectionSettings dbSettings = TData->dbSettings();
    return [dbSettings] { return velmo::openConnection(dbSettings); };
}

TTreeImages TTreeImages::fromList(const QList<QIcon> &list)
{
    TTreeImages im;
    im.Root = list.value(0);
    // One icon whose selected form is image 2: the view picks it for a selected node.
    for (const QSize &size : list.value(1).availableSizes())
        im.Node.addPixmap(list.value(1).pixmap(size), QIcon::Normal);
    for (const QSize &size : list.value(2).availableSizes())
        im.Node.addPixmap(list.value(2).pixmap(size), QIcon::Selected);
    if (im.Node.isNull())
        im.Node = list.value(1);
    return im;
}

TTreeImages TTreeImages::standard()
{
    QStyle *s = QApplication::style();
    if (!s)
        return {};
    const QIcon root = s->standardIcon(QStyle::SP_DirHomeIcon);
    const QIcon closed = s->standardIcon(QStyle::SP_DirClosedIcon);
    const QIcon open = s->standardIcon(QStyle::SP_DirOpenIcon);
    TTreeImages im;
    im.Root = root;
    for (int side : {16, 22, 32}) {
        im.Node.addPixmap(closed.pixmap(side), QIcon::Normal);
        im.Node.addPixmap(open.pixmap(side), QIcon::Selected);
    }
    return im;
}

// ---------------------------------------------------------------- TTreeFill

TTreeFill::TTreeFill(QTreeWidget *ATreeView, TConnOpener AConn, const QString &ARootText, const TTreeImages &AImages)
    : Conn(std::move(AConn)), Root{0, ARootText}, Generation(++g_lastGeneration)
{
    ++g_running;
    {
        QMutexLocker lock(&liveLock());
        liveFills().insert(this);
    }
    static bool quitHooked = false;
    if (!quitHooked && QCoreApplication::instance()) {
        quitHooked = true;
        // A fill reads only; at the end of the program it gets a moment to
        // finish so that no thread is left inside the database library.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { waitForAll(5000); });
    }
    connect(this, &QThread::finished, this, &QObject::deleteLater);

    if (ATreeView) {
        ATreeView->setProperty(kFillStarted, Generation);
        // The root shows at once; the categories follow when they are read.
        ATreeView->clear();
        addRoot(ATreeView, Root, AImages);
        // The view is the context: once it is destroyed the result is never
        // delivered, whatever the worker is doing at that moment.
        QPointer<QTreeWidget> view(ATreeView);
        const TNodeData root = Root;
        connect(
            this, &TTreeFill::rowsRead, ATreeView,
            [view, root, AImages](quint64 generation, const TFillNodes &nodes) {
                if (view)
                    apply(view, generation, root, AImages, nodes);
            },
            Qt::QueuedConnection);
    }
    start();
}

TTreeFill::~TTreeFill()
{
    QMutexLocker lock(&liveLock());
    liveFills().remove(this);
}

int TTreeFill::running()
{
    return g_running.load();
}

bool TTreeFill::isPending(const QTreeWidget *view)
{
    return view && view->property(kFillStarted).toULongLong() != view->property(kFillApplied).toULongLong();
}

void TTreeFill::waitForAll(int msecs)
{
    const QDeadlineTimer deadline(msecs);
    QList<TTreeFill *> fills;
    {
        QMutexLocker lock(&liveLock());
        fills = liveFills().values();
    }
    // Fills are deleted on the GUI thread only, which is the one waiting here.
    for (TTreeFill *f : fills)
        f->wait(deadline);
}

void TTreeFill::run()
{
    TFillNodes nodes;
    try {
        std::unique_ptr<velmo::Connection> conn = Conn ? Conn() : nullptr;
        if (conn)
            Execute(*conn, nodes);
    } catch (const std::exception &) {
        // An error ends the fill; the view keeps the root and what was read.
    }
    emit rowsRead(Generation, nodes);
    --g_running;
}

// Depth first, one query per node, children in id order. A row whose id was
// already met (an id of 0 is the root's) is left out, so neither a row with
// id 0 nor a cycle of parent links makes the fill descend for ever.
void TTreeFill::Execute(velmo::Connection &conn, TFillNodes &nodes) const
{
    struct Level {
        velmo::Rows rows;
        int next = 0;
        int parent = -1;
    };
    QSet<qint64> seen{Root.Index};
    std::vector<Level> stack;
    stack.push_back({velmo::DirTable::childrenById(conn, Root.Index), 0, -1});
    while (!stack.empty()) {
        Level &level = stack.back();
        if (level.next >= level.rows.size()) {
            stack.pop_back();
            continue;
        }
        const velmo::Row &row = level.rows.at(level.next++);
        const int parent = level.parent;
        const qint64 id = row.integer(velmo::DirTable::col::ID);
        if (seen.contains(id))
            continue;
        seen.insert(id);
        nodes.append({id, row.text(velmo::DirTable::col::Caption), parent});
        const int position = int(nodes.size()) - 1;
        velmo::Rows children = velmo::DirTable::childrenById(conn, id);
        stack.push_back({std::move(children), 0, position});
    }
}

void TTreeFill::apply(QTreeWidget *view, quint64 generation, const TNodeData &root, const TTreeImages &images,
                      const TFillNodes &nodes)
{
    // A newer fill has started since this one: its result is the one to show.
    if (view->property(kFillStarted).toULongLong() != generation)
        return;
    view->setProperty(kFillApplied, generation);
    view->setUpdatesEnabled(false);
    view->clear();
    addRoot(view, root, images);
    QVector<QTreeWidgetItem *> made;
    made.reserve(nodes.size());
    QTreeWidgetItem *rootNode = view->topLevelItem(0);
    for (const TFillNode &n : nodes) {
        QTreeWidgetItem *parent = n.Parent < 0 ? rootNode : made.at(n.Parent);
        auto *node = new TTreeNode(parent, TNodeData{n.Index, n.Caption});
        node->setIcon(0, images.Node);
        made.append(node);
    }
    view->expandAll();
    view->setUpdatesEnabled(true);
}

// ---------------------------------------------------------------- TTreeUtils

TTreeUtils::TTreeUtils(QTreeWidget *ATree, velmo::Connection *AConn, const QString &ARootText)
    : TreeView(ATree), Conn(AConn), RootText(ARootText)
{
}

TTreeUtils::~TTreeUtils() = default;

velmo::Connection &TTreeUtils::connection() const
{
    return Conn ? *Conn : velmo::db();
}

void TTreeUtils::FillTree()
{
    new TTreeFill(TreeView, FillConn ? FillConn : dataModuleOpener(), RootText, Images);
}

QTreeWidgetItem *TTreeUtils::selectedNode() const
{
    return TreeView ? TreeView->currentItem() : nullptr;
}

qint64 TTreeUtils::getSelNodeIndex() const
{
    const PNodeData d = nodeData(selectedNode());
    return d ? d->Index : -1;
}

QString TTreeUtils::getSelNodeCaption() const
{
    const PNodeData d = nodeData(selectedNode());
    return d ? d->Caption : QString();
}

qint64 TTreeUtils::getMaxIndex() const
{
    qint64 max = 0;
    if (!TreeView)
        return max;
    for (QTreeWidgetItemIterator it(TreeView); *it; ++it) {
        if (const PNodeData d = nodeData(*it))
            max = std::max(max, d->Index);
    }
    return max;
}

bool TTreeUtils::execSQL(const std::function<void(velmo::Connection &)> &statement, QString &errMsg)
{
    errMsg = QStringLiteral("执行成功！");
    bool ok = true;
    try {
        statement(connection());
    } catch (const velmo::DbError &e) {
        errMsg = e.message();
        ok = false;
    } catch (const std::exception &e) {
        errMsg = QString::fromUtf8(e.what());
        ok = false;
    }
    errStr = errMsg;
    return ok;
}

TTreeNode *TTreeUtils::makeNode(QTreeWidgetItem *parent, const TNodeData &data) const
{
    TTreeNode *node = parent ? new TTreeNode(parent, data) : new TTreeNode(TreeView, data);
    node->setIcon(0, Images.Node);
    return node;
}

QTreeWidgetItem *TTreeUtils::AddNode(const QString &ACaption, QTreeWidgetItem *ANode)
{
    return insert(ACaption, ANode, false);
}

QTreeWidgetItem *TTreeUtils::AddChildNode(const QString &ACaption, QTreeWidgetItem *ANode)
{
    return insert(ACaption, ANode, true);
}

QTreeWidgetItem *TTreeUtils::insert(const QString &caption, QTreeWidgetItem *anchor, bool asChild)
{
    if (!anchor)
        anchor = selectedNode();
    QTreeWidgetItem *root = TreeView ? TreeView->topLevelItem(0) : nullptr;
    if (!anchor)
        anchor = root;
    const bool atRoot = !anchor || anchor == root;

    // The node that will hold the new one; null means the top of the view
    // (only when the view has no root at all).
    QTreeWidgetItem *holder = nullptr;
    if (atRoot)
        holder = root;
    else if (asChild)
        holder = anchor;
    else
        holder = anchor->parent() ? anchor->parent() : root;
    const PNodeData holderData = nodeData(holder);
    const qint64 pid = holderData ? holderData->Index : 0;

    // The new id lies above every id the view shows and every id the table
    // holds, so a row the view leaves out (its parent missing) cannot collide.
    TNodeData data{0, caption};
    QString msg;
    const bool ok = execSQL(
        [&](velmo::Connection &c) {
            data.Index = std::max(getMaxIndex(), velmo::DirTable::maxId(c)) + 1;
            velmo::DirTable::insert(c, data.Index, pid, data.Caption);
        },
        msg);
    if (!ok)
        return nullptr;

    TTreeNode *node = makeNode(holder, data);
    if (holder)
        holder->setExpanded(true);
    // The view is about to be replaced by a fill that may have read the
    // table before this insert: read it again.
    if (TTreeFill::isPending(TreeView))
        FillTree();
    return node;
}

bool TTreeUtils::DeleteTree(QTreeWidgetItem *Node)
{
    if (!Node || !TreeView)
        return false;
    const PNodeData d = nodeData(Node);
    // Below the root hangs every category: deleting "everything under index
    // 0" would empty the table.
    if (Node == TreeView->topLevelItem(0) || (d && d->Index == 0))
        throw velmo::DbError(QStringLiteral("禁止删除根节点！"));
    if (!d)
        return false;
    const qint64 index = d->Index;

    QString msg;
    const bool ok = execSQL(
        [&](velmo::Connection &c) {
            // All or nothing: a failure half-way must not leave part of a
            // subtree deleted while the view still shows it.
            std::optional<velmo::Transaction> tx;
            if (!c.inTransaction())
                tx.emplace(c);
            // Every id below the node, parents before children; the rows are
            // deleted the other way round. Ids met twice are skipped so a
            // cycle of parent links ends.
            QVector<qint64> below;
            QSet<qint64> seen{index, 0};
            for (int i = -1; i < int(below.size()); ++i) {
                const qint64 parent = i < 0 ? index : below.at(i);
                for (const velmo::Row &row : velmo::DirTable::childrenById(c, parent)) {
                    const qint64 id = row.integer(velmo::DirTable::col::ID);
                    if (!seen.contains(id)) {
                        seen.insert(id);
                        below.append(id);
                    }
                }
            }
            for (auto it = below.crbegin(); it != below.crend(); ++it)
                velmo::DirTable::deleteById(c, *it);
            velmo::DirTable::deleteById(c, index);
            if (tx)
                tx->commit();
        },
        msg);
    if (!ok)
        return false;
    delete Node;
    if (TTreeFill::isPending(TreeView))
        FillTree();
    return true;
}
