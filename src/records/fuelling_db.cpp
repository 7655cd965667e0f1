/*
 * Stores fuellings in SQLite or PostgreSQL through Qt SQL, each FuellingDb on its own named
 * connection. parseStoreTarget() turns a target text into a StoreTarget; open() creates the
 * connection and then calls reopen(), which connects, sets time limits and creates or migrates the
 * schema, and probeWrite(), which proves an insert is allowed. put() decodes a raw record and
 * inserts it unless the same bytes are already stored under its key; putFileLine() stores a line
 * recovered from a record file, matched on its fields. select(), count() and lastRecord() read
 * back. A failed write rolls back and closes the connection, so the next call reconnects through
 * reopen().
 */
#include "records/fuelling_db.h"

#include "platform/text_codec.h"

#include <QAtomicInt>
#include <QCryptographicHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>

namespace qln {

namespace {

// Both URI schemes name PostgreSQL.
const QString kPostgresSchemes[] = {QStringLiteral("postgresql"), QStringLiteral("postgres")};

bool isPostgresUrl(const QString& text)
{
    // The "://" suffix keeps the keyword form "postgresql:dbname=..." out of this test; callers
    // check that form separately.
    for (const QString& s : kPostgresSchemes) {
        if (text.startsWith(s + QStringLiteral("://"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Names written to the layout column; layoutOf() maps them back, and any other name, "file" or
// "probe" included, reads as Basic.
QString layoutName(FuellingLayout layout)
{
    switch (layout) {
    case FuellingLayout::A1: return QStringLiteral("A1");
    case FuellingLayout::A2: return QStringLiteral("A2");
    case FuellingLayout::Basic: break;
    }
    return QStringLiteral("basic");
}

FuellingLayout layoutOf(const QString& name)
{
    if (name == QLatin1String("A1"))
        return FuellingLayout::A1;
    if (name == QLatin1String("A2"))
        return FuellingLayout::A2;
    return FuellingLayout::Basic;
}

// A decimal text of the C locale ("0012.34", "00012345.67" once the comma of
// a totaliser is a point) as a value for a NUMERIC column; null when the
// device sent no number.
QVariant numeric(QString text)
{
    // For example "00012345,67" becomes "00012345.67"; the text itself is stored, not the parsed
    // double, so every digit is kept, and anything that fails to parse becomes a null string.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    QLocale::c().toDouble(text, &ok);
    return ok ? QVariant(text) : QVariant(QMetaType(QMetaType::QString));
}

// "dd/mm/yy" as a date of this century.
QDate recordDate(const QString& text)
{
    // For example "05/03/24" gives 2024-03-05; the separators are not checked, and an impossible
    // day or month gives an invalid QDate.
    if (text.size() != 8)
        return {};
    bool okD = false, okM = false, okY = false;
    const int d = text.left(2).toInt(&okD), m = text.mid(3, 2).toInt(&okM), y = text.mid(6, 2).toInt(&okY);
    if (!okD || !okM || !okY)
        return {};
    return QDate(2000 + y, m, d);
}

// The characters the record carries but the console does not interpret.
QByteArray reservedAfterNozzle(const QByteArray& raw, FuellingLayout layout)
{
    // Four bytes, from offset 8 in the basic layout and 9 in the others; a short record gives
    // fewer or none.
    return raw.mid(layout == FuellingLayout::Basic ? 8 : 9, 4);
}

QByteArray reservedAfterTime(const QByteArray& raw, FuellingLayout layout)
{
    // The basic layout has none, so an empty array is returned.
    return layout == FuellingLayout::Basic ? QByteArray() : raw.mid(52, 2);
}

// The table of this version (under `table`, for a migration).
QString schemaSql(bool postgres, const QString& table = QStringLiteral("fuellings"))
{
    // %1 is the id column type, %2 the read_at type and %3 the table name; the UNIQUE key includes
    // content_hash, so two records with the same number, date and time but different bytes are
    // both kept.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %3 ("
                          "id %1,"
                          "serial TEXT NOT NULL,"
                          "record INTEGER NOT NULL,"
                          "record_text TEXT NOT NULL,"
                          "nozzle TEXT NOT NULL,"
                          "reserved TEXT NOT NULL,"
                          "amount NUMERIC,"
                          "volume NUMERIC,"
                          "price NUMERIC,"
                          "decimals TEXT NOT NULL,"
                          "duration TEXT NOT NULL,"
                          "record_date TEXT NOT NULL,"
                          "record_time TEXT NOT NULL,"
                          "reserved2 TEXT NOT NULL,"
                          "initial_totaliser NUMERIC,"
                          "final_totaliser NUMERIC,"
                          "attendant TEXT NOT NULL,"
                          "customer TEXT NOT NULL,"
                          "odometer TEXT NOT NULL,"
                          "info1 TEXT NOT NULL,"
                          "info2 TEXT NOT NULL,"
                          "info3 TEXT NOT NULL,"
                          "level TEXT NOT NULL,"
                          "integrity INTEGER NOT NULL,"
                          "layout TEXT NOT NULL,"
                          "raw TEXT NOT NULL,"
                          "read_at %2 NOT NULL,"
                          "link TEXT NOT NULL,"
                          "content_hash TEXT NOT NULL DEFAULT '',"
                          "unreadable INTEGER NOT NULL DEFAULT 0,"
                          "UNIQUE (serial, record, record_date, record_time, content_hash))")
        .arg(postgres ? QStringLiteral("BIGSERIAL PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"),
             postgres ? QStringLiteral("TIMESTAMPTZ") : QStringLiteral("TEXT"), table);
}

// The columns every version has, in the order of the first one.
const QString kVersion1Columns = QStringLiteral(
    "id, serial, record, record_text, nozzle, reserved, amount, volume, price, decimals, duration, record_date, "
    "record_time, reserved2, initial_totaliser, final_totaliser, attendant, customer, odometer, info1, info2, info3, "
    "level, integrity, layout, raw, read_at, link");

// What tells two fuellings with the same key apart: the hash of the bytes.
QString contentHash(const QByteArray& raw)
{
    // The first 32 hex digits of the SHA-256 of the bytes.
    return QString::fromLatin1(QCryptographicHash::hash(raw, QCryptographicHash::Sha256).toHex().left(32));
}

// 29 placeholders in column order; ON CONFLICT DO NOTHING turns a duplicate into zero affected
// rows instead of an error, which put() reads as already stored.
const QString kInsertSql = QStringLiteral(
    "INSERT INTO fuellings (serial, record, record_text, nozzle, reserved, amount, volume, price, decimals, "
    "duration, record_date, record_time, reserved2, initial_totaliser, final_totaliser, attendant, customer, "
    "odometer, info1, info2, info3, level, integrity, layout, raw, read_at, link, content_hash, unreadable) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT (serial, record, record_date, record_time, content_hash) DO NOTHING");

// The rows stored under a record's key, whatever their bytes.
const QString kSameKeySql =
    QStringLiteral("SELECT raw FROM fuellings WHERE serial = ? AND record = ? AND record_date = ? AND record_time = ?");

// Gives every FuellingDb its own connection name, so several instances never share a QSqlDatabase.
QAtomicInt connectionCounter;

// A text column never holds NULL: a field the layout lacks is empty.
QVariant text(const QString& s)
{
    // Every text column is NOT NULL, so a null string is stored as empty.
    return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s);
}

QString errorText(const QSqlError& e)
{
    // The server's own text is preferred; the driver's text is used only when the server gave
    // none.
    QString detail = e.databaseText().trimmed();
    if (detail.isEmpty())
        detail = e.driverText().trimmed();
    return detail;
}

} // namespace

bool isStoreTarget(const QString& text)
{
    // Accepts a "sqlite:" prefix, a ".sqlite" suffix, a PostgreSQL URI or the "postgresql:"
    // keyword form.
    return text.startsWith(QStringLiteral("sqlite:"), Qt::CaseInsensitive)
           || text.endsWith(QStringLiteral(".sqlite"), Qt::CaseInsensitive) || isPostgresUrl(text)
           || text.startsWith(QStringLiteral("postgresql:"), Qt::CaseInsensitive);
}

QString maskPassword(const QString& text)
{
    QString t = text;
    // user:password@ of a URI
    static const QRegularExpression userInfo(QStringLiteral("^([a-zA-Z]+://[^:/@?]*):[^@/?]*@"));
    t.replace(userInfo, QStringLiteral("\\1:***@"));
    // password=... of a URI query or of a connection string
    static const QRegularExpression param(QStringLiteral("(password\\s*=\\s*)('(?:[^'\\\\]|\\\\.)*'|[^&\\s]*)"),
                                          QRegularExpression::CaseInsensitiveOption);
    // Masks a quoted value with its escapes, or an unquoted one up to "&" or whitespace, in either
    // a URI query or a keyword string.
    t.replace(param, QStringLiteral("\\1***"));
    return t;
}

namespace {

// A value of a libpq connection string, quoted.
QString quoted(const QString& v)
{
    QString q = v;
    // Backslashes are doubled first, so the backslashes added before quotes are not doubled again.
    q.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    q.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// "key=value key='a value'" as pairs; false when it is not one.
bool parseKeywords(const QString& text, QList<QPair<QString, QString>>* out)
{
    // For example "dbname=x host='a b'" gives (dbname, x) and (host, a b); a key without "=" or an
    // unclosed quote makes the whole text invalid.
    int i = 0;
    const int n = static_cast<int>(text.size());
    while (i < n) {
        while (i < n && text[i].isSpace())
            ++i;
        if (i >= n)
            break;
        int k = i;
        while (k < n && text[k] != QLatin1Char('=') && !text[k].isSpace())
            ++k;
        const QString key = text.mid(i, k - i);
        while (k < n && text[k].isSpace())
            ++k;
        if (key.isEmpty() || k >= n || text[k] != QLatin1Char('='))
            return false;
        ++k;
        while (k < n && text[k].isSpace())
            ++k;
        QString value;
        if (k < n && text[k] == QLatin1Char('\'')) {
            ++k;
            bool closed = false;
            while (k < n) {
                if (text[k] == QLatin1Char('\\') && k + 1 < n) {
                    value += text[k + 1];
                    k += 2;
                } else if (text[k] == QLatin1Char('\'')) {
                    ++k;
                    closed = true;
                    break;
                } else {
                    value += text[k++];
                }
            }
            if (!closed)
                return false;
        } else {
            while (k < n && !text[k].isSpace()) {
                if (text[k] == QLatin1Char('\\') && k + 1 < n)
                    ++k;
                value += text[k++];
            }
        }
        out->append({key, value});
        i = k;
    }
    // A text with no pair at all is refused too.
    return !out->isEmpty();
}

void setParam(QList<QPair<QString, QString>>* params, const QString& key, const QString& value)
{
    // An existing key keeps its place and takes the new value; a new key is appended.
    for (auto& p : *params) {
        if (p.first == key) {
            p.second = value;
            return;
        }
    }
    params->append({key, value});
}

} // namespace

QString StoreTarget::connectionString() const
{
    // Bounded waits first: a server that vanished is noticed by the TCP
    // keep-alives, a connection that does not come up ends by its time-out.
    QStringList parts = {QStringLiteral("connect_timeout=5"),          QStringLiteral("keepalives=1"),
                         QStringLiteral("keepalives_idle=5"),          QStringLiteral("keepalives_interval=2"),
                         QStringLiteral("keepalives_count=3"),         QStringLiteral("tcp_user_timeout=15000"),
                         QStringLiteral("application_name=qlnconsole")};
    // The user's parameters follow the fixed options, so a repeated option such as connect_timeout
    // appears after the default; every value is quoted.
    for (const auto& p : params)
        parts << p.first + QLatin1Char('=') + quoted(p.second);
    return parts.join(QLatin1Char(' '));
}

std::optional<StoreTarget> parseStoreTarget(const QString& text, QString* why)
{
    // Stores the reason when asked for one and yields no target.
    auto refuse = [why](const QString& reason) -> std::optional<StoreTarget> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    StoreTarget t;
    if (isPostgresUrl(text) || text.startsWith(QStringLiteral("postgresql:"), Qt::CaseInsensitive)) {
        const QString noPassword =
            QStringLiteral("a senha não vai no endereço do banco (%1): use PGPASSWORD, ~/.pgpass ou passfile=ARQUIVO");
        t.kind = StoreTarget::Postgres;
        // Only the masked form is kept for messages.
        t.text = maskPassword(text);
        if (isPostgresUrl(text)) {
            const QUrl url(text, QUrl::StrictMode);
            if (!url.isValid())
                return refuse(QStringLiteral("endereço do banco inválido (use postgresql://USUÁRIO@MÁQUINA/BANCO)"));
            if (!url.password().isEmpty())
                return refuse(noPassword.arg(t.text));
            // The database is the URI path without its leading "/", percent-decoded.
            t.database = QUrl::fromPercentEncoding(url.path().mid(1).toUtf8());
            if (!url.userName().isEmpty())
                setParam(&t.params, QStringLiteral("user"), url.userName());
            if (!url.host().isEmpty())
                setParam(&t.params, QStringLiteral("host"), url.host());
            if (url.port() > 0)
                setParam(&t.params, QStringLiteral("port"), QString::number(url.port()));
            if (!t.database.isEmpty())
                setParam(&t.params, QStringLiteral("dbname"), t.database);
            // Every parameter of the query passes through (the later one wins,
            // as in the client library).
            for (const auto& item : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
                setParam(&t.params, item.first, item.second);
        } else {
            // Everything after the first ":" is parsed as keyword pairs.
            const QString body = text.mid(text.indexOf(QLatin1Char(':')) + 1);
            if (!parseKeywords(body, &t.params))
                return refuse(QStringLiteral("parâmetros do banco inválidos (use postgresql:dbname=BANCO host=MÁQUINA "
                                             "...)"));
        }
        // A password keyword is refused in both forms, and so is any value containing ';'.
        for (const auto& p : t.params) {
            if (p.first.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
                return refuse(noPassword.arg(t.text));
            if (p.second.contains(QLatin1Char(';')))
                return refuse(QStringLiteral("o parâmetro %1 do banco não pode conter ';'").arg(p.first));
            if (p.first == QLatin1String("user"))
                t.user = p.second;
            else if (p.first == QLatin1String("host"))
                t.host = p.second;
            else if (p.first == QLatin1String("dbname"))
                t.database = p.second;
            else if (p.first == QLatin1String("port"))
                t.port = p.second.toInt();
        }
        // A "service" parameter can supply the database, so it counts as a name; a database
        // containing "/" is refused.
        bool named = !t.database.isEmpty();
        for (const auto& p : t.params)
            named = named || p.first == QLatin1String("service");
        if (!named || t.database.contains(QLatin1Char('/')))
            return refuse(QStringLiteral("falta o nome do banco (postgresql://USUÁRIO@MÁQUINA/BANCO)"));
        return t;
    }
    t.kind = StoreTarget::Sqlite;
    // The "sqlite:" prefix is stripped; a bare path ending in ".sqlite" is used as given.
    t.path = text.startsWith(QStringLiteral("sqlite:"), Qt::CaseInsensitive) ? text.mid(7) : text;
    if (t.path.isEmpty())
        return refuse(QStringLiteral("falta o arquivo do banco (sqlite:ARQUIVO)"));
    t.text = text;
    return t;
}

// The connection name is unique per instance thanks to the shared counter.
FuellingDb::FuellingDb() : connection_(QStringLiteral("qln-fuellings-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{ }

FuellingDb::~FuellingDb()
{
    close();
    if (QSqlDatabase::contains(connection_))
        QSqlDatabase::removeDatabase(connection_);
}

bool FuellingDb::isOpen() const
{
    // database(name, false) looks the connection up without opening it.
    return QSqlDatabase::contains(connection_) && QSqlDatabase::database(connection_, false).isOpen();
}

void FuellingDb::close()
{
    if (QSqlDatabase::contains(connection_))
        QSqlDatabase::database(connection_, false).close();
}

QString FuellingDb::fail(const QString& what, const QSqlError& error) const
{
    // Falls back to the connection's last error when the given one is not valid; the detail is
    // masked because it can echo the target.
    const QString detail = errorText(error.isValid() ? error : QSqlDatabase::database(connection_, false).lastError());
    return QStringLiteral("banco de abastecimentos %1: %2: %3").arg(target_.text, what, maskPassword(detail));
}

bool FuellingDb::open(const StoreTarget& target, QString* why)
{
    // Drops any earlier connection so a different driver and target can be set.
    close();
    if (QSqlDatabase::contains(connection_))
        QSqlDatabase::removeDatabase(connection_);
    target_ = target;
    const QString driver = target.kind == StoreTarget::Postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        if (why)
            *why = QStringLiteral("o driver %1 do Qt não está instalado").arg(driver);
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, connection_);
    if (target.kind == StoreTarget::Postgres) {
        // Every parameter as given, in the client library's own syntax; the
        // password comes from PGPASSWORD, ~/.pgpass or passfile.
        db.setConnectOptions(target.connectionString());
    } else {
        db.setDatabaseName(target.path);
        // SQLite waits up to kLockTimeoutMs for a lock held by another connection before failing.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kLockTimeoutMs));
    }
    // Marks the store as wanted, so a later reopen() may reconnect after a failure closed the
    // connection.
    wanted_ = true;
    // The write probe runs only after a successful connect and schema check.
    return reopen(why) && probeWrite(why);
}

bool FuellingDb::probeWrite(QString* why)
{
    // A file made read-only, a user without the right to insert: refused
    // now, not at the first fuelling. The row never stays.
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    bool ok = db.transaction();
    if (ok) {
        q.prepare(kInsertSql);
        // A throwaway row: record -1, layout "probe", empty serial, marked unreadable; it is
        // always rolled back.
        const QVariantList values = {QStringLiteral(""),
                                     -1,
                                     QStringLiteral(""),
                                     QStringLiteral(""),
                                     QStringLiteral(""),
                                     QVariant(QMetaType(QMetaType::QString)),
                                     QVariant(QMetaType(QMetaType::QString)),
                                     QVariant(QMetaType(QMetaType::QString)),
                                     QStringLiteral(""),
                                     QStringLiteral(""),
                                     QStringLiteral(""),
                                     QStringLiteral(""),
                                     QStringLiteral(""),
                                     QVariant(QMetaType(QMetaType::QString)),
                                     QVariant(QMetaType(QMetaType::QString)),
                                     QStringLiteral(""),
                                     QStringLiteral(""),
                                     QStringLiteral(""),
                                     QStringLiteral(""),
                                     QStringLiteral(""),
                                     QStringLiteral(""),
                                     QStringLiteral(""),
                                     0,
                                     QStringLiteral("probe"),
                                     QStringLiteral(""),
                                     QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs),
                                     QStringLiteral(""),
                                     QStringLiteral("probe"),
                                     1};
        for (const QVariant& v : values)
            q.addBindValue(v);
        ok = q.exec();
    }
    // The error is taken before finish() and rollback(), which could replace it.
    const QSqlError error = q.lastError().isValid() ? q.lastError() : db.lastError();
    q.finish();
    db.rollback();
    if (ok)
        return true;
    if (why)
        *why = fail(QStringLiteral("sem permissão para gravar"), error);
    // Open stays refused: the connection is closed when writing is not allowed.
    db.close();
    return false;
}

bool FuellingDb::reopen(QString* why)
{
    // Before the first open() there is nothing to reconnect.
    if (!wanted_ || !QSqlDatabase::contains(connection_)) {
        if (why)
            *why = QStringLiteral("banco de abastecimentos não aberto");
        return false;
    }
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    // Connects only when closed; an open connection is reused.
    if (!db.isOpen() && !db.open()) {
        if (why)
            *why = fail(QStringLiteral("não foi possível conectar"));
        return false;
    }
    // Limits and schema are set on every reconnect, because SET lasts only for the session; on
    // failure the connection is left closed.
    if (!setTimeLimits(why) || !createSchema(why)) {
        db.close();
        return false;
    }
    return true;
}

bool FuellingDb::setTimeLimits(QString* why)
{
    if (target_.kind != StoreTarget::Postgres)
        return true; // SQLite: the busy time-out of the connection options
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // The idle-in-transaction limit is twice the statement limit.
    for (const QString& sql :
         {QStringLiteral("SET statement_timeout = %1").arg(kStatementTimeoutMs),
          QStringLiteral("SET lock_timeout = %1").arg(kLockTimeoutMs),
          QStringLiteral("SET idle_in_transaction_session_timeout = %1").arg(kStatementTimeoutMs * 2)}) {
        if (!q.exec(sql)) {
            if (why)
                *why = fail(QStringLiteral("não foi possível limitar o tempo das operações"), q.lastError());
            return false;
        }
    }
    return true;
}

bool FuellingDb::createSchema(QString* why)
{
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    const bool postgres = target_.kind == StoreTarget::Postgres;
    QSqlQuery q(db);
    if (!postgres) {
        // Each commit reaches the disk before it returns; readers (an
        // export, the Files window) never block the writer.
        for (const QString& pragma :
             {QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("PRAGMA synchronous=FULL")}) {
            if (!q.exec(pragma)) {
                if (why)
                    *why = fail(QStringLiteral("não foi possível preparar o arquivo"), q.lastError());
                return false;
            }
        }
    }
    // A database of this version is used as it is (one that is only read,
    // a replica, too).
    if (db.tables().contains(QStringLiteral("schema_version"))
        && q.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")) && q.next()
        && q.value(0).toInt() == kSchemaVersion) {
        // This fast path needs the highest recorded version to equal kSchemaVersion; any other
        // state goes through the transaction below.
        q.finish();
        return true;
    }
    q.finish();
    // Records the error, then rolls back the transaction.
    auto failed = [&](const QString& what) {
        if (why)
            *why = fail(what, q.lastError());
        q.finish();
        db.rollback();
        return false;
    };
    if (!db.transaction())
        return failed(QStringLiteral("não foi possível iniciar uma transação"));
    // IF NOT EXISTS leaves a version 1 fuellings table in its old shape; the version read next
    // decides whether it is migrated.
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"))
        || !q.exec(schemaSql(postgres))
        || !q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS fuellings_by_date ON fuellings (record_date)")))
        return failed(QStringLiteral("não foi possível criar as tabelas"));
    if (!q.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")) || !q.next())
        return failed(QStringLiteral("não foi possível ler a versão"));
    const QVariant version = q.value(0);
    // Version 1 is migrated inside this same transaction, so the new table and its version row
    // commit together or not at all.
    if (!version.isNull() && version.toInt() == 1) {
        q.finish();
        if (!migrateFrom1(why)) {
            db.rollback();
            return false;
        }
        if (!db.commit())
            return failed(QStringLiteral("não foi possível atualizar as tabelas"));
        return true;
    }
    // No version row means a new database, which gets the current version.
    if (version.isNull()) {
        q.prepare(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"));
        q.addBindValue(kSchemaVersion);
        if (!q.exec())
            return failed(QStringLiteral("não foi possível gravar a versão"));
    } else if (version.toInt() > kSchemaVersion) {
        db.rollback();
        if (why)
            *why = QStringLiteral(
                       "banco de abastecimentos %1: versão %2 das tabelas é mais nova que a deste programa (%3)")
                       .arg(target_.text)
                       .arg(version.toInt())
                       .arg(kSchemaVersion);
        return false;
    }
    if (!db.commit())
        return failed(QStringLiteral("não foi possível criar as tabelas"));
    return true;
}

bool FuellingDb::migrateFrom1(QString* why)
{
    // Version 1 keyed a fuelling on serial, number, date and time alone. Its
    // rows move, every one, to a table keyed on the content too; their hash
    // stays empty (their key was unique), and a record read again is still
    // found by comparing its bytes.
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    const bool postgres = target_.kind == StoreTarget::Postgres;
    QSqlQuery q(db);
    // Copies only the version 1 columns, so content_hash takes its '' default and unreadable 0; in
    // PostgreSQL the id sequence is reset to continue after the highest copied id, a step that is
    // empty and skipped for SQLite.
    const QStringList steps = {
        schemaSql(postgres, QStringLiteral("fuellings_v2")),
        QStringLiteral("INSERT INTO fuellings_v2 (%1) SELECT %1 FROM fuellings").arg(kVersion1Columns),
        QStringLiteral("DROP TABLE fuellings"),
        QStringLiteral("ALTER TABLE fuellings_v2 RENAME TO fuellings"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS fuellings_by_date ON fuellings (record_date)"),
        postgres ? QStringLiteral("SELECT setval(pg_get_serial_sequence('fuellings', 'id'), "
                                  "COALESCE((SELECT MAX(id) FROM fuellings), 0) + 1, false)")
                 : QString(),
        QStringLiteral("INSERT INTO schema_version (version) VALUES (%1)").arg(kSchemaVersion),
    };
    for (const QString& sql : steps) {
        if (sql.isEmpty())
            continue;
        if (!q.exec(sql)) {
            if (why)
                *why = fail(QStringLiteral("não foi possível atualizar as tabelas da versão 1"), q.lastError());
            q.finish();
            return false;
        }
    }
    q.finish();
    return true;
}

FuellingDb::Put FuellingDb::put(const StoredFuelling& s, QString* why)
{
    if (!isOpen() && !reopen(why))
        return Put::Failed;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    // Decoded with the C locale, so numbers keep a point as decimal separator.
    const LiveFuelling f = decodeLiveFuelling(s.raw, s.layout, QLocale::c());
    const QDate date = recordDate(f.date);
    QSqlQuery q(db);
    // Every failure rolls back and closes the connection, so the next record reconnects through
    // reopen().
    auto failed = [&](const QString& what) {
        if (why)
            *why = fail(what, q.lastError());
        q.finish();
        db.rollback();
        q.clear();
        // The next record connects again (a server that came back, a file
        // that can be written again).
        db.close();
        return Put::Failed;
    };
    // SQLite: the write lock is taken at the start, so that the look-up and
    // the insert see the same file (two consoles on one file wait for each
    // other, within the busy time-out, instead of failing at the insert).
    const bool begun =
        target_.kind == StoreTarget::Sqlite ? q.exec(QStringLiteral("BEGIN IMMEDIATE")) : db.transaction();
    if (!begun)
        return failed(QStringLiteral("não foi possível iniciar uma transação"));
    // Never keyed on empty fields: a record whose number or date cannot be
    // read is told apart by its bytes alone, and marked.
    const bool unreadable = f.recordNumber < 0 || !date.isValid() || f.time.size() != 5;
    // A valid date is stored as ISO text; otherwise the text as sent is stored.
    const QVariant dateValue = date.isValid() ? QVariant(date.toString(Qt::ISODate)) : text(f.date);
    bool sameKey = false;
    if (!unreadable) {
        q.prepare(kSameKeySql);
        for (const QVariant& v : {text(s.serial), QVariant(f.recordNumber), dateValue, text(f.time)})
            q.addBindValue(v);
        if (!q.exec())
            return failed(QStringLiteral("abastecimento não gravado"));
        const QString raw = fromWire(s.raw);
        // Identical bytes under the key mean the record was read again; different bytes mean a
        // distinct fuelling with the same key, reported as StoredDistinct.
        while (q.next()) {
            if (q.value(0).toString() == raw) {
                // The same bytes: the same fuelling, read again.
                q.finish();
                if (!db.commit())
                    return failed(QStringLiteral("abastecimento não gravado"));
                return Put::AlreadyStored;
            }
            sameKey = true;
        }
        q.finish();
    }
    q.prepare(kInsertSql);
    const QVariantList values = {
        text(s.serial),
        f.recordNumber,
        text(f.record),
        text(f.nozzle),
        text(fromWire(reservedAfterNozzle(s.raw, s.layout))),
        numeric(f.total),
        numeric(f.volume),
        numeric(f.price),
        text(f.decimals),
        text(f.duration),
        dateValue,
        text(f.time),
        text(fromWire(reservedAfterTime(s.raw, s.layout))),
        numeric(f.initialTotaliser),
        numeric(f.finalTotaliser),
        text(f.attendant),
        text(f.customer),
        text(f.odometer),
        text(f.info1),
        text(f.info2),
        text(f.info3),
        text(f.level),
        f.integrity.toInt(),
        layoutName(s.layout),
        text(fromWire(s.raw)),
        s.readAt.toUTC().toString(Qt::ISODateWithMs),
        text(s.link),
        contentHash(s.raw),
        unreadable ? 1 : 0,
    };
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        return failed(QStringLiteral("abastecimento não gravado"));
    // Zero when ON CONFLICT skipped the row.
    const int added = q.numRowsAffected();
    q.finish();
    if (!db.commit())
        return failed(QStringLiteral("abastecimento não gravado"));
    // Outcomes are checked in this order: skipped insert, then unreadable, then a shared key, then
    // a plain store.
    if (added <= 0)
        return Put::AlreadyStored; // the same bytes, stored meanwhile by another reader
    if (unreadable)
        return Put::StoredMarked;
    return sameKey ? Put::StoredDistinct : Put::Stored;
}

FuellingDb::Put FuellingDb::putFileLine(const FileLineFuelling& f, QString* why)
{
    if (!isOpen() && !reopen(why))
        return Put::Failed;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    auto failed = [&](const QString& what) {
        if (why)
            *why = fail(what, q.lastError());
        q.finish();
        db.rollback();
        q.clear();
        db.close();
        return Put::Failed;
    };
    const bool begun =
        target_.kind == StoreTarget::Sqlite ? q.exec(QStringLiteral("BEGIN IMMEDIATE")) : db.transaction();
    if (!begun)
        return failed(QStringLiteral("não foi possível iniciar uma transação"));
    const QDate date = recordDate(f.date);
    const QVariant dateValue = date.isValid() ? QVariant(date.toString(Qt::ISODate)) : text(f.date);
    const QVariant amount = numeric(f.total), volume = numeric(f.volume);
    // Same rule as put() for marking a record unreadable.
    const bool unreadable = f.record < 0 || !date.isValid() || f.time.size() != 5;
    // Matched on its fields: a line carries no raw record.
    QString match = QStringLiteral("SELECT COUNT(*) FROM fuellings WHERE serial = ? AND record = ? AND record_date = ? "
                                   "AND record_time = ? AND nozzle = ?");
    // "= ?" never matches NULL in SQL, so a missing amount or volume is matched with IS NULL, and
    // the bind values below follow the same choice in the same order.
    match += amount.isNull() ? QStringLiteral(" AND amount IS NULL") : QStringLiteral(" AND amount = ?");
    match += volume.isNull() ? QStringLiteral(" AND volume IS NULL") : QStringLiteral(" AND volume = ?");
    q.prepare(match);
    for (const QVariant& v : {text(f.serial), QVariant(f.record), dateValue, text(f.time), text(f.nozzle)})
        q.addBindValue(v);
    if (!amount.isNull())
        q.addBindValue(amount);
    if (!volume.isNull())
        q.addBindValue(volume);
    if (!q.exec() || !q.next())
        return failed(QStringLiteral("abastecimento do arquivo não conferido"));
    const bool there = q.value(0).toLongLong() > 0;
    q.finish();
    if (there) {
        if (!db.commit())
            return failed(QStringLiteral("abastecimento do arquivo não conferido"));
        return Put::AlreadyStored;
    }
    q.prepare(kInsertSql);
    // Stored with layout "file"; the record text is the number padded to six digits (42 becomes
    // "000042"), the reserved column holds fuel and tank side by side, and the hash is taken over
    // the line's bytes.
    const QVariantList values = {
        text(f.serial),
        f.record,
        text(QString::number(f.record).rightJustified(6, QLatin1Char('0'))),
        text(f.nozzle),
        text(f.fuel + f.tank),
        amount,
        volume,
        numeric(f.price),
        QStringLiteral(""),
        text(f.duration),
        dateValue,
        text(f.time),
        QStringLiteral(""),
        numeric(f.initialTotaliser),
        numeric(f.finalTotaliser),
        text(f.attendant),
        text(f.customer),
        text(f.odometer),
        text(f.info1),
        QStringLiteral(""),
        QStringLiteral(""),
        QStringLiteral(""),
        0,
        QStringLiteral("file"),
        QStringLiteral(""),
        f.readAt.toUTC().toString(Qt::ISODateWithMs),
        text(f.link),
        contentHash(toWire(f.line)),
        unreadable ? 1 : 0,
    };
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        return failed(QStringLiteral("abastecimento do arquivo não gravado"));
    const int added = q.numRowsAffected();
    q.finish();
    if (!db.commit())
        return failed(QStringLiteral("abastecimento do arquivo não gravado"));
    // File lines never yield StoredDistinct or StoredMarked.
    return added > 0 ? Put::Stored : Put::AlreadyStored;
}

bool FuellingDb::select(const QDate& since, const QDate& until, const std::function<void(const FuellingRow&)>& each,
                        QString* why)
{
    if (!isOpen() && !reopen(why))
        return false;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QString sql =
        QStringLiteral("SELECT serial, raw, layout, read_at, link, record_text, nozzle, amount, volume, price, "
                       "duration, record_date, record_time, initial_totaliser, final_totaliser, attendant, "
                       "customer, odometer, info1, reserved FROM fuellings WHERE serial <> ''");
    // ISO dates sort as text, so string comparison gives the date range.
    if (since.isValid())
        sql += QStringLiteral(" AND record_date >= ?");
    if (until.isValid())
        sql += QStringLiteral(" AND record_date <= ?");
    // Grouped by serial, in insertion order within each serial.
    sql += QStringLiteral(" ORDER BY serial, id");
    QSqlQuery q(db);
    // Forward-only, so rows are streamed to `each` instead of being buffered.
    q.setForwardOnly(true);
    q.prepare(sql);
    if (since.isValid())
        q.addBindValue(since.toString(Qt::ISODate));
    if (until.isValid())
        q.addBindValue(until.toString(Qt::ISODate));
    if (!q.exec()) {
        if (why)
            *why = fail(QStringLiteral("leitura falhou"), q.lastError());
        return false;
    }
    while (q.next()) {
        FuellingRow r;
        r.serial = q.value(0).toString();
        // File rows are rebuilt from their columns; every other row is decoded again from its raw
        // bytes with its stored layout.
        if (q.value(2).toString() == QLatin1String("file")) {
            // Recovered from the record file: the fields as the device
            // formatted them, no raw record.
            const auto number = [&q](int i) { return q.value(i).isNull() ? QString() : q.value(i).toString(); };
            r.f.record = q.value(5).toString();
            r.f.recordNumber = r.f.record.toInt();
            r.f.nozzle = q.value(6).toString();
            r.f.total = number(7);
            r.f.volume = number(8);
            r.f.price = number(9);
            r.f.duration = q.value(10).toString();
            r.date = QDate::fromString(q.value(11).toString(), Qt::ISODate);
            // The ISO date is turned back into the device's form, e.g. 2024-03-05 becomes
            // "05/03/24"; an unreadable date is shown as stored.
            r.f.date = r.date.isValid() ? r.date.toString(QStringLiteral("dd/MM/yy")) : q.value(11).toString();
            r.f.time = q.value(12).toString();
            r.f.initialTotaliser = number(13);
            r.f.finalTotaliser = number(14);
            r.f.attendant = q.value(15).toString();
            r.f.customer = q.value(16).toString();
            r.f.odometer = q.value(17).toString();
            r.f.info1 = q.value(18).toString();
            r.reserved = q.value(19).toString();
        } else {
            const QByteArray raw = toWire(q.value(1).toString());
            const FuellingLayout layout = layoutOf(q.value(2).toString());
            r.f = decodeLiveFuelling(raw, layout, QLocale::c());
            r.reserved = fromWire(reservedAfterNozzle(raw, layout));
            r.date = recordDate(r.f.date);
        }
        r.readAt = q.value(3).toDateTime();
        r.link = q.value(4).toString();
        each(r);
    }
    return true;
}

long long FuellingDb::count(const QString& serial)
{
    // -1 when the store cannot be opened or queried; an empty serial counts every row.
    if (!isOpen() && !reopen(nullptr))
        return -1;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (serial.isEmpty()) {
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM fuellings"));
    } else {
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM fuellings WHERE serial = ?"));
        q.addBindValue(serial);
    }
    if (!q.exec() || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

int FuellingDb::lastRecord(const QString& serial)
{
    if (!isOpen() && !reopen(nullptr))
        return -1;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // Rows from record files are ignored; the newest row by id is taken, not the highest record
    // number, and -1 means none was found.
    q.prepare(
        QStringLiteral("SELECT record FROM fuellings WHERE serial = ? AND layout <> 'file' ORDER BY id DESC LIMIT 1"));
    q.addBindValue(serial);
    if (!q.exec() || !q.next())
        return -1;
    return q.value(0).toInt();
}

} // namespace qln
