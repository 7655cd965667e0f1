/*
 * Exports stored fuellings to the CSV file of the fuelling grid. run() checks the target, the
 * dates and the output path, opens a FuellingDb and fills a RecordTable through
 * storedFuellingTable(), which turns each selected FuellingRow into a grid row with
 * appendFileRow(); saveCsv() then writes it. Each failure writes a message on err and returns its
 * own exit code.
 */
#include "records/store_export.h"

#include "platform/text_codec.h"
#include "records/csv_files.h"
#include "records/record_kind.h"

#include <QFileInfo>

#include <array>
#include <tuple>

namespace qln {

namespace {

// "0045.67" (C locale, padded) as "45,67"; texts that are no number as they are.
QByteArray fileNumber(const QString& text)
{
    QString t = text;
    // A text that does not start with a digit, such as an empty one or one with a sign, is written
    // unchanged.
    if (t.isEmpty() || !(t[0].isDigit()))
        return toWire(t);
    int i = 0;
    // Leading zeros go, but one digit is always kept before a non-digit: "0045.67" gives "45,67",
    // "0000" gives "0" and "0.5" gives "0,5".
    while (i + 1 < t.size() && t[i] == QLatin1Char('0') && t[i + 1].isDigit())
        ++i;
    t = t.mid(i);
    t.replace(QLatin1Char('.'), QLatin1Char(','));
    return toWire(t);
}

} // namespace

void appendFileRow(RecordTable& table, const FuellingRow& r)
{
    const LiveFuelling& f = r.f;
    // The cells follow the order of the fuelling kind's headings; the reserved text is split into
    // fuel from its third and fourth characters and tank from its first two.
    const std::array<QByteArray, 19> cells = {
        toWire(f.record),
        toWire(f.nozzle),
        toWire(r.reserved.mid(2, 2)), // fuel
        toWire(r.reserved.left(2)),   // tank
        fileNumber(f.total),
        fileNumber(f.volume),
        fileNumber(f.price),
        toWire(f.duration),
        toWire(f.date),
        toWire(f.time),
        toWire(f.initialTotaliser),
        toWire(f.finalTotaliser),
        toWire(f.attendant),
        toWire(f.customer),
        toWire(f.odometer),
        toWire(f.info1),
        toWire(f.info2),
        toWire(f.info3),
        toWire(f.level),
    };
    // The views point into cells, which outlives appendRow(), where the bytes are copied into the
    // table.
    std::array<QByteArrayView, 19> views;
    for (std::size_t i = 0; i < cells.size(); ++i)
        views[i] = cells[i];
    table.appendRow(views);
}

bool storedFuellingTable(FuellingDb& db, const QDate& since, const QDate& until, RecordTable* table, QString* why)
{
    const RecordKindInfo* info = recordKind(kind::kFuellings);
    *table = RecordTable(info->headings, static_cast<int>(info->headings.size()));
    return db.select(
        since, until, [table](const FuellingRow& r) { appendFileRow(*table, r); }, why);
}

QDate StoreExportCommand::parseDate(const QString& text)
{
    return QDate::fromString(text.trimmed(), QStringLiteral("dd/MM/yyyy"));
}

int StoreExportCommand::run(const QString& targetText, const QString& since, const QString& until, const QString& out,
                            QTextStream& err)
{
    QString why;
    const auto target = parseStoreTarget(targetText, &why);
    // The text must also pass isStoreTarget(), so a text the parser accepted can still be refused;
    // when the parser gave no reason the usage forms are shown.
    if (!isStoreTarget(targetText) || !target) {
        err << "qlnconsole: --from-store: "
            << (why.isEmpty() ? QStringLiteral("use sqlite:ARQUIVO, ARQUIVO.sqlite "
                                               "ou postgresql://USUÁRIO@MÁQUINA/BANCO")
                              : why)
            << Qt::endl;
        return kUsage;
    }
    QDate from, to;
    // An empty --since or --until is skipped and leaves its QDate invalid; a given one that does
    // not parse as dd/MM/yyyy stops with kUsage.
    for (const auto& [text, date, name] : {std::tuple{since, &from, "--since"}, std::tuple{until, &to, "--until"}}) {
        if (text.isEmpty())
            continue;
        *date = parseDate(text);
        if (!date->isValid()) {
            err << "qlnconsole: " << name << ": data inválida (use DD/MM/AAAA): " << text << Qt::endl;
            return kUsage;
        }
    }
    if (out.isEmpty()) {
        err << "qlnconsole: --from-store precisa de --out ARQUIVO.csv" << Qt::endl;
        return kUsage;
    }
    // A missing SQLite file is reported with kNoStore before open() is tried; other targets are
    // left to open().
    if (target->kind == StoreTarget::Sqlite && !QFileInfo::exists(target->path)) {
        err << "qlnconsole: --from-store: o arquivo não existe: " << target->path << Qt::endl;
        return kNoStore;
    }
    FuellingDb db;
    if (!db.open(*target, &why)) {
        err << "qlnconsole: " << why << Qt::endl;
        return kNoStore;
    }
    RecordTable table;
    if (!storedFuellingTable(db, from, to, &table, &why)) {
        err << "qlnconsole: " << why << Qt::endl;
        return kNoStore;
    }
    // The table is written even when the selection gave no rows, and the count below may then be
    // 0.
    if (!saveCsv(out, table, {}, &why)) {
        err << "qlnconsole: não foi possível gravar " << out << ": " << why << Qt::endl;
        return kWriteFailed;
    }
    err << table.rowCount() << " abastecimentos gravados em " << out << Qt::endl;
    return kComplete;
}

} // namespace qln
