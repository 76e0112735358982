#pragma once
// The service's storage: records in SQLite (embedded, in the data folder)
// or in PostgreSQL (shared by several servers) through Qt SQL, one
// connection per thread, one transaction per change; contents as files in
// the data folder, which every server of one cloud shares. Private to the
// clouddisk library.
#include <QDir>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QThread>
#include <QVariant>
#include <memory>

namespace clouddisk {
namespace store {

// A node of a cloud tree as stored.
struct Node
{
    qint64 id = -1;
    qint64 parent = -1;     // -1 for a top folder
    qint64 owner = -1;      // the user of a personal tree, else -1
    qint64 enterprise = -1; // the enterprise of an enterprise tree, else -1
    QString name;
    bool folder = false;
    qint64 size = 0;
    QString mtime;
    QString blob; // contents file name (files only)
};

// Random lower-case hex of `bytes` random bytes from the system source.
QString randomHex(int bytes);
QString now();
// Salted, iterated hash of a password ("pbkdf2-sha256$iter$salt$hash").
QString hashPassword(const QString& password);
bool passwordMatches(const QString& password, const QString& stored);
// Strict base-10 positive id, else -1.
qint64 parseId(const QString& text);
// Copies from the current offset of `from` to its end into `to` inside the
// kernel where the platform can (no trip through this process's memory).
// The bytes copied; -1 when that is not possible here and nothing was
// copied (the caller then copies through a buffer); -2 on a failure.
qint64 copyFileData(int from, int to);

// Where the records live. Empty: SQLite in the data folder. Otherwise a
// PostgreSQL URL: postgresql://USER[:PASSWORD]@HOST[:PORT]/DBNAME, where
// HOST may be the folder of a Unix socket written percent-encoded
// (%2Frun%2Fpostgresql), or given as ?host=/run/postgresql.
struct Location
{
    bool postgres = false;
    QString host;
    int port = -1;
    QString user;
    QString password;
    QString database;
    QString options; // libpq connection options ("sslmode=require")
};
// False with *error when the URL is not of that form.
bool parseLocation(const QString& url, Location* out, QString* error);

enum class Dialect { SQLite, PostgreSQL };

class Db
{
public:
    explicit Db(const QString& dataDir, const Location& location = Location());
    ~Db();
    bool open(QString* error);

    Dialect dialect() const { return m_location.postgres ? Dialect::PostgreSQL : Dialect::SQLite; }

    // This thread's connection.
    QSqlDatabase connection();
    // Held by every writer in this process, around BEGIN IMMEDIATE ... COMMIT.
    QMutex& writeMutex() { return m_writeMutex; }

    QString dataDir() const { return m_dir; }
    QString contentsDir() const { return m_dir + QStringLiteral("/contents"); }
    QString tmpDir() const { return m_dir + QStringLiteral("/tmp"); }
    QString blobPath(const QString& blob) const;
    // A fresh blob name and the temporary file it is written to first.
    QString newBlobName() const;
    QString tmpPathFor(const QString& blob) const;

private:
    bool migrate(QString* error);
    void cleanLeftovers();
    bool aloneOnData();

    QString m_dir;
    Location m_location;
    QString m_tag; // unique per Db, names its connections
    QMutex m_connMutex;
    struct Conn
    {
        QPointer<QThread> thread;
        QString name;
    };
    QHash<QThread*, Conn> m_conns;
    QStringList m_allNames;
    int m_counter = 0;
    QMutex m_writeMutex;
    std::unique_ptr<QLockFile> m_runLock;
};

// One write transaction, rolled back unless commit() succeeded. SQLite:
// BEGIN IMMEDIATE under the process's write mutex, so writers take turns.
// PostgreSQL: SERIALIZABLE, so two servers' transactions behave as if one
// ran after the other; when they could not, one of them fails with a
// serialization failure and is run again whole (see retrying()).
class Transaction
{
public:
    enum Kind {
        Write,
        // Changing the tables: one server at a time, each seeing what the
        // one before it did.
        Schema
    };
    explicit Transaction(Db& db, Kind kind = Write);
    ~Transaction();
    bool ok() const { return m_ok; }
    bool commit();
    QSqlDatabase& db() { return m_db; }

private:
    QMutexLocker m_lock;
    QSqlDatabase m_db;
    bool m_ok = false;
    bool m_done = false;
};

// Runs a prepared statement with positional values; false on error. The
// text is written for SQLite; for PostgreSQL the few differences are made
// here ("user" is a reserved word there, INSERT OR IGNORE is spelled ON
// CONFLICT DO NOTHING). Values are always bound, never pasted into the text.
bool exec(QSqlQuery& q, const QString& sql, const QVariantList& values = {});
// Runs an INSERT into a table with an "id" column; the new row's id, or -1.
qint64 insert(QSqlQuery& q, const QString& sql, const QVariantList& values);

// Serialization failures seen on this thread since the innermost retrying()
// began. Set by exec() and Transaction::commit().
bool& conflictSeen();
void pauseBeforeRetry(int attempt);
constexpr int kMaxAttempts = 12;

// Runs body() again, whole, while it ended in a serialization failure (two
// servers changed the same records at once), a few times at most. body
// opens its own Transaction and must not have done anything outside the
// database before it commits.
template <typename F>
auto retrying(F&& body) -> decltype(body())
{
    for (int attempt = 1;; ++attempt) {
        conflictSeen() = false;
        auto result = body();
        if (!conflictSeen() || attempt >= kMaxAttempts)
            return result;
        pauseBeforeRetry(attempt);
    }
}

} // namespace store
} // namespace clouddisk
