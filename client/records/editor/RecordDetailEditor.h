#pragma once
// The record detail editor: the page `PageControl1` of the records window,
// showing one stored record in view ("查看档案") or modify ("修改档案") mode.
#include "records/editor/RecordEditorBase.h"

#include "shared/Db.h"
#include "shared/tables/RowWriter.h"

#include <array>

class RecordsHost;

class TRecordDetailEditor : public TRecordEditorBase
{
    Q_OBJECT
  public:
    explicit TRecordDetailEditor(RecordsHost *host, QWidget *parent = nullptr);

    // Toolbar "查看档案" (and a double click on a list row): view mode.
    // False when the record could not be shown (the user has been told).
    bool openForView(const QString &number);
    // Toolbar "修改档案": modify mode; a signed record opens in view mode.
    bool openForEdit(const QString &number);
    // The editor's "退出" (TRecordEditorBase::askToLeave).
    bool askToLeave() override;
    // The mode is the tab's caption: true while it reads "修改档案" and the
    // editor is shown.
    bool isModifying() const;

    void SW_XianShiDangAnXiangXi(const velmo::Row &row);
    void SW_GongNengQuanXian_True();
    void SW_GongNengQuanXian_False();
    void CalendarPicker3Change();
    void N10();
    // Category picker.
    void SpeedButton5Click();
    void SpeedButton8Click();
    void SpeedButton10Click();
    // "保存", page buttons 1..4.
    void SpeedButton4Click();
    void SpeedButton33Click() { switchPage(1); }
    void SpeedButton34Click() { switchPage(2); }
    void SpeedButton35Click() { switchPage(3); }
    void SpeedButton36Click() { switchPage(4); }
    // "统一格式" and the capacity check of the page shown ("档案检测").
    void SpeedButton20Click();
    bool BJianCe();
    // The automatic layout of the paper.
    void SW_ZiDongDangAnPaiBan() { adjustPaper(); }
    // "打印": handed over to printing.
    void SpeedButton14Click();
    // "访问记录": who opened, changed or printed this record, and when.
    void FangWenJiLuClick();

    // "签名锁定": the owner or an administrator closes the record's content,
    // after a confirmation and their password once more.
    void QianMingClick();
    // "撤销签名": an administrator reopens a signed record, with a reason.
    void CheXiaoQianMingClick();
    // "签名添加": the addendum typed beneath a signed record, signed with the
    // password and stored.
    bool TianJiaBuChongClick();
    // An addendum typed but not yet added is asked about before the editor
    // shows another record or goes: Yes adds it, No drops it, Cancel (false)
    // stays.
    bool settleDraftAddendum();
    // Whether the record shown has a valid signature.
    bool isSignedOff() const { return m_signed; }

    // The page shown, 1..4 (the marker `Label38`, "第 n 页").
    int currentPage() const;
    static QString pageMarker(int page);
    static int pageFromMarker(const QString &marker); // 0 when not a marker text

  public slots:
    // The toolbar's "查看档案" and "修改档案", and the editor's "退出".
    void ToolButton5Click(const QString &number) { openForView(number); }
    void ToolButton3Click(const QString &number) { openForEdit(number); }
    void SpeedButton3Click() { askToLeave(); }

  protected:
    QString &categoryId() override;
    bool enterCheck() override { return BJianCe(); }

  private:
    static inline const QString kViewTitle = QStringLiteral("查看档案"); // the tab's title in view mode
    // Copied: the record was read before a restore and went in as a new one.
    // Unchecked: a check of what is typed stopped the write, and said why.
    enum class Write { Updated, Gone, Taken, Declined, Failed, Copied, Unchecked };

    bool open(const QString &number, const QString &mode);
    velmo::Fields fields() const;
    // The save's steps: linked row, number check, question, transaction.
    Write writeRecord(bool ask);
    // What is typed, checked and made uniform, then written; a record gone meanwhile is said so.
    Write checkAndWrite(bool ask);
    // The write itself; throws what the database refused.
    Write storeRecord(bool ask);
    void loadPage(int page, int scrollExtra);
    void switchPage(int page);
    std::array<QWidget *, 11> modeControls() const;
    // The signing panel and buttons for the record with this row as stored;
    // returns whether it is signed. Throws DbError.
    bool refreshSigning(const velmo::Row &row);
    // Title, date picker and formatting tools off for a signed record.
    void lockSigned(bool locked);
    // The password of the account logged in, asked again; told when wrong.
    bool confirmPassword(const QString &notDone);
    // A save refused because another desk signed the record meanwhile: the
    // editor keeps its text and offers to put it into an addendum.
    void answerSigned(const velmo::DbError &e);

    class QToolButton *m_save = nullptr;
    class QToolButton *m_sign = nullptr;
    class QToolButton *m_reopen = nullptr;
    QWidget *m_signPanel = nullptr;
    class QLabel *m_signLabel = nullptr;
    class QLabel *m_mismatch = nullptr;
    class QListWidget *m_addenda = nullptr;
    class QPlainTextEdit *m_addendumBox = nullptr;
    class QToolButton *m_addAddendum = nullptr;
    bool m_signed = false;
};
