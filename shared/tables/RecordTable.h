#pragma once
// Table 005: the counselling records. The list is ordered by the record
// number I_BianBho as text (ties by ID), and ID orders records by age.
// This file: its columns and the look-ups of single records. The list's
// search conditions are in RecordFilter.h, its counting and pages in
// RecordPages.h, the writes with their audit entries in RecordWrites.h; all
// in this namespace and included here, so one include serves a caller.
#include "shared/tables/RecordFilter.h"
#include "shared/tables/RecordPages.h"
#include "shared/tables/RecordWrites.h"
#include "shared/tables/RowWriter.h"

namespace velmo::RecordTable
{

// The column names, one constant each; ID is the key.
namespace col
{
inline const QString ID = QStringLiteral("ID");
inline const QString I_BianBho = QStringLiteral("I_BianBho");
inline const QString C_MingCheng = QStringLiteral("C_MingCheng");
inline const QString I_LeibieID = QStringLiteral("I_LeibieID");
inline const QString C_LieBie = QStringLiteral("C_LieBie");
inline const QString C_ZiXunShi = QStringLiteral("C_ZiXunShi");
inline const QString C_XingMing = QStringLiteral("C_XingMing");
inline const QString C_XingBie = QStringLiteral("C_XingBie");
inline const QString I_NianLing = QStringLiteral("I_NianLing");
inline const QString C_XueLi = QStringLiteral("C_XueLi");
inline const QString C_ZhiYe = QStringLiteral("C_ZhiYe");
inline const QString C_DianHua = QStringLiteral("C_DianHua");
inline const QString C_JianYaoXuShu = QStringLiteral("C_JianYaoXuShu");
inline const QString C_ZiXunJiLu1 = QStringLiteral("C_ZiXunJiLu1");
inline const QString C_ZiXunJiLu2 = QStringLiteral("C_ZiXunJiLu2");
inline const QString C_ZiXunJiLu3 = QStringLiteral("C_ZiXunJiLu3");
inline const QString C_ZiXunJiLu4 = QStringLiteral("C_ZiXunJiLu4");
inline const QString C_FuLu1 = QStringLiteral("C_FuLu1");
inline const QString D_RiQi = QStringLiteral("D_RiQi");
inline const QString T_ShiJian = QStringLiteral("T_ShiJian");
inline const QString T_XiuGaiShiJian = QStringLiteral("T_XiuGaiShiJian");
// The account number of the record's owner; empty: nobody owns it yet.
inline const QString I_SuoYouZhe = QStringLiteral("I_SuoYouZhe");
} // namespace col

// The longest record number the boxes take: far beyond the ten characters of
// a proposed number, and well within what both engines' index on it holds.
constexpr int NumberMaxLength = 50;

const QStringList &columns(); // every writable column (not ID)
QString pageColumn(int page); // 1..4 -> "C_ZiXunJiLu1".."C_ZiXunJiLu4"
// Column -> how the audit log names it when it changes.
const QList<QPair<QString, QString>> &columnLabels();

Row byId(Connection &c, qint64 id, bool *found);
Row byNumber(Connection &c, const QString &number, bool *found); // the first with that number
// Only ID and I_SuoYouZhe of the first record with that number: what an
// access check needs of it, without its texts.
Row ownerByNumber(Connection &c, const QString &number, bool *found);
// One page column (1..4) of the first record with that number.
QString pageText(Connection &c, const QString &number, int page, bool *found);
qint64 countByDate(Connection &c, const QString &dateText);
bool numberExists(Connection &c, const QString &number);
bool isEmpty(Connection &c);
qint64 maxId(Connection &c); // 0 when empty
// The ID of the first record filed under the category id, 0 when none.
qint64 firstIdByCategory(Connection &c, const QString &categoryId);

} // namespace velmo::RecordTable
