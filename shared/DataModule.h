#pragma once
// The data module: owns the program's one database connection `Adata` for
// the life of the program. Windows reach it through TData or velmo::db().
#include "shared/Db.h"

#include <QObject>
#include <QStringList>
#include <memory>

class TTData : public QObject
{
    Q_OBJECT
  public:
    explicit TTData(QObject *parent = nullptr);
    ~TTData() override;

    // Builds the connection from the installation settings and opens it,
    // creating the schema on a new database. A failure, or a settings file
    // this user may not read, is shown in the error box and the program goes
    // on without a connection; later queries then report their own error.
    void DataModuleCreate();
    // Same, with an explicit connection (tests).
    void open(const velmo::ConnectionSettings &dbSettings);

    bool isOpen() const { return bool(m_conn); }
    velmo::Connection *Adata() const { return m_conn.get(); }
    const velmo::ConnectionSettings &dbSettings() const { return m_dbSettings; }
    QString openError() const { return m_openError; }
    // Record numbers that several stored records share, as found when the
    // database was opened; empty once the database keeps numbers unique.
    const QStringList &duplicateNumbers() const { return m_duplicateNumbers; }
    // A fresh connection to the same database, for a worker thread.
    std::unique_ptr<velmo::Connection> openAnother() const;
    void close();

  private:
    velmo::ConnectionSettings m_dbSettings;
    std::unique_ptr<velmo::Connection> m_conn;
    QString m_openError;
    QStringList m_duplicateNumbers;
};

extern TTData *TData;

namespace velmo
{
// The open connection of the data module; throws DbError when there is none.
Connection &db();
} // namespace velmo
