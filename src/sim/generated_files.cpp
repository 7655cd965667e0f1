// Large record files made on request (qlnsim --file-fuellings N and the
// like): realistic fuellings, events and identifiers, built once from the
// seed so that every read of the file streams the same bytes.
#include "sim/responder.h"
#include "sim/wire.h"

#include <QDateTime>

#include <algorithm>
#include <random>

namespace qln::sim {

// Clears and rebuilds all three generated texts, so a later call replaces earlier content instead
// of adding to it. One generator feeds the fuellings, then the events, then the identifiers, in
// that order, so changing the fuelling count also changes the random values of the events and
// identifiers that follow.
void Responder::setGeneratedFiles(const GeneratedFiles& counts, std::uint32_t seed)
{
    generated_ = counts;
    generatedFuellings_.clear();
    generatedEvents_.clear();
    generatedEventStarts_.clear();
    generatedIdentifiers_.clear();
    // The seed is combined with a fixed constant before seeding the Mersenne Twister. The output
    // depends on the seed and on the station clock read next, because every timestamp counts back
    // from that moment.
    std::mt19937 rng(seed ^ 0x5A17u);
    const QDateTime now = st_.now();

    if (counts.fuellings > 0) {
        // The station's configured nozzles, or eight when it has none.
        std::vector<int> nozzles;
        // Nozzles whose status is 'N' are left out; only the rest can appear in generated
        // fuellings.
        for (int n = 1; n <= Station::kNozzles; ++n) {
            if (st_.nozzle(n).status != 'N')
                nozzles.push_back(n);
        }
        if (nozzles.empty())
            nozzles = {1, 2, 3, 4, 5, 6, 7, 8};
        // Indexed by nozzle number, so slot 0 is never used. Each chosen nozzle starts at a random
        // total from 100000 to 5099999.
        std::vector<std::int64_t> totaliser(Station::kNozzles + 1, 0);
        for (int n : nozzles)
            totaliser[static_cast<std::size_t>(n)] = 100000 + static_cast<std::int64_t>(rng() % 5000000);
        static const QByteArray attendants[] = {"0000000000000000", "04A1B2C3D4E5F601", "04A1B2C3D4E5F602",
                                                "04A1B2C3D4E5F603", "04A1B2C3D4E5F604"};
        // A fuelling every two to six minutes, ending now.
        QDateTime when = now.addSecs(-static_cast<qint64>(counts.fuellings) * 240);
        // Reserves 190 bytes per fuelling as an estimate so the append loop seldom reallocates;
        // the real line length comes from fuellingLine.
        generatedFuellings_.reserve(static_cast<qsizetype>(counts.fuellings) * 190);
        for (int i = 0; i < counts.fuellings; ++i) {
            FuellingRecord r;
            // Record numbers wrap at kRecordNumbers, so a file with more fuellings than that
            // repeats numbers.
            r.number = i % Station::kRecordNumbers;
            r.nozzle = nozzles[rng() % nozzles.size()];
            // Tanks cycle 1 to 4 by nozzle: nozzle 5 gives (4 % 4) + 1 = 1, and nozzle 8 gives 4.
            r.tank = (r.nozzle - 1) % 4 + 1;
            r.fuel = r.tank;
            r.decTotal = 2;
            r.decVolume = 3;
            r.decPrice = 3;
            const int stationPrice = st_.nozzle(r.nozzle).prices[0];
            // Uses the nozzle's first station price when it is positive; otherwise a random price
            // from 5000 to 6999.
            r.price = stationPrice > 0 ? stationPrice : 5000 + static_cast<int>(rng() % 2000);
            r.volume = 3000 + static_cast<std::int64_t>(rng() % 57000); // millilitres
            // With three decimals on volume and price and two on the total: 20000 (20.000) × 5500
            // (5.500) / 10000 = 11000, which is 110.00.
            r.amount = r.volume * r.price / 10000;                      // hundredths
            // One second per 600 of volume plus five: 20000 gives 33 + 5 = 38 s.
            r.durationS = static_cast<int>(r.volume / 600) + 5;
            // Steps of 120 to 359 s average about 240 s, matching the start of 240 s per fuelling
            // back from now, so the last one lands close to now.
            when = when.addSecs(120 + static_cast<qint64>(rng() % 240));
            r.when = when;
            std::int64_t& t = totaliser[static_cast<std::size_t>(r.nozzle)];
            r.totalBefore = t;
            // The running total advances by volume / 10 (20000 adds 2000), so each record's
            // totalBefore equals the previous totalAfter on the same nozzle.
            t += r.volume / 10;
            r.totalAfter = t;
            r.attendant = attendants[rng() % std::size(attendants)];
            // About one fuelling in five gets a customer identifier: "05" followed by 14 digits.
            if (rng() % 5 == 0)
                r.customer = "05" + digits(static_cast<long long>(rng() % 100000000), 14);
            r.odometer = rng() % 3 == 0 ? static_cast<int>(rng() % 400000) : 0;
            r.level = static_cast<int>(rng() % 10);
            generatedFuellings_ += fuellingLine(r);
        }
    }

    if (counts.events > 0) {
        struct Kind {
            const char* name;
            const char* info;
        };
        static const Kind kinds[] = {
            {"MXR I", " 80 21 43 65"},  {"MXR I", " 07 01 02 03"}, {"MXR C", ""},           {"MXR D", ""},
            {"logged", " 00 00 01 23"}, {"MQTT  C", " 03"},        {"MQTT   Pa", " 0A"},    {"Liga Sistema", ""},
            {"Bico Bloqueado", " 05"},  {"Troca de Preco", " 01"}, {"Falha de Energia", ""}};
        // Events start 90 s each back from now and advance 30 to 149 s apiece (about 90 on
        // average), so the last one ends near now.
        QDateTime when = now.addSecs(-static_cast<qint64>(counts.events) * 90);
        for (int i = 0; i < counts.events; ++i) {
            const Kind& k = kinds[rng() % std::size(kinds)];
            when = when.addSecs(30 + static_cast<qint64>(rng() % 120));
            // Keeps the byte offset where each event line starts, so generatedEvents can cut off
            // the newest lines without scanning the text.
            generatedEventStarts_.push_back(static_cast<int>(generatedEvents_.size()));
            generatedEvents_ += digits(i + 1, 6) + ";01;" + when.toString(QStringLiteral("dd/MM/yy")).toLatin1() + ';'
                                + when.toString(QStringLiteral("hh:mm:ss")).toLatin1() + ';' + k.name + ';' + k.info
                                + ";\r\n";
        }
    }

    if (counts.identifiers > 0) {
        for (int i = 0; i < counts.identifiers; ++i) {
            // Index 0 and every tenth one after it is an attendant (function 27, discount 00,00);
            // the rest are customers (23, 02,50).
            const bool attendant = i % 10 == 0;
            QByteArray card = "04";
            // The card is "04" and seven random bytes in hex: 16 characters.
            for (int k = 0; k < 7; ++k)
                card += hex2(rng() & 0xFF);
            const QByteArray name =
                (attendant ? QByteArrayLiteral("Frentista ") : QByteArrayLiteral("Cliente ")) + digits(i + 1, 5);
            // The first field counts from 0, while the number in the name counts from 1.
            generatedIdentifiers_ += digits(i, 6) + ';' + card + ';' + (attendant ? "27" : "23") + ";10;FFFF;"
                                     + digits(100000 + i, 8) + ';' + fixed(name, 30) + ";"
                                     + (attendant ? "00,00" : "02,50") + ";00000000;\r\n";
        }
    }
}

// Returns the newest `count` events as one text, each line ending in CR LF.
QByteArray Responder::generatedEvents(int count) const
{
    // Zero, a negative count or a count at least as large as the number generated gives the whole
    // text. With 10 events and count 3, the cut starts at offset 7, which is event 8, and returns
    // events 8 to 10.
    if (count <= 0 || static_cast<std::size_t>(count) >= generatedEventStarts_.size())
        return generatedEvents_;
    return generatedEvents_.mid(generatedEventStarts_[generatedEventStarts_.size() - static_cast<std::size_t>(count)]);
}

} // namespace qln::sim
