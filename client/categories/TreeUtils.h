#pragma once
// The category tree of the category window: the table Dir turned into a
// tree view under a synthetic root (index 0), and back. The fill reads the
// table on a worker thread of its own; inserts and deletes run on the GUI
// thread and change the table and the view together.
#include "shared/Db.h"

#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QThread>
#include <QTreeWidgetItem>
#include <QVector>
#include <functional>
#include <memory>

class QTreeWidget;

// What every node of such a tree carries: the category id (0 for the root)
// and its caption, equal to the node's text.
struct TNodeData {
    qint64 Index = 0;
    QString Caption;
};
using PNodeData = TNodeData *;

// A node that owns its TNodeData, so the data goes when the node goes.
class TTreeNode : public QTreeWidgetItem
{
  public:
    static constexpr int NodeType = QTreeWidgetItem::UserType + 41;
    TTreeNode(QTreeWidget *view, const TNodeData &data);
    TTreeNode(QTreeWidgetItem *parent, const TNodeData &data);
    TNodeData Data;
};

// The data of a node; null for no node or a node of another kind.
PNodeData nodeData(QTreeWidgetItem *node);

// Opens the connection a fill reads through. Called on the fill's own
// thread, so neither the opening nor the reading holds up the window.
using TConnOpener = std::function<std::unique_ptr<velmo::Connection>()>;
// A fresh connection to the data module's database; its settings are taken
// when this is called, the connection is opened when the opener runs.
TConnOpener dataModuleOpener();

// The images of a category tree: the root's (image 0) and the other nodes'
// (image 1, image 2 while selected).
struct TTreeImages {
    QIcon Root;
    QIcon Node;
    // From an image list of three: 0 root, 1 node, 2 selected node.
    static TTreeImages fromList(const QList<QIcon> &list);
    static TTreeImages standard();
};

// One category read by a fill; Parent is the position of its parent in the
// list, -1 for a child of the root. Parents always come before children.
struct TFillNode {
    qint64 Index = 0;
    QString Caption;
    int Parent = -1;
};
using TFillNodes = QVector<TFillNode>;
Q_DECLARE_METATYPE(TFillNodes)

// One fill of a view: starts at once and disposes of itself when done.
// Nobody holds on to it. The view shows the root at once; the finished
// list replaces the view's content on the GUI thread, unless the view is
// gone or a newer fill of the same view has started since.
class TTreeFill : public QThread
{
    Q_OBJECT
  public:
    TTreeFill(QTreeWidget *ATreeView, TConnOpener AConn, const QString &ARootText,
              const TTreeImages &AImages = TTreeImages::standard());
    ~TTreeFill() override;

    // Fills whose thread has not yet ended (their connection is closed once they have).
    static int running();
    // True while a fill of `view` has started and its result has not been applied.
    static bool isPending(const QTreeWidget *view);
    // Waits up to `msecs` for every running fill (used when the program ends).
    static void waitForAll(int msecs);

  signals:
    // Emitted on the worker thread with everything read.
    void rowsRead(quint64 generation, const TFillNodes &nodes);

  protected:
    void run() override;

  private:
    void Execute(velmo::Connection &conn, TFillNodes &nodes) const;
    static void apply(QTreeWidget *view, quint64 generation, const TNodeData &root, const TTreeImages &images,
                      const TFillNodes &nodes);

    const TConnOpener Conn;
    const TNodeData Root;
    const quint64 Generation;
};

// Bound to one view; starts fills and inserts and deletes categories in the
// table Dir and the view together.
class TTreeUtils
{
  public:
    // AConn null: the data module's connection at the time of each statement.
    explicit TTreeUtils(QTreeWidget *ATree, velmo::Connection *AConn = nullptr,
                        const QString &ARootText = QStringLiteral("目录"));
    ~TTreeUtils();
    TTreeUtils(const TTreeUtils &) = delete;
    TTreeUtils &operator=(const TTreeUtils &) = delete;

    QTreeWidget *TreeView;
    velmo::Connection *Conn;
    // How fills reach the database; empty: the data module's database.
    TConnOpener FillConn;
    TTreeImages Images = TTreeImages::standard();

    // Starts a fill and returns at once.
    void FillTree();
    // Inserts a category beside ANode (default: the selected node) or, for
    // the root or no node, at the top level. Returns the new node, null when
    // the insert failed (the table and the view are then unchanged).
    QTreeWidgetItem *AddNode(const QString &ACaption, QTreeWidgetItem *ANode = nullptr);
    // Inserts a category as the last child of ANode (default: the selected node).
    QTreeWidgetItem *AddChildNode(const QString &ACaption, QTreeWidgetItem *ANode = nullptr);
    // Deletes the node's category and every category below it, then the
    // node. Throws velmo::DbError "禁止删除根节点！" for the root.
    bool DeleteTree(QTreeWidgetItem *Node);
    qint64 getSelNodeIndex() const;    // -1 when nothing is selected
    QString getSelNodeCaption() const; // empty when nothing is selected
    qint64 getMaxIndex() const;        // 0 for an empty view
    // Runs statements that return no rows. errMsg is "执行成功！" or the error's text.
    bool execSQL(const std::function<void(velmo::Connection &)> &statement, QString &errMsg);
    // The message of the last statement.
    QString lastMessage() const { return errStr; }

  private:
    QTreeWidgetItem *insert(const QString &caption, QTreeWidgetItem *anchor, bool asChild);
    QTreeWidgetItem *selectedNode() const;
    velmo::Connection &connection() const;
    TTreeNode *makeNode(QTreeWidgetItem *parent, const TNodeData &data) const;

    QString RootText;
    QString errStr;
};
