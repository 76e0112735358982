#pragma once
// The service's storage: records in SQLite (embedded, in the data folder)
// or in PostgreSQL (shared by several servers) through Qt SQL, one
// transaction per change; contents as files in the data folder, which every
// server of one cloud shares. Private to the clouddisk library.
//
// Connections come from a bounded pool: a thread takes one at its first use
// and gives it back when it ends, so a server that runs each connection on a
// thread of its own, or a fixed set of threads, keeps at most the pool's
// limit open and a new thread reuses what an ended one held.
#include "clouddisk_global.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QThread>
#include <QVariant>
#include <functional>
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
// ---- passwords (clouddisk_passwords.cpp)
// A password's Argon2id hash in its standard text form ("$argon2id$v=19$
// m=...,t=...,p=1$salt$hash"); empty when the hashing library fails.
QString hashPassword(const QString& password);
enum class PasswordMatch { No, Yes, YesButRehash };
// Whether the password matches a stored hash: Argon2id, or the salted
// PBKDF2 of earlier versions ("pbkdf2-sha256$iter$salt$hash"), which, like
// an Argon2id hash of weaker settings, asks to be hashed again.
PasswordMatch passwordMatches(const QString& password, const QString& stored);
// The work of checking a password against a user that does not exist: one
// Argon2id check, as for a user whose password is wrong.
void checkAgainstNoOne(const QString& password);
// How many key derivations ran in this process, by kind; for the tests.
struct PasswordWork
{
    int argon2id = 0;
    int pbkdf2 = 0;
};
CLOUDDISK_EXPORT PasswordWork passwordWork();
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

// The connections of one database, shared by the threads that use it
// (clouddisk_pool.cpp).
class Pool;
std::shared_ptr<Pool> makePool(const QString& tag, std::function<QSqlDatabase(const QString& name)> opener,
                               int limit);
// The calling thread's connection of the pool, taken from it at first use.
QSqlDatabase heldConnection(const std::shared_ptr<Pool>& pool);
// Gives the calling thread's connection back before the thread ends.
void releaseHeld(const std::shared_ptr<Pool>& pool);
void setPoolLimit(Pool& pool, int limit);
int poolLimit(const Pool& pool);
int poolOpen(const Pool& pool);

// ---- files on disk (clouddisk_files.cpp)
// Creates the folder (and missing parents) owner-only, whatever the umask.
bool makePrivateFolder(const QString& path);
// Creates an empty owner-only file unless it exists.
bool createPrivateFile(const QString& path);
bool restrictToOwner(QFile& file);
// The paths among `paths` that other accounts may reach, with their modes,
// as one line; empty when none. `withdraw` takes that access away first.
QString openToOthers(const QStringList& paths, bool withdraw);
// Flush to the disk: an open file, a folder's entries.
bool syncHandle(int fd, const QString& path);
bool syncFolder(const QString& path);
// Told of every path flushed; for the tests.
using SyncObserver = void (*)(const QString& path);
CLOUDDISK_EXPORT void setSyncObserver(SyncObserver observer);

class Db
{
public:
    explicit Db(const QString& dataDir, const Location& location = Location());
    ~Db();
    // Opens, creating what is missing owner-only. A folder that other
    // accounts can reach is refused, or with withdrawOthers made
    // owner-only first.
    bool open(QString* error, bool withdrawOthers = false);

    Dialect dialect() const { return m_location.postgres ? Dialect::PostgreSQL : Dialect::SQLite; }

    // This thread's connection: the one it holds, or one from the pool (an
    // idle one, a new one below the limit, or the first one given back
    // within the wait). A connection that is not open when the database
    // cannot be reached or the pool stays exhausted: callers answer "busy".
    QSqlDatabase connection();
    // At most this many connections at once (at least 1). A server sizes
    // it to its threads, plus one for the thread that opened the store.
    void setConnectionLimit(int limit);
    int connectionLimit() const;
    // Gives this thread's connection back before the thread ends.
    void releaseConnection();
    // Connections open now, held or idle.
    int openConnections() const;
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
    void reclaimOrphans();
    bool aloneOnData();

    QSqlDatabase openConnection(const QString& name) const;

    QString m_dir;
    Location m_location;
    QString m_tag; // unique per Db, names its connections and its lock
    std::shared_ptr<Pool> m_pool;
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
