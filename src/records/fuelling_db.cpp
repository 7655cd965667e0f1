#include "records/fuelling_db.h"

#include "platform/text_codec.h"

#include <QAtomicInt>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>

namespace qln {

namespace {

const QString kPostgresSchemes[] = {QStringLiteral("postgresql"), QStringLiteral("postgres")};

bool isPostgresUrl(const QString& text)
{
    for (const QString& s : kPostgresSchemes) {
        if (text.startsWith(s + QStringLiteral("://"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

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
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    QLocale::c().toDouble(text, &ok);
    return ok ? QVariant(text) : QVariant(QMetaType(QMetaType::QString));
}

// "dd/mm/yy" as a date of this century.
QDate recordDate(const QString& text)
{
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
    return raw.mid(layout == FuellingLayout::Basic ? 8 : 9, 4);
}

QByteArray reservedAfterTime(const QByteArray& raw, FuellingLayout layout)
{
    return layout == FuellingLayout::Basic ? QByteArray() : raw.mid(52, 2);
}

QString schemaSql(bool postgres)
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS fuellings ("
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
                          "UNIQUE (serial, record, record_date, record_time))")
        .arg(postgres ? QStringLiteral("BIGSERIAL PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"),
             postgres ? QStringLiteral("TIMESTAMPTZ") : QStringLiteral("TEXT"));
}

const QString kInsertSql = QStringLiteral(
    "INSERT INTO fuellings (serial, record, record_text, nozzle, reserved, amount, volume, price, decimals, "
    "duration, record_date, record_time, reserved2, initial_totaliser, final_totaliser, attendant, customer, "
    "odometer, info1, info2, info3, level, integrity, layout, raw, read_at, link) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT (serial, record, record_date, record_time) DO NOTHING");

QAtomicInt connectionCounter;

// A text column never holds NULL: a field the layout lacks is empty.
QVariant text(const QString& s)
{
    return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s);
}

QString errorText(const QSqlError& e)
{
    QString detail = e.databaseText().trimmed();
    if (detail.isEmpty())
        detail = e.driverText().trimmed();
    return detail;
}

} // namespace

bool isStoreTarget(const QString& text)
{
    return text.startsWith(QStringLiteral("sqlite:"), Qt::CaseInsensitive)
           || text.endsWith(QStringLiteral(".sqlite"), Qt::CaseInsensitive) || isPostgresUrl(text);
}

std::optional<StoreTarget> parseStoreTarget(const QString& text, QString* why)
{
    auto refuse = [why](const QString& reason) -> std::optional<StoreTarget> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    StoreTarget t;
    if (isPostgresUrl(text)) {
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid())
            return refuse(QStringLiteral("endereço do banco inválido (use postgresql://USUÁRIO@MÁQUINA/BANCO)"));
        t.kind = StoreTarget::Postgres;
        t.user = url.userName();
        t.password = url.password();
        t.host = url.host();
        t.port = url.port(5432);
        t.database = url.path().mid(1);
        const QUrlQuery query(url);
        if (query.hasQueryItem(QStringLiteral("host")))
            t.host = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
        if (t.database.isEmpty() || t.database.contains(QLatin1Char('/')))
            return refuse(QStringLiteral("falta o nome do banco (postgresql://USUÁRIO@MÁQUINA/BANCO)"));
        QUrl shown = url;
        shown.setPassword(QString());
        t.text = shown.toString();
        return t;
    }
    t.kind = StoreTarget::Sqlite;
    t.path = text.startsWith(QStringLiteral("sqlite:"), Qt::CaseInsensitive) ? text.mid(7) : text;
    if (t.path.isEmpty())
        return refuse(QStringLiteral("falta o arquivo do banco (sqlite:ARQUIVO)"));
    t.text = text;
    return t;
}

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
    return QSqlDatabase::contains(connection_) && QSqlDatabase::database(connection_, false).isOpen();
}

void FuellingDb::close()
{
    if (QSqlDatabase::contains(connection_))
        QSqlDatabase::database(connection_, false).close();
}

QString FuellingDb::fail(const QString& what, const QSqlError& error) const
{
    const QString detail = errorText(error.isValid() ? error : QSqlDatabase::database(connection_, false).lastError());
    return QStringLiteral("banco de abastecimentos %1: %2: %3").arg(target_.text, what, detail);
}

bool FuellingDb::open(const StoreTarget& target, QString* why)
{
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
        db.setDatabaseName(target.database);
        db.setUserName(target.user);
        db.setPassword(target.password);
        db.setHostName(target.host);
        db.setPort(target.port);
        db.setConnectOptions(QStringLiteral("connect_timeout=3"));
    } else {
        db.setDatabaseName(target.path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    }
    wanted_ = true;
    return reopen(why);
}

bool FuellingDb::reopen(QString* why)
{
    if (!wanted_ || !QSqlDatabase::contains(connection_)) {
        if (why)
            *why = QStringLiteral("banco de abastecimentos não aberto");
        return false;
    }
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.isOpen() && !db.open()) {
        if (why)
            *why = fail(QStringLiteral("não foi possível conectar"));
        return false;
    }
    if (!createSchema(why)) {
        db.close();
        return false;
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
        q.finish();
        return true;
    }
    q.finish();
    auto failed = [&](const QString& what) {
        if (why)
            *why = fail(what, q.lastError());
        q.finish();
        db.rollback();
        return false;
    };
    if (!db.transaction())
        return failed(QStringLiteral("não foi possível iniciar uma transação"));
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"))
        || !q.exec(schemaSql(postgres))
        || !q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS fuellings_by_date ON fuellings (record_date)")))
        return failed(QStringLiteral("não foi possível criar as tabelas"));
    if (!q.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")) || !q.next())
        return failed(QStringLiteral("não foi possível ler a versão"));
    const QVariant version = q.value(0);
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

FuellingDb::Put FuellingDb::put(const StoredFuelling& s, QString* why)
{
    if (!isOpen() && !reopen(why))
        return Put::Failed;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    const LiveFuelling f = decodeLiveFuelling(s.raw, s.layout, QLocale::c());
    const QDate date = recordDate(f.date);
    QSqlQuery q(db);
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
    if (!db.transaction())
        return failed(QStringLiteral("não foi possível iniciar uma transação"));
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
        date.isValid() ? QVariant(date.toString(Qt::ISODate)) : text(f.date),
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
    };
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        return failed(QStringLiteral("abastecimento não gravado"));
    const int added = q.numRowsAffected();
    q.finish();
    if (!db.commit())
        return failed(QStringLiteral("abastecimento não gravado"));
    return added > 0 ? Put::Stored : Put::AlreadyStored;
}

bool FuellingDb::select(const QDate& since, const QDate& until, const std::function<void(const FuellingRow&)>& each,
                        QString* why)
{
    if (!isOpen() && !reopen(why))
        return false;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QString sql = QStringLiteral("SELECT serial, raw, layout, read_at, link FROM fuellings WHERE 1 = 1");
    if (since.isValid())
        sql += QStringLiteral(" AND record_date >= ?");
    if (until.isValid())
        sql += QStringLiteral(" AND record_date <= ?");
    sql += QStringLiteral(" ORDER BY serial, id");
    QSqlQuery q(db);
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
        const QByteArray raw = toWire(q.value(1).toString());
        const FuellingLayout layout = layoutOf(q.value(2).toString());
        r.f = decodeLiveFuelling(raw, layout, QLocale::c());
        r.reserved = fromWire(reservedAfterNozzle(raw, layout));
        r.date = recordDate(r.f.date);
        r.readAt = q.value(3).toDateTime();
        r.link = q.value(4).toString();
        each(r);
    }
    return true;
}

long long FuellingDb::count(const QString& serial)
{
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
    q.prepare(QStringLiteral("SELECT record FROM fuellings WHERE serial = ? ORDER BY id DESC LIMIT 1"));
    q.addBindValue(serial);
    if (!q.exec() || !q.next())
        return -1;
    return q.value(0).toInt();
}

} // namespace qln
