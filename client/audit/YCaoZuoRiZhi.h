#pragma once
// The log window "操作日志": the audit trail newest first, paged like the
// record list, filtered by date range, account (by its number), operator
// name, record number and event,
// and the chain checked ("验证日志") on a thread of its own while the window
// stays in use. Hosted as a tab of the main window.
#include "shared/audit/AuditLog.h"

#include <QWidget>
#include <memory>

class LogPager;
class QThread;
namespace Ui
{
class THCaoZuoRiZhi;
}

class THCaoZuoRiZhi : public QWidget
{
    Q_OBJECT
  public:
    explicit THCaoZuoRiZhi(QWidget *parent = nullptr);
    ~THCaoZuoRiZhi() override;

    // "查询": counts the entries the boxes ask for and shows the newest page.
    void ChaXunClick();
    // "重置": the boxes back to "everything", then the query.
    void ChongZhiClick();
    // "验证日志": walks the chain on a thread of its own.
    void YanZhengClick();
    bool isVerifying() const { return m_verifier != nullptr; }

  protected:
    void closeEvent(QCloseEvent *e) override;

  private:
    struct VerifyRun;
    // The account drop-down: "全部" and every account of table 003, the
    // choice kept where that account is still there.
    void fillAccounts();
    void loadPage(qint64 page);
    void verificationProgress(qint64 done, qint64 total);
    void verificationDone(const velmo::audit::Verification &v, const QString &error);
    void stopVerification();

    // The controls, laid out in YCaoZuoRiZhi.ui: the filter bar Panel1 (AnRiQi
    // with RiQiCong and RiQiZhi, ZhangHu, CaoZuoYuan, BianHao, ShiJian, ChaXun,
    // ChongZhi, the progress bar JinDu, YanZheng) and the list ListView1.
    std::unique_ptr<Ui::THCaoZuoRiZhi> ui;
    // The record list's pager panel, behind a small interface: page wanted, count known.
    LogPager *Pager = nullptr;

    velmo::audit::Filter m_filter;
    QThread *m_verifier = nullptr;
    std::shared_ptr<VerifyRun> m_run;
};
