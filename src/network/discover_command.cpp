/*
 * Runs discovery from the command line and renders what it found as a plain text table.
 * runDiscoverCommand turns seconds into milliseconds and uses the discovery port both to bind and
 * to reach devices. runDiscoverCommandMs drives a NetTracker from a 50 ms timer inside a local
 * event loop that quits after the given time, echoing each distinct status message once, and then
 * prints discoverTable's output. The exit code depends only on whether the tracker ever reached
 * the Searching step.
 */
#include "network/discover_command.h"

#include "network/net_datagrams.h"
#include "network/net_text.h"
#include "network/net_tracker.h"

#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

namespace qln {

QString discoverTable(const NetTracker& tracker)
{
    const QStringList headers{QStringLiteral("Endereço IP"),    QStringLiteral("Endereço MAC"),
                              QStringLiteral("Nome (NetBios)"), QStringLiteral("Nr Série"),
                              QStringLiteral("Versão"),         QStringLiteral("Máscara"),
                              QStringLiteral("DHCP"),           QStringLiteral("Gateway")};
    // The header is row 0, so the column widths below also cover the header texts.
    QList<QStringList> rows{headers};
    for (const NetTrackerDevice& d : tracker.devices())
        rows.append(
            {d.ipText, d.macText, d.hostName, d.serialText, d.versionText, d.maskText, d.dhcpText, d.gatewayText});
    QList<int> widths(headers.size(), 0);
    for (const QStringList& row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], static_cast<int>(row[c].size()));
    }
    QString out;
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c)
                line += QStringLiteral("  ");
            // Each cell is padded to its column width, so every column starts at the same place on
            // every line.
            line += padText(row[c], widths[c], QLatin1Char(' '), QLatin1Char('R'));
        }
        // Padding the last cells would leave trailing spaces; they are chopped so each line ends
        // at its last text.
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        out += line + QLatin1Char('\n');
    }
    return out;
}

int runDiscoverCommandMs(int milliseconds, const QStringList& interfaces, QTextStream& out, QTextStream* err,
                         quint16 bindPort, quint16 devicePort)
{
    // With no err stream, problems are written into the same stream as the table.
    QTextStream& problems = err ? *err : out;
    if (interfaces.isEmpty()) {
        problems
            << "Nenhuma interface de rede foi indicada: use --discovery-interface NOME (por exemplo lo ou eth0).\n";
        problems.flush();
        return 1;
    }
    SteadyClock clock;
    NetTracker tracker(clock);
    tracker.setInterfaces(interfaces);
    tracker.setBindPort(bindPort);
    tracker.setDevicePort(devicePort);

    QStringList shown;
    QObject::connect(&tracker, &NetTracker::status, [&](const QString& message, std::uint32_t) {
        // A CRLF inside a message is flattened to a space so each message takes one output line;
        // the colour argument is not used here.
        const QString text = QString(message).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        if (!shown.contains(text)) { // a retried failure is told once
            shown << text;
            problems << text << '\n';
            problems.flush();
        }
    });
    bool opened = false;
    QTimer timer;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        tracker.tick();
        // The flag latches: once any tick has seen Searching or a later step, a later failure no
        // longer makes the result 1.
        opened = opened || tracker.step() >= NetTracker::Searching;
    });
    tracker.start();
    timer.start();
    QEventLoop loop;
    // At least 1 ms, so a zero or negative time still arms the quit timer and the loop ends.
    QTimer::singleShot(std::max(milliseconds, 1), &loop, &QEventLoop::quit);
    loop.exec();
    timer.stop();

    // The socket never opened: no table is printed, and the reason, if the tracker gave one, was
    // already written by the status handler.
    if (!opened)
        return 1;
    out << discoverTable(tracker);
    if (tracker.listed() == 0)
        out << "Nenhum dispositivo foi encontrado...\n";
    out.flush();
    return 0;
}

int runDiscoverCommand(int seconds, const QStringList& interfaces, QTextStream& out, QTextStream* err)
{
    // Seconds below 1 become 1.
    return runDiscoverCommandMs(std::max(seconds, 1) * 1000, interfaces, out, err, discovery::kPort, discovery::kPort);
}

} // namespace qln
