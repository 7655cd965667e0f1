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

void out(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

[[noreturn]] void fail(const QString& text)
{
    const QByteArray line = "qlnsim: " + text.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::exit(2);
}

int number(const QCommandLineParser& cli, const QCommandLineOption& o, int lo, int hi)
{
    bool ok = false;
    const int v = cli.value(o).toInt(&ok);
    if (!ok || v < lo || v > hi)
        fail(QStringLiteral("--%1 takes a number from %2 to %3").arg(o.names().constFirst()).arg(lo).arg(hi));
    return v;
}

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
    QCoreApplication::setApplicationVersion(QStringLiteral("1.8.00"));
    std::signal(SIGINT, [](int) { QCoreApplication::quit(); });
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });

    QCommandLineParser cli;
    cli.setApplicationDescription(
        QStringLiteral("Simulated Quillon concentrator: answers the console's protocol over TCP and/or a\n"
                       "pseudo-terminal, with a living station (fuellings run by themselves).\n"
                       "On start it prints \"listening on ADDRESS:PORT\" (with --discovery also\n"
                       "\"discovery on ADDRESS:PORT\", with --pty the device path) on standard output.")
        + QString::fromLatin1(kStateHelp));
    cli.addHelpOption();
    cli.addVersionOption();
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("TCP port to listen on (default 1771; 0 picks a free port)."),
                                  QStringLiteral("N"), QStringLiteral("1771"));
    const QCommandLineOption listen(
        QStringLiteral("listen"),
        QStringLiteral("Address to listen on (default 127.0.0.1; 127.0.0.2 with --discovery)."),
        QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption discovery(
        QStringLiteral("discovery"),
        QStringLiteral(
            "Also answer the console's device discovery (UDP) as the device does: its description, the network-settings and restore commands. Loopback only: the device answers from the listening address, which must be a 127.x.y.z address, so that choosing it in the console's list connects here."));
    const QCommandLineOption discoveryPort(QStringLiteral("discovery-port"),
                                           QStringLiteral("UDP port of discovery (default 2362; 0 picks a free port)."),
                                           QStringLiteral("N"), QStringLiteral("2362"));
    const QCommandLineOption noTcp(QStringLiteral("no-tcp"), QStringLiteral("Do not listen on TCP (use with --pty)."));
    const QCommandLineOption pty(
        QStringLiteral("pty"),
        QStringLiteral(
            "Also serve a pseudo-terminal as the device's serial port; its path is printed on standard output."));
    const QCommandLineOption pace(QStringLiteral("pace"),
                                  QStringLiteral("Write to the pseudo-terminal at the speed of 9600 baud."));
    const QCommandLineOption firmware(
        QStringLiteral("firmware"),
        QStringLiteral("Firmware version the device reports, as NNN (602, 700, 802, 808, 809, 812 ...; default 808)."),
        QStringLiteral("NNN"));
    const QCommandLineOption family(
        QStringLiteral("family"),
        QStringLiteral("Device family: qui (concentrator, default) or orv (Orvanel controller)."),
        QStringLiteral("qui|orv"));
    const QCommandLineOption seed(
        QStringLiteral("seed"),
        QStringLiteral("Seed of the station's random activity (default 1): the same seed gives the same history."),
        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption state(QStringLiteral("state"),
                                   QStringLiteral("Load the station from a JSON file (format described above)."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption printState(QStringLiteral("print-state"),
                                        QStringLiteral("Print the station as JSON and exit."));
    const QCommandLineOption still(QStringLiteral("still"),
                                   QStringLiteral("No activity of its own: nozzles change only by commands."));
    const QCommandLineOption noCert(
        QStringLiteral("no-certificate"),
        QStringLiteral("Start without an installed certificate (the console must log in before it may write)."));
    const QCommandLineOption fuellings(
        QStringLiteral("fuellings"),
        QStringLiteral("Start with N more fuellings waiting unread, each with its own record number."),
        QStringLiteral("N"));
    const QCommandLineOption drop(
        QStringLiteral("drop-every"),
        QStringLiteral("Fault: every Nth request is lost on its way in: never carried out, never answered."),
        QStringLiteral("N"));
    const QCommandLineOption dropReply(
        QStringLiteral("drop-reply-every"),
        QStringLiteral("Fault: every Nth reply is lost on its way out, after its request was carried out."),
        QStringLiteral("N"));
    const QCommandLineOption corrupt(QStringLiteral("corrupt-every"),
                                     QStringLiteral("Fault: every Nth reply carries a wrong checksum."),
                                     QStringLiteral("N"));
    const QCommandLineOption wrongCode(
        QStringLiteral("wrong-code-every"),
        QStringLiteral(
            "Fault: every Nth reply carries another reply code (the request's code + 1), with a checksum that fits."),
        QStringLiteral("N"));
    const QCommandLineOption notify(
        QStringLiteral("notify-every"),
        QStringLiteral(
            "Fault: every Nth reply follows a wireless notification in the same write; the console must acknowledge it (acknowledgements are counted, never answered)."),
        QStringLiteral("N"));
    const QCommandLineOption split(QStringLiteral("split"),
                                   QStringLiteral("Fault: replies leave in pieces of 1 to 3 bytes, written apart."));
    const QCommandLineOption latency(QStringLiteral("latency"),
                                     QStringLiteral("Fault: every reply waits MS milliseconds."), QStringLiteral("MS"));
    const QCommandLineOption closeAfter(QStringLiteral("close-after"),
                                        QStringLiteral("Fault: close the connection after N replies."),
                                        QStringLiteral("N"));
    const QCommandLineOption silent(QStringLiteral("silent"),
                                    QStringLiteral("Fault: accept connections and requests but never answer."));
    const QCommandLineOption fileFuellings(QStringLiteral("file-fuellings"),
                                           QStringLiteral("The fuelling file carries N generated fuellings."),
                                           QStringLiteral("N"));
    const QCommandLineOption fileEvents(QStringLiteral("file-events"),
                                        QStringLiteral("The event file carries N generated events."),
                                        QStringLiteral("N"));
    const QCommandLineOption fileIdentifiers(QStringLiteral("file-identifiers"),
                                             QStringLiteral("The identifier file carries N generated identifiers."),
                                             QStringLiteral("N"));
    const QCommandLineOption fileBlock(QStringLiteral("file-block"),
                                       QStringLiteral("Record files leave over TCP in blocks of N bytes (512)."),
                                       QStringLiteral("N"));
    const QCommandLineOption fileGap(QStringLiteral("file-gap"),
                                     QStringLiteral("Milliseconds between two blocks of a record file (2)."),
                                     QStringLiteral("MS"));
    const QCommandLineOption updates(
        QStringLiteral("updates"),
        QStringLiteral(
            "Also serve an update list and its files over HTTP on the listening address; prints \"updates on URL\" (the console's --update-list)."));
    const QCommandLineOption httpPort(QStringLiteral("http-port"),
                                      QStringLiteral("HTTP port of --updates (default 0: a free port)."),
                                      QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption httpRate(QStringLiteral("http-rate"),
                                      QStringLiteral("Pace of the --updates files in KiB/s (default 0: unpaced)."),
                                      QStringLiteral("KIBPS"), QStringLiteral("0"));
    const QCommandLineOption verbose(
        QStringLiteral("verbose"),
        QStringLiteral("Log connections, requests, replies and bad frames on standard error."));
    const QCommandLineOption wirelessVersion(
        QStringLiteral("wireless-version"),
        QStringLiteral("Firmware version of the wireless server behind the tunnel, two digits (default 25 for 2.5; "
                       "below 17 it pushes its device records)."),
        QStringLiteral("NN"));
    const QCommandLineOption tcu(
        QStringLiteral("tcu"),
        QStringLiteral("Also serve a TCU tag reader on a pseudo-terminal of its own; its path is printed on standard "
                       "output as \"tcu PATH\"."));
    const QCommandLineOption tcuTags(
        QStringLiteral("tcu-tags"),
        QStringLiteral("Tags (16 characters, comma-separated) the --tcu reader reads in turn once identified."),
        QStringLiteral("LIST"));
    const QCommandLineOption tcuEvery(QStringLiteral("tcu-every"),
                                      QStringLiteral("Milliseconds between two --tcu-tags reads (default 3000)."),
                                      QStringLiteral("MS"), QStringLiteral("3000"));
    for (const auto* o : {&tcu, &tcuTags, &tcuEvery})
        cli.addOption(*o);
    const QCommandLineOption bootVersion(QStringLiteral("boot-version"),
                                         QStringLiteral("Boot monitor version the identification reports (01.07)."),
                                         QStringLiteral("TEXT"));
    const QCommandLineOption bootImage(
        QStringLiteral("boot-image"),
        QStringLiteral("Write the firmware image received (boot monitor: the image; wireless server: its "
                       "records) to FILE when its end is acknowledged."),
        QStringLiteral("FILE"));
    const QCommandLineOption bootRefuse(
        QStringLiteral("boot-refuse"),
        QStringLiteral("Fault: the Nth group of 256 image bytes (wireless server: the Nth block) is refused once."),
        QStringLiteral("N"));
    const QCommandLineOption bootSilent(
        QStringLiteral("boot-silent"),
        QStringLiteral("Fault: the Nth group of 256 image bytes (wireless server: the Nth block) gets no answer once."),
        QStringLiteral("N"));
    const QCommandLineOption bootMute(QStringLiteral("boot-mute"),
                                      QStringLiteral("Fault: the boot monitor reads the records and never answers."));
    const QCommandLineOption bootRefuseAlways(
        QStringLiteral("boot-refuse-always"),
        QStringLiteral("Fault: from the Nth group of 256 image bytes (wireless server: the Nth block) on, every "
                       "one is refused, its resends too."),
        QStringLiteral("N"));
    const QCommandLineOption bootLate(
        QStringLiteral("boot-late"),
        QStringLiteral("Fault: the wireless server answers every boot step MS milliseconds late."),
        QStringLiteral("MS"));
    const QCommandLineOption refuseWrites(
        QStringLiteral("refuse-writes"),
        QStringLiteral("Fault: every write is refused (\"Erro Certificado inválido\"), logged in or not."));
    for (const auto* o :
         {&bootVersion, &bootImage, &bootRefuse, &bootSilent, &bootMute, &bootRefuseAlways, &bootLate, &refuseWrites})
        cli.addOption(*o);
    for (const auto* o : {&port,       &listen,          &discovery, &discoveryPort, &noTcp,           &pty,
                          &pace,       &firmware,        &family,    &seed,          &state,           &printState,
                          &still,      &noCert,          &fuellings, &drop,          &dropReply,       &corrupt,
                          &wrongCode,  &notify,          &split,     &latency,       &closeAfter,      &silent,
                          &updates,    &httpPort,        &httpRate,  &verbose,       &wirelessVersion, &fileFuellings,
                          &fileEvents, &fileIdentifiers, &fileBlock, &fileGap})
        cli.addOption(*o);
    cli.process(app);

    qln::sim::Options o;
    o.seed = static_cast<std::uint32_t>(cli.value(seed).toUInt());
    o.living = !cli.isSet(still);
    o.pace = cli.isSet(pace);
    o.verbose = cli.isSet(verbose);
    if (cli.isSet(drop))
        o.faults.dropEvery = number(cli, drop, 1, 1000000);
    if (cli.isSet(dropReply))
        o.faults.dropReplyEvery = number(cli, dropReply, 1, 1000000);
    if (cli.isSet(corrupt))
        o.faults.corruptEvery = number(cli, corrupt, 1, 1000000);
    if (cli.isSet(wrongCode))
        o.faults.wrongCodeEvery = number(cli, wrongCode, 1, 1000000);
    if (cli.isSet(notify))
        o.faults.notifyEvery = number(cli, notify, 1, 1000000);
    o.faults.split = cli.isSet(split);
    if (cli.isSet(latency))
        o.faults.latencyMs = number(cli, latency, 0, 600000);
    if (cli.isSet(closeAfter))
        o.faults.closeAfter = number(cli, closeAfter, 1, 1000000);
    o.faults.silent = cli.isSet(silent);
    if (cli.isSet(fileBlock))
        o.fileBlockBytes = number(cli, fileBlock, 1, 16 * 1024 * 1024);
    if (cli.isSet(fileGap))
        o.fileGapMs = number(cli, fileGap, 0, 60000);

    qln::sim::DemoDevice device(o);
    qln::sim::Simulator& sim = device.simulator();
    qln::sim::Station& st = sim.station();
    if (cli.isSet(state)) {
        QFile f(cli.value(state));
        if (!f.open(QIODevice::ReadOnly))
            fail(QStringLiteral("cannot read %1: %2").arg(f.fileName(), f.errorString()));
        const QString error = st.loadJson(f.readAll());
        if (!error.isEmpty())
            fail(QStringLiteral("%1: %2").arg(f.fileName(), error));
    }
    // The command line wins over the state file.
    if (cli.isSet(firmware))
        st.firmware = number(cli, firmware, 100, 25599);
    if (cli.isSet(family)) {
        const QString f = cli.value(family).toLower();
        if (f != QLatin1String("qui") && f != QLatin1String("orv"))
            fail(QStringLiteral("--family takes qui or orv"));
        st.family = f == QLatin1String("orv") ? qln::sim::Family::Orvanel : qln::sim::Family::Quillon;
    }
    if (cli.isSet(still))
        st.living = false;
    if (cli.isSet(refuseWrites))
        st.refuseWrites = true;
    if (cli.isSet(noCert)) {
        st.loggedIn = false;
        st.certificateDate = "00/00/00";
    }
    if (cli.isSet(wirelessVersion)) {
        const QString v = cli.value(wirelessVersion);
        bool ok = v.size() == 2 && v[0].isDigit() && v[1].isDigit() && v[0] != QLatin1Char('0');
        if (!ok)
            fail(QStringLiteral("--wireless-version takes two digits such as 17"));
        sim.responder().wireless().version = static_cast<std::uint8_t>(v.toUInt(nullptr, 16));
    }
    if (cli.isSet(bootVersion))
        st.info.bootVersion = cli.value(bootVersion).toLatin1().left(5);
    {
        qln::sim::BootMonitor& monitor = sim.responder().bootMonitor();
        qln::sim::FirmwareReceiver& receiver = sim.responder().wireless().firmware;
        if (cli.isSet(bootRefuse))
            monitor.refuseGroup = receiver.refuseBlock = number(cli, bootRefuse, 1, 1000000);
        if (cli.isSet(bootSilent))
            monitor.silentGroup = receiver.silentBlock = number(cli, bootSilent, 1, 1000000);
        if (cli.isSet(bootRefuseAlways)) {
            monitor.refuseGroup = receiver.refuseBlock = number(cli, bootRefuseAlways, 1, 1000000);
            monitor.refuseAlways = receiver.refuseAlways = true;
        }
        if (cli.isSet(bootLate))
            receiver.lateMs = number(cli, bootLate, 1, 600000);
        monitor.mute = cli.isSet(bootMute);
        if (cli.isSet(bootImage)) {
            const QString path = cli.value(bootImage);
            const auto save = [path](const QByteArray& bytes) {
                QSaveFile f(path);
                if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
                    std::fprintf(stderr, "qlnsim: cannot write %s\n", qPrintable(path));
            };
            monitor.onEnded = [save, &monitor] { save(monitor.image()); };
            receiver.onEnded = [save, &receiver] { save(receiver.records); };
        }
    }
    if (cli.isSet(fuellings))
        st.addFuellings(number(cli, fuellings, 0, qln::sim::Station::kRecordNumbers - 1));
    if (cli.isSet(fileFuellings) || cli.isSet(fileEvents) || cli.isSet(fileIdentifiers)) {
        qln::sim::GeneratedFiles g;
        if (cli.isSet(fileFuellings))
            g.fuellings = number(cli, fileFuellings, 0, 10000000);
        if (cli.isSet(fileEvents))
            g.events = number(cli, fileEvents, 0, 10000000);
        if (cli.isSet(fileIdentifiers))
            g.identifiers = number(cli, fileIdentifiers, 0, 10000000);
        sim.responder().setGeneratedFiles(g, o.seed);
    }
    if (cli.isSet(printState)) {
        out(QJsonDocument(st.toJson()).toJson(QJsonDocument::Indented).trimmed());
        return 0;
    }

    if (cli.isSet(discovery)) {
        if (cli.isSet(noTcp))
            fail(QStringLiteral("--discovery needs the TCP server (leave out --no-tcp)"));
        const QHostAddress address(cli.isSet(listen) ? cli.value(listen) : qln::sim::DemoDevice::kAddress);
        if (address.protocol() != QAbstractSocket::IPv4Protocol || !address.isLoopback())
            fail(QStringLiteral("--discovery answers on loopback only: --listen takes an address such as 127.0.0.2"));
        const int wanted = number(cli, port, 0, 65535);
        const int wantedUdp = number(cli, discoveryPort, 0, 65535);
        if (!device.start(address, static_cast<quint16>(wanted), static_cast<quint16>(wantedUdp), false))
            fail(device.errorString());
        out(QStringLiteral("listening on %1:%2").arg(address.toString()).arg(device.tcpPort()).toLocal8Bit());
        out(QStringLiteral("discovery on %1:%2").arg(address.toString()).arg(device.discoveryPort()).toLocal8Bit());
    } else if (!cli.isSet(noTcp)) {
        const QHostAddress address(cli.value(listen));
        if (address.isNull())
            fail(QStringLiteral("--listen takes an address such as 127.0.0.1"));
        const int wanted = number(cli, port, 0, 65535);
        const quint16 got = sim.listenTcp(static_cast<quint16>(wanted), address);
        if (got == 0)
            fail(QStringLiteral("cannot listen on %1:%2").arg(address.toString()).arg(wanted));
        out(QStringLiteral("listening on %1:%2").arg(address.toString()).arg(got).toLocal8Bit());
    } else if (!cli.isSet(pty)) {
        fail(QStringLiteral("--no-tcp needs --pty"));
    }
    qln::sim::HttpFiles http;
    if (cli.isSet(updates)) {
        const QHostAddress address(cli.isSet(listen) || !cli.isSet(discovery) ? cli.value(listen)
                                                                              : qln::sim::DemoDevice::kAddress);
        const int wanted = number(cli, httpPort, 0, 65535);
        http.setBytesPerSecond(qint64{number(cli, httpRate, 0, 1000000)} * 1024);
        if (!address.isLoopback() || http.listen(address, static_cast<quint16>(wanted)) == 0)
            fail(QStringLiteral("--updates serves on loopback only and could not listen on %1:%2")
                     .arg(address.toString())
                     .arg(wanted));
        const QUrl list = qln::sim::putDemoUpdates(http, qln::versionText());
        out("updates on " + list.toString().toLocal8Bit());
    }
    if (cli.isSet(pty)) {
        const QString path = sim.openPty();
        if (path.isEmpty())
            fail(QStringLiteral("cannot open a pseudo-terminal"));
        out(path.toLocal8Bit());
    }
    qln::sim::TcuReader reader;
    if (cli.isSet(tcu)) {
        const QString path = reader.open();
        if (path.isEmpty())
            fail(QStringLiteral("cannot open a pseudo-terminal for the TCU reader"));
        QStringList tags;
        for (const QString& t : cli.value(tcuTags).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (t.trimmed().size() != 16)
                fail(QStringLiteral("--tcu-tags: a tag has 16 characters: ") + t);
            tags << t.trimmed();
        }
        reader.playTags(tags, number(cli, tcuEvery, 10, 3600000));
        out("tcu " + path.toLocal8Bit());
    }
    return app.exec();
}
