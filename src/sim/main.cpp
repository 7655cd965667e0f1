// qlnsim: a simulated concentrator on TCP and on a pseudo-terminal, and
// optionally a device that the console's discovery finds on loopback.
#include "platform/version.h"
#include "sim/demo_device.h"
#include "sim/http_files.h"
#include "sim/simulator.h"
#include "sim/tcu_reader.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

#include <csignal>
#include <cstdio>

namespace {

// Flushes after every line so that a process reading standard output through a pipe sees the
// "listening on" line and the paths immediately.
void out(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Prints the message with a "qlnsim: " prefix and exits with status 2; it never returns, so
// callers need no code after it.
[[noreturn]] void fail(const QString& text)
{
    const QByteArray line = "qlnsim: " + text.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::exit(2);
}

// A single parser shared by the helpers below; isSet and value give meaningful answers only after
// cli.process has run in main.
QCommandLineParser cli;

bool isSet(const char* name)
{
    return cli.isSet(QString::fromLatin1(name));
}

QString value(const char* name)
{
    return cli.value(QString::fromLatin1(name));
}

// Reads the option's value, or its default when the option was not given, and stops the program on
// a non-number or a value out of bounds: --port 70000 stops with "--port takes a number from 0 to
// 65535".
int number(const char* name, int lo, int hi)
{
    bool ok = false;
    const int v = value(name).toInt(&ok);
    if (!ok || v < lo || v > hi)
        fail(QStringLiteral("--%1 takes a number from %2 to %3").arg(QLatin1String(name)).arg(lo).arg(hi));
    return v;
}

// Every option, in the order of the help: name, help, value name, default.
struct Option {
    const char* name;
    const char* help;
    // An option without a value name is a plain flag; with one, it takes a value, and defaultValue
    // is what value() returns when the option is absent.
    const char* valueName = nullptr;
    const char* defaultValue = nullptr;
};

// The order of this table is the order of --help. Options with a default, such as port and seed,
// always have a value to read; the rest must be tested with isSet first.
const Option kOptions[] = {
    {"tcu", "Also serve a TCU tag reader on a pseudo-terminal of its own; its path is printed on standard output as "
            "\"tcu PATH\"."},
    {"tcu-tags", "Tags (16 characters, comma-separated) the --tcu reader reads in turn once identified.", "LIST"},
    {"tcu-every", "Milliseconds between two --tcu-tags reads (default 3000).", "MS", "3000"},
    {"boot-version", "Boot monitor version the identification reports (01.07).", "TEXT"},
    {"boot-image",
     "Write the firmware image received (boot monitor: the image; wireless server: its records) to FILE when its "
     "end is acknowledged.",
     "FILE"},
    {"boot-refuse", "Fault: the Nth group of 256 image bytes (wireless server: the Nth block) is refused once.", "N"},
    {"boot-silent", "Fault: the Nth group of 256 image bytes (wireless server: the Nth block) gets no answer once.",
     "N"},
    {"boot-mute", "Fault: the boot monitor reads the records and never answers."},
    {"boot-refuse-always",
     "Fault: from the Nth group of 256 image bytes (wireless server: the Nth block) on, every one is refused, its "
     "resends too.",
     "N"},
    {"boot-late", "Fault: the wireless server answers every boot step MS milliseconds late.", "MS"},
    {"refuse-writes", "Fault: every write is refused (\"Erro Certificado inválido\"), logged in or not."},
    {"refuse-card",
     "Fault: every write of this identifier card (16 characters) is refused (\"Erro Certificado "
     "inválido\"), its resends too.",
     "CARD"},
    {"late-first-answer",
     "Fault: the first answer to each distinct request (the same frame again is a resend) leaves MS milliseconds "
     "late; with :CODE (two hexadecimal digits) only requests with that code. Answers leave in order.",
     "MS[:CODE]"},
    {"port", "TCP port to listen on (default 1771; 0 picks a free port).", "N", "1771"},
    {"listen", "Address to listen on (default 127.0.0.1; 127.0.0.2 with --discovery).", "ADDRESS", "127.0.0.1"},
    {"discovery",
     "Also answer the console's device discovery (UDP) as the device does: its description, the network-settings "
     "and restore commands. Loopback only: the device answers from the listening address, which must be a "
     "127.x.y.z address, so that choosing it in the console's list connects here."},
    {"discovery-port", "UDP port of discovery (default 2362; 0 picks a free port).", "N", "2362"},
    {"no-tcp", "Do not listen on TCP (use with --pty)."},
    {"pty", "Also serve a pseudo-terminal as the device's serial port; its path is printed on standard output."},
    {"pace", "Write to the pseudo-terminal at the speed of 9600 baud."},
    {"firmware", "Firmware version the device reports, as NNN (602, 700, 802, 808, 809, 812 ...; default 808).", "NNN"},
    {"family", "Device family: qui (concentrator, default) or orv (Orvanel controller).", "qui|orv"},
    {"seed", "Seed of the station's random activity (default 1): the same seed gives the same history.", "N", "1"},
    {"state", "Load the station from a JSON file (format described above).", "FILE"},
    {"print-state", "Print the station as JSON and exit."},
    {"still", "No activity of its own: nozzles change only by commands."},
    {"no-certificate", "Start without an installed certificate (the console must log in before it may write)."},
    {"fuellings", "Start with N more fuellings waiting unread, each with its own record number.", "N"},
    {"drop-every", "Fault: every Nth request is lost on its way in: never carried out, never answered.", "N"},
    {"drop-reply-every", "Fault: every Nth reply is lost on its way out, after its request was carried out.", "N"},
    {"corrupt-every", "Fault: every Nth reply carries a wrong checksum.", "N"},
    {"wrong-code-every",
     "Fault: every Nth reply carries another reply code (the request's code + 1), with a checksum that fits.", "N"},
    {"notify-every",
     "Fault: every Nth reply follows a wireless notification in the same write; the console must acknowledge it "
     "(acknowledgements are counted, never answered).",
     "N"},
    {"increment-silent-every",
     "Fault: every Nth \"Incremento\" (0x06) is neither carried out nor answered (1: every one).", "N"},
    {"increment-wrong-code-every",
     "Fault: every Nth \"Incremento\" (0x06) is not carried out and is answered with code 07 (1: every one).", "N"},
    {"split", "Fault: replies leave in pieces of 1 to 3 bytes, written apart."},
    {"latency", "Fault: every reply waits MS milliseconds.", "MS"},
    {"close-after", "Fault: close the connection after N replies.", "N"},
    {"silent", "Fault: accept connections and requests but never answer."},
    {"updates",
     "Also serve an update list and its files over HTTP on the listening address; prints \"updates on URL\" (the "
     "console's --update-list)."},
    {"http-port", "HTTP port of --updates (default 0: a free port).", "N", "0"},
    {"http-rate", "Pace of the --updates files in KiB/s (default 0: unpaced).", "KIBPS", "0"},
    {"verbose", "Log connections, requests, replies and bad frames on standard error."},
    {"wireless-version",
     "Firmware version of the wireless server behind the tunnel, two digits (default 25 for 2.5; below 17 it "
     "pushes its device records).",
     "NN"},
    {"file-fuellings", "The fuelling file carries N generated fuellings.", "N"},
    {"file-events", "The event file carries N generated events.", "N"},
    {"file-identifiers", "The identifier file carries N generated identifiers.", "N"},
    {"file-block", "Record files leave over TCP in blocks of N bytes (512).", "N"},
    {"file-gap", "Milliseconds between two blocks of a record file (2).", "MS"},
};

// Appended to the application description so that --help shows the state format under the
// description.
const char* kStateHelp = "\n"
                         "Station state (--state FILE): a JSON object; every key is optional and\n"
                         "keys left out keep the built-in station. `qlnsim --print-state` prints the\n"
                         "built-in station in this format. Keys:\n"
                         "  firmware (808), family (\"qui\" | \"orv\"), living (true), liftPpm, failurePpm,\n"
                         "  device {serial, mac, ip, dhcp, bootVersion, firmwareDate},\n"
                         "  certificate {required, installed, date \"dd/mm/yy\", locked, code, accepts (hex body)},\n"
                         "  emulatedProtocol (0 off, 1 Delmaravic, 2 CBC, 3 CPI), features (bit set),\n"
                         "  servers {url, cloud, tank {address, port, state}, mqtt {address, port, state}},\n"
                         "  positions [{address \"01A1\", protocol, hardware, decimals \"233\", wireless,\n"
                         "              link \"R\"|\"F\"|\"!\", signal, quality, sensor {type, mode, time},\n"
                         "              nozzles [{slot \"A\", number, tank, fuel, prices [p0, p1, p2],\n"
                         "                        volumeTotal, moneyTotal, status \"L\"|\"B\"|\"F\"|\"E\"}]}]\n"
                         "              (a positions key replaces the whole configuration),\n"
                         "  identifiers [{card, function, version, code, name, discount, fuelControl}],\n"
                         "  records {clear, writePointer, readPointer}.\n"
                         "See src/sim/README.md for the details.\n";

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qlnsim"));
    QCoreApplication::setApplicationVersion(qln::versionText());
    // SIGINT and SIGTERM end the event loop, so app.exec returns and the device, HTTP server and
    // reader on main's stack are destroyed normally.
    std::signal(SIGINT, [](int) { QCoreApplication::quit(); });
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });

    cli.setApplicationDescription(
        QStringLiteral("Simulated Quillon concentrator: answers the console's protocol over TCP and/or a\n"
                       "pseudo-terminal, with a living station (fuellings run by themselves).\n"
                       "On start it prints \"listening on ADDRESS:PORT\" (with --discovery also\n"
                       "\"discovery on ADDRESS:PORT\", with --pty the device path) on standard output.")
        + QString::fromLatin1(kStateHelp));
    cli.addHelpOption();
    cli.addVersionOption();
    // Each table entry becomes a flag or a valued option with its default.
    for (const Option& option : kOptions) {
        const QString name = QString::fromLatin1(option.name);
        const QString help = QString::fromUtf8(option.help);
        cli.addOption(option.valueName ? QCommandLineOption(name, help, QString::fromLatin1(option.valueName),
                                                            QString::fromLatin1(option.defaultValue))
                                       : QCommandLineOption(name, help));
    }
    // process handles --help and --version, and exits on an unknown option or a missing value
    // before any of the checks below run.
    cli.process(app);

    qln::sim::Options o;
    // A seed that is not a number reads as 0.
    o.seed = static_cast<std::uint32_t>(value("seed").toUInt());
    o.living = !isSet("still");
    o.pace = isSet("pace");
    o.verbose = isSet("verbose");
    o.faults.split = isSet("split");
    o.faults.silent = isSet("silent");
    // The numbers of the faults and of the record files, with their bounds.
    const struct {
        const char* name;
        int lo, hi;
        int* into;
    } numbers[] = {
        {"drop-every", 1, 1000000, &o.faults.dropEvery},
        {"drop-reply-every", 1, 1000000, &o.faults.dropReplyEvery},
        {"corrupt-every", 1, 1000000, &o.faults.corruptEvery},
        {"wrong-code-every", 1, 1000000, &o.faults.wrongCodeEvery},
        {"notify-every", 1, 1000000, &o.faults.notifyEvery},
        {"increment-silent-every", 1, 1000000, &o.faults.incrementSilentEvery},
        {"increment-wrong-code-every", 1, 1000000, &o.faults.incrementWrongCodeEvery},
        {"latency", 0, 600000, &o.faults.latencyMs},
        {"close-after", 1, 1000000, &o.faults.closeAfter},
        {"file-block", 1, 16 * 1024 * 1024, &o.fileBlockBytes},
        {"file-gap", 0, 60000, &o.fileGapMs},
    };
    for (const auto& n : numbers) {
        if (isSet(n.name))
            *n.into = number(n.name, n.lo, n.hi);
    }

    // "500" gives 500 ms for every request code (code -1); "500:06" limits it to code 0x06;
    // "500:6" fails because the code needs two characters, and "1:2:3" fails on the number of
    // parts.
    if (isSet("late-first-answer")) {
        const QStringList parts = value("late-first-answer").split(QLatin1Char(':'));
        bool ok = parts.size() <= 2;
        const int ms = ok ? parts[0].toInt(&ok) : 0;
        ok = ok && ms >= 1 && ms <= 600000;
        int code = -1;
        if (ok && parts.size() == 2) {
            code = parts[1].size() == 2 ? parts[1].toInt(&ok, 16) : -1;
            ok = ok && code >= 0;
        }
        if (!ok)
            fail(QStringLiteral("--late-first-answer takes MS (1 to 600000) or MS:CODE (CODE: two hexadecimal "
                                "digits)"));
        o.faults.lateFirstMs = ms;
        o.faults.lateFirstCode = code;
    }

    // The device is built from the fault and pace options first; the station settings below then
    // change its station in place.
    qln::sim::DemoDevice device(o);
    qln::sim::Simulator& sim = device.simulator();
    qln::sim::Station& st = sim.station();
    // The state file is loaded before the station options, so any of those given on the command
    // line override the file.
    if (isSet("state")) {
        QFile f(value("state"));
        if (!f.open(QIODevice::ReadOnly))
            fail(QStringLiteral("cannot read %1: %2").arg(f.fileName(), f.errorString()));
        const QString error = st.loadJson(f.readAll());
        if (!error.isEmpty())
            fail(QStringLiteral("%1: %2").arg(f.fileName(), error));
    }
    // The command line wins over the state file.
    if (isSet("firmware"))
        st.firmware = number("firmware", 100, 25599);
    if (isSet("family")) {
        const QString f = value("family").toLower();
        if (f != QLatin1String("qui") && f != QLatin1String("orv"))
            fail(QStringLiteral("--family takes qui or orv"));
        // The family is matched case-insensitively: "ORV" selects Orvanel.
        st.family = f == QLatin1String("orv") ? qln::sim::Family::Orvanel : qln::sim::Family::Quillon;
    }
    // Setting living here as well keeps a state file's "living": true from overriding --still.
    if (isSet("still"))
        st.living = false;
    if (isSet("refuse-writes"))
        st.refuseWrites = true;
    if (isSet("refuse-card")) {
        // The card is uppercased first, then it must be exactly 16 characters.
        const QByteArray card = value("refuse-card").toLatin1().toUpper();
        if (card.size() != 16)
            fail(QStringLiteral("--refuse-card takes a card of 16 characters"));
        st.refuseCard = card;
    }
    if (isSet("no-certificate")) {
        st.loggedIn = false;
        st.certificateDate = "00/00/00";
    }
    if (isSet("wireless-version")) {
        const QString v = value("wireless-version");
        // Two digits, the first not zero, read as hexadecimal digits: "25" is stored as 0x25 and
        // "17" as 0x17.
        bool ok = v.size() == 2 && v[0].isDigit() && v[1].isDigit() && v[0] != QLatin1Char('0');
        if (!ok)
            fail(QStringLiteral("--wireless-version takes two digits such as 17"));
        sim.responder().wireless().version = static_cast<std::uint8_t>(v.toUInt(nullptr, 16));
    }
    if (isSet("boot-version"))
        st.info.bootVersion = value("boot-version").toLatin1().left(5);
    {
        // The boot monitor counts groups of 256 image bytes and the wireless receiver counts
        // blocks; one number sets both.
        qln::sim::BootMonitor& monitor = sim.responder().bootMonitor();
        qln::sim::FirmwareReceiver& receiver = sim.responder().wireless().firmware;
        if (isSet("boot-refuse"))
            monitor.refuseGroup = receiver.refuseBlock = number("boot-refuse", 1, 1000000);
        if (isSet("boot-silent"))
            monitor.silentGroup = receiver.silentBlock = number("boot-silent", 1, 1000000);
        // Applied after --boot-refuse, so its group number wins when both are given.
        if (isSet("boot-refuse-always")) {
            monitor.refuseGroup = receiver.refuseBlock = number("boot-refuse-always", 1, 1000000);
            monitor.refuseAlways = receiver.refuseAlways = true;
        }
        if (isSet("boot-late"))
            receiver.lateMs = number("boot-late", 1, 600000);
        // Always assigned, so the monitor is mute only when --boot-mute is given.
        monitor.mute = isSet("boot-mute");
        if (isSet("boot-image")) {
            const QString path = value("boot-image");
            // QSaveFile replaces the target only when the whole image was written and committed; a
            // failure is reported on standard error and the run continues.
            const auto save = [path](const QByteArray& bytes) {
                QSaveFile f(path);
                if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
                    std::fprintf(stderr, "qlnsim: cannot write %s\n", qPrintable(path));
            };
            // The lambdas keep references to the monitor and receiver, which belong to the
            // simulator and live as long as main.
            monitor.onEnded = [save, &monitor] { save(monitor.image()); };
            receiver.onEnded = [save, &receiver] { save(receiver.records); };
        }
    }
    // At most kRecordNumbers − 1 extra fuellings, so each one keeps a record number of its own.
    if (isSet("fuellings"))
        st.addFuellings(number("fuellings", 0, qln::sim::Station::kRecordNumbers - 1));
    // Kinds left out stay at their GeneratedFiles defaults; the files use the same seed as the
    // station's activity.
    if (isSet("file-fuellings") || isSet("file-events") || isSet("file-identifiers")) {
        qln::sim::GeneratedFiles g;
        if (isSet("file-fuellings"))
            g.fuellings = number("file-fuellings", 0, 10000000);
        if (isSet("file-events"))
            g.events = number("file-events", 0, 10000000);
        if (isSet("file-identifiers"))
            g.identifiers = number("file-identifiers", 0, 10000000);
        sim.responder().setGeneratedFiles(g, o.seed);
    }
    // Runs after every override and before any socket opens, so it prints the station that would
    // actually run.
    if (isSet("print-state")) {
        out(QJsonDocument(st.toJson()).toJson(QJsonDocument::Indented).trimmed());
        return 0;
    }

    // The device answers from its own loopback address, which defaults to DemoDevice::kAddress
    // unless --listen is given.
    if (isSet("discovery")) {
        if (isSet("no-tcp"))
            fail(QStringLiteral("--discovery needs the TCP server (leave out --no-tcp)"));
        const QHostAddress address(isSet("listen") ? value("listen") : qln::sim::DemoDevice::kAddress);
        if (address.protocol() != QAbstractSocket::IPv4Protocol || !address.isLoopback())
            fail(QStringLiteral("--discovery answers on loopback only: --listen takes an address such as 127.0.0.2"));
        const int wanted = number("port", 0, 65535);
        const int wantedUdp = number("discovery-port", 0, 65535);
        if (!device.start(address, static_cast<quint16>(wanted), static_cast<quint16>(wantedUdp), false))
            fail(device.errorString());
        // Prints the ports actually bound, so port 0 shows the free port that was chosen.
        out(QStringLiteral("listening on %1:%2").arg(address.toString()).arg(device.tcpPort()).toLocal8Bit());
        out(QStringLiteral("discovery on %1:%2").arg(address.toString()).arg(device.discoveryPort()).toLocal8Bit());
    } else if (!isSet("no-tcp")) {
        const QHostAddress address(value("listen"));
        if (address.isNull())
            fail(QStringLiteral("--listen takes an address such as 127.0.0.1"));
        const int wanted = number("port", 0, 65535);
        const quint16 got = sim.listenTcp(static_cast<quint16>(wanted), address);
        if (got == 0)
            fail(QStringLiteral("cannot listen on %1:%2").arg(address.toString()).arg(wanted));
        out(QStringLiteral("listening on %1:%2").arg(address.toString()).arg(got).toLocal8Bit());
    } else if (!isSet("pty")) {
        fail(QStringLiteral("--no-tcp needs --pty"));
    }
    // Declared outside the if so that it keeps serving while app.exec runs.
    qln::sim::HttpFiles http;
    if (isSet("updates")) {
        // Uses the listen address when one is given or when there is no discovery; otherwise it
        // uses the device's address, so the updates share the address the device answers on.
        const QHostAddress address(isSet("listen") || !isSet("discovery") ? value("listen")
                                                                          : qln::sim::DemoDevice::kAddress);
        const int wanted = number("http-port", 0, 65535);
        // KiB/s becomes bytes/s: 64 gives 65536, and 0 leaves the files unpaced.
        http.setBytesPerSecond(qint64{number("http-rate", 0, 1000000)} * 1024);
        // Checked here as well because --listen can name a non-loopback address when --discovery
        // is off.
        if (!address.isLoopback() || http.listen(address, static_cast<quint16>(wanted)) == 0)
            fail(QStringLiteral("--updates serves on loopback only and could not listen on %1:%2")
                     .arg(address.toString())
                     .arg(wanted));
        // The offered console is one minor version above this program's own version.
        const QUrl list = qln::sim::putDemoUpdates(http, qln::versionText());
        out("updates on " + list.toString().toLocal8Bit());
    }
    if (isSet("pty")) {
        // The pseudo-terminal's path is printed bare, without a prefix.
        const QString path = sim.openPty();
        if (path.isEmpty())
            fail(QStringLiteral("cannot open a pseudo-terminal"));
        out(path.toLocal8Bit());
    }
    // Declared outside the if so the reader stays open while the event loop runs.
    qln::sim::TcuReader reader;
    if (isSet("tcu")) {
        const QString path = reader.open();
        if (path.isEmpty())
            fail(QStringLiteral("cannot open a pseudo-terminal for the TCU reader"));
        QStringList tags;
        // Tags are split on commas with empty entries skipped; each must be 16 characters after
        // trimming.
        for (const QString& t : value("tcu-tags").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (t.trimmed().size() != 16)
                fail(QStringLiteral("--tcu-tags: a tag has 16 characters: ") + t);
            tags << t.trimmed();
        }
        // Reads are 10 to 3600000 ms apart (3000 by default).
        reader.playTags(tags, number("tcu-every", 10, 3600000));
        out("tcu " + path.toLocal8Bit());
    }
    // Runs until a signal calls quit; the exit status is the one exec returns.
    return app.exec();
}
