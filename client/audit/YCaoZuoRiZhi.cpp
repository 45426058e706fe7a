#include "audit/YCaoZuoRiZhi.h"

#include "audit/ClientAudit.h"
#include "audit/LogPager.h"
#include "audit/LogViewRules.h"
#include "shared/DataModule.h"
#include "shared/Guarded.h"
#include "shared/InstallSettings.h"
#include "shared/MessageBox.h"
#include "shared/Seams.h"
#include "shared/TextFormat.h"
#include "shared/signing/SignatureCheck.h"
#include "shared/tables/OperatorTable.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <atomic>

using velmo::Msg;
namespace audit = velmo::audit;

// What the verifying thread shares with the window: the stop request, and
// its own connection, so the window's statements never wait for it.
struct THCaoZuoRiZhi::VerifyRun {
    std::atomic<bool> stop{false};
    std::unique_ptr<velmo::Connection> connection;
    // Where the witnesses are: the kept backups' notes, this desk's last look.
    velmo::ConnectionSettings db;
    QString backupFolder;
    QList<velmo::signing::Mismatch> mismatches; // signed records that no longer match
};

namespace
{
QDateEdit *dateBox(const QString &name, QWidget *parent)
{
    auto *d = new QDateEdit(parent);
    d->setObjectName(name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return d;
}
} // namespace

THCaoZuoRiZhi::THCaoZuoRiZhi(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HCaoZuoRiZhi"));
    setWindowTitle(QStringLiteral("操作日志"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(4);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("Panel1"));
    buildFilterBar(bar);
    root->addWidget(bar);

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAlternatingRowColors(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setHeaderLabels(logview::columnTitles());
    const int widths[] = {190, 90, 150, 110, 110};
    for (int i = 0; i < 5; ++i)
        ListView1->header()->resizeSection(i, widths[i]);
    ListView1->header()->setStretchLastSection(true);
    root->addWidget(ListView1, 1);

    // The record list's pager panel, behind a small interface: page wanted, count known.
    Pager = new LogPager(this);
    Pager->styleList(ListView1);
    root->addWidget(Pager);
    connect(Pager, &LogPager::pageWanted, this, [this](qint64 p) { velmo::guarded(this, [&] { loadPage(p); }); });
    connect(Pager, &LogPager::pageSizeChanged, this, [this] { ChaXunClick(); });

    ChongZhiClick();
}

THCaoZuoRiZhi::~THCaoZuoRiZhi()
{
    stopVerification();
}

void THCaoZuoRiZhi::buildFilterBar(QWidget *bar)
{
    auto *h = new QHBoxLayout(bar);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    m_byDate = new QCheckBox(QStringLiteral("日期"), bar);
    m_byDate->setObjectName(QStringLiteral("AnRiQi"));
    m_from = dateBox(QStringLiteral("RiQiCong"), bar);
    m_to = dateBox(QStringLiteral("RiQiZhi"), bar);
    connect(m_byDate, &QCheckBox::toggled, m_from, &QWidget::setEnabled);
    connect(m_byDate, &QCheckBox::toggled, m_to, &QWidget::setEnabled);
    h->addWidget(m_byDate);
    h->addWidget(m_from);
    h->addWidget(new QLabel(QStringLiteral("至"), bar));
    h->addWidget(m_to);

    h->addWidget(new QLabel(QStringLiteral("账户"), bar));
    m_account = new QComboBox(bar);
    m_account->setObjectName(QStringLiteral("ZhangHu"));
    m_account->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    h->addWidget(m_account);
    // The name as entries have it: entries written before they named the
    // account's number are found by the operator's name only.
    h->addWidget(new QLabel(QStringLiteral("操作员"), bar));
    m_operator = new QLineEdit(bar);
    m_operator->setObjectName(QStringLiteral("CaoZuoYuan"));
    m_operator->setFixedWidth(90);
    h->addWidget(m_operator);
    h->addWidget(new QLabel(QStringLiteral("档案编号"), bar));
    m_number = new QLineEdit(bar);
    m_number->setObjectName(QStringLiteral("BianHao"));
    m_number->setFixedWidth(110);
    h->addWidget(m_number);
    h->addWidget(new QLabel(QStringLiteral("事件"), bar));
    m_event = new QComboBox(bar);
    m_event->setObjectName(QStringLiteral("ShiJian"));
    m_event->addItem(QStringLiteral("全部"), 0);
    for (audit::Event e : audit::allEvents())
        m_event->addItem(audit::eventText(e), int(e));
    h->addWidget(m_event);

    auto button = [bar, h](const QString &name, const QString &text) {
        auto *b = new QPushButton(text, bar);
        b->setObjectName(name);
        b->setAutoDefault(false);
        h->addWidget(b);
        return b;
    };
    connect(button(QStringLiteral("ChaXun"), QStringLiteral("查询")), &QPushButton::clicked, this, &THCaoZuoRiZhi::ChaXunClick);
    connect(button(QStringLiteral("ChongZhi"), QStringLiteral("重置")), &QPushButton::clicked, this,
            &THCaoZuoRiZhi::ChongZhiClick);
    h->addStretch(1);
    m_progress = new QProgressBar(bar);
    m_progress->setObjectName(QStringLiteral("JinDu"));
    m_progress->setFixedWidth(160);
    m_progress->hide();
    h->addWidget(m_progress);
    m_verify = button(QStringLiteral("YanZheng"), QStringLiteral("验证日志"));
    connect(m_verify, &QPushButton::clicked, this, &THCaoZuoRiZhi::YanZhengClick);
    // Enter in a box runs the query.
    for (QLineEdit *e : {m_operator, m_number})
        connect(e, &QLineEdit::returnPressed, this, &THCaoZuoRiZhi::ChaXunClick);
}

void THCaoZuoRiZhi::ChaXunClick()
{
    logview::FilterInput in;
    in.byDate = m_byDate->isChecked();
    in.from = m_from->date();
    in.to = m_to->date();
    in.operatorName = m_operator->text();
    in.accountNumber = m_account->currentData().toString();
    in.recordNumber = m_number->text();
    in.eventCode = m_event->currentData().toInt();
    QString problem;
    const std::optional<audit::Filter> f = logview::filterFrom(in, &problem);
    if (!f) {
        Msg::warn(this, problem);
        return;
    }
    m_filter = *f;
    velmo::guarded(this, [&] {
        Pager->setTotal(audit::count(velmo::db(), m_filter));
        loadPage(1);
    });
}

void THCaoZuoRiZhi::ChongZhiClick()
{
    const QDate today = velmo::Clock::today();
    m_byDate->setChecked(false);
    m_from->setEnabled(false);
    m_to->setEnabled(false);
    m_from->setDate(today.addDays(-30));
    m_to->setDate(today);
    fillAccounts();
    m_account->setCurrentIndex(0);
    m_operator->clear();
    m_number->clear();
    m_event->setCurrentIndex(0);
    ChaXunClick();
}

void THCaoZuoRiZhi::fillAccounts()
{
    namespace OT = velmo::OperatorTable;
    const QString chosen = m_account->currentData().toString();
    velmo::Rows rows;
    velmo::guarded(this, [&] { rows = OT::all(velmo::db()); });
    m_account->clear();
    m_account->addItem(QStringLiteral("全部"), QString());
    // Disabled accounts stay: their entries are still in the log.
    for (const velmo::Row &r : rows) {
        const QString number = r.text(OT::col::I_YuanGongID).trimmed();
        if (!number.isEmpty())
            m_account->addItem(logview::accountChoiceText(number, r.text(OT::col::C_XingMing), OT::isDisabled(r)), number);
    }
    m_account->setCurrentIndex(qMax(0, m_account->findData(chosen)));
}

void THCaoZuoRiZhi::loadPage(qint64 page)
{
    ListView1->clear();
    if (Pager->total() > 0) {
        const QList<audit::Entry> entries =
            audit::page(velmo::db(), m_filter, (page - 1) * Pager->pageSize(), int(Pager->pageSize()));
        QList<QTreeWidgetItem *> items;
        items.reserve(entries.size());
        for (const audit::Entry &e : entries) {
            auto *it = new QTreeWidgetItem(logview::columnsOf(e));
            it->setData(0, Qt::UserRole, e.seq);
            it->setToolTip(5, e.detail);
            items << it;
        }
        ListView1->addTopLevelItems(items);
    }
    Pager->setPage(page);
}

// ---- Verification ----------------------------------------------------------------------

void THCaoZuoRiZhi::YanZhengClick()
{
    if (m_verifier)
        return;
    auto run = std::make_shared<VerifyRun>();
    try {
        if (!TData)
            throw velmo::DbError(QStringLiteral("数据库未连接"));
        run->connection = TData->openAnother();
        run->db = TData->dbSettings();
        run->backupFolder = velmo::InstallSettings::current().backupDirectory();
    } catch (const velmo::DbError &e) {
        Msg::error(this, e.message());
        return;
    }
    m_run = run;
    m_verify->setEnabled(false);
    m_progress->setRange(0, 0);
    m_progress->show();
    m_verifier = QThread::create([this, run] {
        audit::Verification v;
        QString error;
        try {
            v = audit::verifyWithWitnesses(*run->connection, run->db, run->backupFolder, [this, run](qint64 done, qint64 total) {
                QMetaObject::invokeMethod(
                    this, [this, done, total] { verificationProgress(done, total); }, Qt::QueuedConnection);
                return !run->stop.load();
            });
            if (!run->stop.load())
                run->mismatches = velmo::signing::verifyAll(*run->connection);
        } catch (const velmo::DbError &e) {
            error = e.message();
        }
        run->connection.reset();
        if (!run->stop.load())
            QMetaObject::invokeMethod(
                this, [this, v, error] { verificationDone(v, error); }, Qt::QueuedConnection);
    });
    m_verifier->setObjectName(QStringLiteral("YanZhengXianCheng"));
    m_verifier->start();
}

void THCaoZuoRiZhi::verificationProgress(qint64 done, qint64 total)
{
    if (!m_verifier || total <= 0)
        return;
    // Percent, so a log of any length fits the bar's int range.
    m_progress->setRange(0, 100);
    m_progress->setValue(int(qBound<qint64>(qint64(0), done * 100 / total, qint64(100))));
}

void THCaoZuoRiZhi::verificationDone(const audit::Verification &v, const QString &error)
{
    if (m_verifier) {
        m_verifier->wait();
        delete m_verifier;
        m_verifier = nullptr;
    }
    const QList<velmo::signing::Mismatch> mismatches = m_run ? m_run->mismatches : QList<velmo::signing::Mismatch>();
    m_run.reset();
    m_progress->hide();
    m_verify->setEnabled(true);
    if (!error.isEmpty()) {
        Msg::error(this, error);
        return;
    }
    QString text = logview::verificationText(v);
    if (!mismatches.isEmpty())
        text += QLatin1Char('\n') + velmo::signing::mismatchText(mismatches);
    // The check itself is an event worth keeping: who looked, and what was found.
    clientaudit::note(this, audit::Event::LogVerified, {}, text);
    velmo::guarded(this, [&] {
        Pager->setTotal(audit::count(velmo::db(), m_filter));
        loadPage(1);
    });
    if (v.intact && mismatches.isEmpty())
        Msg::info(this, text);
    else
        Msg::warn(this, text);
}

void THCaoZuoRiZhi::stopVerification()
{
    if (!m_verifier)
        return;
    m_run->stop = true;
    m_verifier->wait();
    delete m_verifier;
    m_verifier = nullptr;
    m_run.reset();
}

void THCaoZuoRiZhi::closeEvent(QCloseEvent *e)
{
    // A walk of a long log is given up, not waited for to the end.
    stopVerification();
    QWidget::closeEvent(e);
}
