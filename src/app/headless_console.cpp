#include "app/headless_console.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

namespace qln {

HeadlessConsole::HeadlessConsole(ConsoleCore& core, QTextStream& out, QObject* parent)
    : QObject(parent), core_(core), out_(out)
{
    core_.session().setStatusLine(this);
    core_.session().setUi(this);
    core_.link().setStatusLine(this);
    core_.link().setUi(this);
    connect(&core_.session(), &Session::connectedChanged, this, [this](bool connected) {
        if (!connected)
            say(QStringLiteral("desconectado"));
    });
    connect(&core_.models().nozzles, &NozzleTable::cellChanged, this, [this] {
        // One line per burst of changes (a status reply changes many cells).
        if (nozzleLinePending_)
            return;
        nozzleLinePending_ = true;
        QTimer::singleShot(0, this, &HeadlessConsole::nozzlesChanged);
    });
}

HeadlessConsole::~HeadlessConsole()
{
    core_.session().setStatusLine(nullptr);
    core_.session().setUi(nullptr);
    core_.link().setStatusLine(nullptr);
    core_.link().setUi(nullptr);
}

QString HeadlessConsole::nozzleLine(const NozzleTable& table)
{
    int last = 0;
    for (int n = 1; n <= NozzleTable::kNozzles; ++n) {
        const char c = table.cell(n).statusChar;
        if (c != 0 && c != 'N')
            last = n;
    }
    QString line;
    for (int n = 1; n <= last; ++n) {
        const char c = table.cell(n).statusChar;
        line += c == 0 ? QLatin1Char('-') : QLatin1Char(c);
    }
    return line;
}

void HeadlessConsole::nozzlesChanged()
{
    nozzleLinePending_ = false;
    const QString line = nozzleLine(core_.models().nozzles);
    if (line == lastNozzleLine_)
        return;
    lastNozzleLine_ = line;
    say(QStringLiteral("bicos: ") + line);
}

void HeadlessConsole::say(const QString& text)
{
    out_ << QDateTime::currentDateTime().toString(Qt::ISODate) << " # " << text << Qt::endl;
}

void HeadlessConsole::showStatusMessage(const QString& text, std::uint32_t, int, int)
{
    out_ << QDateTime::currentDateTime().toString(Qt::ISODate) << " - " << text << Qt::endl;
}

void HeadlessConsole::setPortLabel(const QString& text)
{
    say(text);
}

void HeadlessConsole::serialPortStuck(const QString& text)
{
    say(text.simplified());
    QCoreApplication::exit(3);
}

void HeadlessConsole::linkUp()
{
    say(QStringLiteral("conectado"));
}

void HeadlessConsole::serialPortFailed()
{
    say(QStringLiteral("Problema ao se conectar a Porta Serial! Verifique se a porta é correta!"));
}

void HeadlessConsole::identified(const Identification& id, bool newDevice)
{
    if (newDevice)
        say(QStringLiteral("equipamento %1, firmware %2").arg(id.serialNumber, id.firmwareText));
}

} // namespace qln
