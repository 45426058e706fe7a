#pragma once
// The new-record editor: the page `PageControl3` (tab "新建档案") of the
// records window, a paper form on which a counsellor writes one new record.
// The record text spans up to four pages, one shown at a time; a write
// stores the fields and the page shown.
#include "records/editor/RecordEditorBase.h"

#include "shared/tables/RowWriter.h"

#include <optional>

class RecordsHost;

class TNewRecordEditor : public TRecordEditorBase
{
    Q_OBJECT
  public:
    explicit TNewRecordEditor(RecordsHost *host, QWidget *parent = nullptr);

    // Toolbar "新建档案": always opens on a fresh record, page 1.
    void startNew();
    // Navigation node "新建档案" while the editor is hidden: a kept draft
    // reappears unchanged, otherwise a fresh record.
    void openFromNavigation();
    // Hides the editor's category picker.
    void hidePicker();

    // Initialisation and the proposals.
    void SW_XJDAChuShi();
    void SW_SCZongBianHao();
    void SW_SCZiBianHao();
    void CalendarPicker2Change();
    // Category picker.
    void SpeedButton2Click();
    void SpeedButton6Click();
    void SpeedButton7Click();
    // The editor's "退出" (TRecordEditorBase::askToLeave).
    bool askToLeave() override;
    // "保存", "增页", page buttons 1..4.
    void SpeedButton13Click();
    void SpeedButton32Click();
    void SpeedButton28Click() { switchPage(1); }
    void SpeedButton29Click() { switchPage(2); }
    void SpeedButton30Click() { switchPage(3); }
    void SpeedButton31Click() { switchPage(4); }
    // "统一格式" and the capacity check of the page shown ("档案检测").
    void SpeedButton11Click();
    bool AJianCe();
    // The automatic adjustment of the paper.
    void SW_ZiDongDiaoZheng() { adjustPaper(); }
    // "打印": handed over to printing.
    void SpeedButton12Click();

    // The page shown, 1..4 (the marker `Label36`).
    int currentPage() const;

  public slots:
    // The toolbar's "新建档案" and the editor's "退出".
    void ToolButton2Click() { startNew(); }
    void SpeedButton9Click() { askToLeave(); }

  protected:
    QString &categoryId() override;
    bool enterCheck() override { return AJianCe(); }

  private:
    enum class Write { Updated, Inserted, Taken, Declined, Failed };

    // SW_TianJiaData with the number and the time of the write: the columns
    // a write sets, the page shown into the column of the marker.
    velmo::Fields SW_TianJiaData() const;
    // Writes the record: the linked row when it exists, else a new row (after
    // `question`, when one is given). Shows the messages for a taken number
    // and a failure; a failure leaves the link and every field as they were.
    // A record read before a restore is refused by the database; the user
    // may store it as a new record instead.
    Write writeRecord(const QString &question);
    // The write itself; throws what the database refused.
    Write storeRecord(const QString &question);
    // Text of page n of the linked row; empty for a record never stored;
    // nothing when it cannot be read (the page then stays as it is).
    std::optional<QString> storedPage(int page);
    void setPage(int page);
    void showPage(int page, const QString &text);
    void switchPage(int page);
    void leave();
};
