#include "audit/YCaoZuoRiZhi.h"
#include "ui_YCaoZuoRiZhi.h"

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
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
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

THCaoZuoRiZhi::THCaoZuoRiZhi(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::THCaoZuoRiZhi>())
{
    // In CaoZuoYuan, the name as entries have it: entries written before they
    // named the account's number are found by the operator's name only.
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(ui->AnRiQi, &QCheckBox::toggled, ui->RiQiCong, &QWidget::setEnabled);
    connect(ui->AnRiQi, &QCheckBox::toggled, ui->RiQiZhi, &QWidget::setEnabled);
    // The events and the column titles are the log's own lists, and a form
    // has no section widths.
    ui->ShiJian->addItem(QStringLiteral("全部"), 0);
    for (audit::Event e : audit::allEvents())
        ui->ShiJian->addItem(audit::eventText(e), int(e));
    ui->ListView1->setHeaderLabels(logview::columnTitles());
    const int widths[] = {190, 90, 150, 110, 110};
    for (int i = 0; i < 5; ++i)
        ui->ListView1->header()->resizeSection(i, widths[i]);

    connect(ui->ChaXun, &QPushButton::clicked, this, &THCaoZuoRiZhi::ChaXunClick);
    connect(ui->ChongZhi, &QPushButton::clicked, this, &THCaoZuoRiZhi::ChongZhiClick);
    connect(ui->YanZheng, &QPushButton::clicked, this, &THCaoZuoRiZhi::YanZhengClick);
    // Enter in a box runs the query.
    for (QLineEdit *e : {ui->CaoZuoYuan, ui->BianHao})
        connect(e, &QLineEdit::returnPressed, this, &THCaoZuoRiZhi::ChaXunClick);

    // The pager is the record list's panel, which builds itself and keeps
    // the name it gives itself: it stays out of the form.
    Pager = new LogPager(this);
    Pager->styleList(ui->ListView1);
    ui->root->addWidget(Pager);
    connect(Pager, &LogPager::pageWanted, this, [this](qint64 p) { velmo::guarded(this, [&] { loadPage(p); }); });
    connect(Pager, &LogPager::pageSizeChanged, this, [this] { ChaXunClick(); });

    ChongZhiClick();
}

THCaoZuoRiZhi::~THCaoZuoRiZhi()
{
    stopVerification();
}

void THCaoZuoRiZhi::ChaXunClick()
{
    logview::FilterInput in;
    in.byDate = ui->AnRiQi->isChecked();
    in.from = ui->RiQiCong->date();
    in.to = ui->RiQiZhi->date();
    in.operatorName = ui->CaoZuoYuan->text();
    in.accountNumber = ui->ZhangHu->currentData().toString();
    in.recordNumber = ui->BianHao->text();
    in.eventCode = ui->ShiJian->currentData().toInt();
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
    ui->AnRiQi->setChecked(false);
    ui->RiQiCong->setEnabled(false);
    ui->RiQiZhi->setEnabled(false);
    ui->RiQiCong->setDate(today.addDays(-30));
    ui->RiQiZhi->setDate(today);
    fillAccounts();
    ui->ZhangHu->setCurrentIndex(0);
    ui->CaoZuoYuan->clear();
    ui->BianHao->clear();
    ui->ShiJian->setCurrentIndex(0);
    ChaXunClick();
}

void THCaoZuoRiZhi::fillAccounts()
{
    namespace OT = velmo::OperatorTable;
    const QString chosen = ui->ZhangHu->currentData().toString();
    velmo::Rows rows;
    velmo::guarded(this, [&] { rows = OT::all(velmo::db()); });
    ui->ZhangHu->clear();
    ui->ZhangHu->addItem(QStringLiteral("全部"), QString());
    // Disabled accounts stay: their entries are still in the log.
    for (const velmo::Row &r : rows) {
        const QString number = r.text(OT::col::I_YuanGongID).trimmed();
        if (!number.isEmpty())
            ui->ZhangHu->addItem(logview::accountChoiceText(number, r.text(OT::col::C_XingMing), OT::isDisabled(r)), number);
    }
    ui->ZhangHu->setCurrentIndex(qMax(0, ui->ZhangHu->findData(chosen)));
}

void THCaoZuoRiZhi::loadPage(qint64 page)
{
    ui->ListView1->clear();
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
        ui->ListView1->addTopLevelItems(items);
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
    ui->YanZheng->setEnabled(false);
    ui->JinDu->setRange(0, 0);
    ui->JinDu->show();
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
    ui->JinDu->setRange(0, 100);
    ui->JinDu->setValue(int(qBound<qint64>(qint64(0), done * 100 / total, qint64(100))));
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
    ui->JinDu->hide();
    ui->YanZheng->setEnabled(true);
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
