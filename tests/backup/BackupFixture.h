#pragma once
// What the backup tests share: a database with some of everything in it,
// and a full picture of its rows to compare a restored one with.
#include "common/TestSupport.h"
#include "shared/Schema.h"
#include "shared/tables/CompanyTable.h"
#include "shared/tables/DirTable.h"
#include "shared/tables/OperatorTable.h"
#include "shared/tables/RecordTable.h"

#include <QStringList>

namespace velmo::test
{

// Every row of the four tables the practice keeps, each as one line of text.
inline QStringList everyRow(Connection &c)
{
    QStringList out;
    const QList<QPair<QString, QString>> tables{{tbl::Company, CompanyTable::col::RowKey},
                                                {tbl::Operator, OperatorTable::col::RowKey},
                                                {tbl::Record, RecordTable::col::ID},
                                                {tbl::Dir, DirTable::col::ID}};
    for (const auto &[table, key] : tables) {
        const Rows rows = c.query(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, key));
        for (const Row &r : rows) {
            QStringList cells{table};
            for (int i = 0; i < r.size(); ++i) {
                const QVariant v = r.at(i);
                cells << (v.isNull()                            ? QStringLiteral("<null>")
                          : v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                                                                : v.toString());
            }
            out << cells.join(QLatin1Char('|'));
        }
    }
    return out;
}

// A record as the editor saves it, under the number `number`.
inline Fields recordFields(const QString &number, int n, const QString &category = QStringLiteral("1"))
{
    Fields f;
    f.insert(RecordTable::col::I_BianBho, number);
    f.insert(RecordTable::col::C_MingCheng, QStringLiteral("咨询记录：%1").arg(n, 6, 10, QLatin1Char('0')));
    f.insert(RecordTable::col::I_LeibieID, category);
    f.insert(RecordTable::col::C_LieBie, QStringLiteral("学业压力"));
    f.insert(RecordTable::col::C_XingMing, QStringLiteral("O'Brien 王%1").arg(n));
    f.insert(RecordTable::col::C_ZiXunJiLu1, QStringLiteral("第一页\n第二行 ‘引号’ %1").arg(n));
    f.insert(RecordTable::col::D_RiQi, QStringLiteral("2024-06-11"));
    return f;
}

inline void addRecord(Connection &c, int n, const QString &category = QStringLiteral("1"))
{
    RecordTable::insert(c, recordFields(QStringLiteral("20240611%1").arg(n, 2, 10, QLatin1Char('0')), n, category));
}

// Records, categories, two operators (one with a photo) and the company row.
inline void fillPractice(Connection &c, int records)
{
    Transaction tx(c);
    DirTable::insert(c, 1, 0, QStringLiteral("学业压力"));
    DirTable::insert(c, 2, 1, QStringLiteral("考试焦虑"));
    for (int i = 1; i <= records; ++i)
        addRecord(c, i);
    Fields op;
    op.insert(OperatorTable::col::I_YuanGongID, QStringLiteral("CZ001"));
    op.insert(OperatorTable::col::C_XingMing, QStringLiteral("管理员"));
    op.insert(OperatorTable::col::C_MiMa, QStringLiteral("hash"));
    op.insert(OperatorTable::col::V_XiangPian, QByteArray("\xff\xd8\x00\x01 photo", 10));
    OperatorTable::insert(c, op);
    op.insert(OperatorTable::col::I_YuanGongID, QStringLiteral("CZ002"));
    op.insert(OperatorTable::col::C_XingMing, QStringLiteral("李思远"));
    op.remove(OperatorTable::col::V_XiangPian);
    OperatorTable::insert(c, op);
    Fields co;
    co.insert(CompanyTable::col::I_GongSiID, QStringLiteral("001"));
    co.insert(CompanyTable::col::C_MingCheng, QStringLiteral("心晴心理咨询中心"));
    co.insert(CompanyTable::col::C_JianJie, QStringLiteral("多行\n简介"));
    CompanyTable::insert(c, co);
    tx.commit();
}

} // namespace velmo::test
