// QLNConsole: console for a fuel-station concentrator.
#include "app/connect_target.h"
#include "app/console_wiring.h"
#include "app/headless_console.h"
#include "network/discover_command.h"
#include "network/form_connection.h"
#include "platform/version.h"
#include "records/export_command.h"
#include "records/live_columns.h"
#include "session/console_core.h"
#include "sim/demo_device.h"
#include "ui/main/main_window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QScreen>
#include <QTextStream>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

// Windows or not: decided before the application object exists.
bool wantsWindows(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--headless" || a == "--export" || a.startsWith("--export=") || a == "--discover"
            || a == "--discover-seconds" || a.startsWith("--discover-seconds=") || a == "--help" || a == "-h"
            || a == "--help-all" || a == "--version" || a == "-v")
            return false;
    }
    return true;
}

void showMainWindow(QMainWindow& w)
{
    const QScreen* screen = w.screen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    if (room.isValid() && (room.width() < w.width() || room.height() < w.height()))
        w.showMaximized();
    else
        w.show();
}

} // namespace

int main(int argc, char** argv)
{
    std::unique_ptr<QCoreApplication> app;
    if (wantsWindows(argc, argv))
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("QLNConsole"));
    QCoreApplication::setApplicationVersion(qln::versionText());

    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Console de serviço para o concentrador Quillon."));
    cli.addHelpOption();
    cli.addVersionOption();
    const QCommandLineOption connectOpt(
        QStringLiteral("connect"),
        QStringLiteral("Conecta ao iniciar: tcp:ENDEREÇO[:PORTA] (porta %1 se omitida) ou serial:PORTA "
                       "(ttyUSB0 ou /dev/ttyUSB0).")
            .arg(qln::kDefaultTcpPort),
        QStringLiteral("destino"));
    const QCommandLineOption demoOpt(QStringLiteral("demo"),
                                     QStringLiteral("Conecta ao concentrador simulado embutido (só nesta máquina)."));
    const QCommandLineOption logOpt(QStringLiteral("traffic-log"),
                                    QStringLiteral("Grava o tráfego (quadros enviados e respostas) no arquivo."),
                                    QStringLiteral("arquivo"));
    const QCommandLineOption headlessOpt(
        QStringLiteral("headless"),
        QStringLiteral("Roda sem janelas; cada mensagem da linha de status vira uma linha na saída padrão."));
    const QCommandLineOption discoverOpt(
        QStringLiteral("discover"),
        QStringLiteral("Procura equipamentos na rede por SEGUNDOS (argumento opcional, padrão %1), "
                       "imprime a tabela e sai.")
            .arg(qln::kDefaultDiscoverSeconds));
    const QCommandLineOption discoverSecondsOpt(QStringLiteral("discover-seconds"),
                                                QStringLiteral("Como --discover, pelo tempo dado."),
                                                QStringLiteral("segundos"));
    const QCommandLineOption interfaceOpt(
        QStringLiteral("discovery-interface"),
        QStringLiteral("Interface de rede da procura (repetível; obrigatória com --discover)."),
        QStringLiteral("nome"));
    const QCommandLineOption exportOpt(
        QStringLiteral("export"),
        QStringLiteral("Lê o arquivo de registros do tipo dado (fuellings, events, mqtt-events, identifiers, "
                       "configuration ou nozzle-codes), grava o CSV de --out e sai: 0 só quando o fim do arquivo "
                       "chegou. Precisa de --connect ou --demo."),
        QStringLiteral("tipo"));
    const QCommandLineOption lastOpt(QStringLiteral("last"),
                                     QStringLiteral("Com --export events ou mqtt-events: só os N mais recentes."),
                                     QStringLiteral("N"));
    const QCommandLineOption outOpt(QStringLiteral("out"), QStringLiteral("O arquivo CSV de --export."),
                                    QStringLiteral("arquivo"));
    const QCommandLineOption liveOpt(
        QStringLiteral("live-fuellings"),
        QStringLiteral("Liga a leitura de abastecimentos e acrescenta cada abastecimento lido ao arquivo CSV, "
                       "linha a linha."),
        QStringLiteral("arquivo"));
    for (const QCommandLineOption* o : {&connectOpt, &demoOpt, &logOpt, &headlessOpt, &discoverOpt, &discoverSecondsOpt,
                                        &interfaceOpt, &exportOpt, &lastOpt, &outOpt, &liveOpt})
        cli.addOption(*o);
    cli.addPositionalArgument(QStringLiteral("segundos"), QStringLiteral("Tempo de --discover."),
                              QStringLiteral("[segundos]"));
    cli.process(*app);

    // --- discovery: print the table and leave
    if (cli.isSet(discoverOpt) || cli.isSet(discoverSecondsOpt)) {
        int seconds = qln::kDefaultDiscoverSeconds;
        QString secondsText = cli.value(discoverSecondsOpt);
        if (secondsText.isEmpty() && !cli.positionalArguments().isEmpty())
            secondsText = cli.positionalArguments().constFirst();
        if (cli.positionalArguments().size() > 1) {
            err << "qlnconsole: argumentos demais\n";
            return 2;
        }
        if (!secondsText.isEmpty()) {
            bool ok = false;
            seconds = secondsText.toInt(&ok);
            if (!ok || seconds < 1) {
                err << "qlnconsole: tempo de procura inválido: " << secondsText << '\n';
                return 2;
            }
        }
        const QStringList interfaces = cli.values(interfaceOpt);
        if (interfaces.isEmpty()) {
            err << "qlnconsole: --discover precisa de --discovery-interface NOME "
                   "(nada é enviado sem uma interface escolhida)\n";
            return 2;
        }
        return qln::runDiscoverCommand(seconds, interfaces, out, &err);
    }
    if (!cli.positionalArguments().isEmpty()) {
        err << "qlnconsole: argumento inesperado: " << cli.positionalArguments().constFirst() << '\n';
        return 2;
    }

    std::optional<qln::ConnectTarget> target;
    if (cli.isSet(connectOpt)) {
        QString why;
        target = qln::parseConnectTarget(cli.value(connectOpt), &why);
        if (!target) {
            err << "qlnconsole: --connect: " << why << '\n';
            return 2;
        }
        if (cli.isSet(demoOpt)) {
            err << "qlnconsole: use --connect ou --demo, não os dois\n";
            return 2;
        }
    }

    char exportKind = 0;
    int exportCount = 0;
    if (cli.isSet(exportOpt)) {
        const QString why = qln::ExportCommand::checkOptions(cli.value(exportOpt), cli.value(lastOpt),
                                                             cli.value(outOpt), &exportKind, &exportCount);
        if (!why.isEmpty()) {
            err << "qlnconsole: " << why << '\n';
            return qln::ExportCommand::kUsage;
        }
        if (!target && !cli.isSet(demoOpt)) {
            err << "qlnconsole: --export precisa de --connect ou --demo\n";
            return qln::ExportCommand::kUsage;
        }
        if (cli.isSet(liveOpt)) {
            err << "qlnconsole: use --export ou --live-fuellings, não os dois\n";
            return qln::ExportCommand::kUsage;
        }
    } else if (cli.isSet(lastOpt) || cli.isSet(outOpt)) {
        err << "qlnconsole: --last e --out só valem com --export\n";
        return qln::ExportCommand::kUsage;
    }

    // The simulated concentrator of the demo lives in this process, on a
    // loopback address only, and answers discovery there too.
    std::unique_ptr<qln::sim::DemoDevice> demo;
    if (cli.isSet(demoOpt)) {
        demo = std::make_unique<qln::sim::DemoDevice>();
        if (!demo->start()) {
            err << "qlnconsole: o concentrador simulado não pôde ser iniciado: " << demo->errorString() << '\n';
            return 1;
        }
        target = qln::ConnectTarget{qln::ConnectTarget::Tcp, demo->address().toString(), demo->tcpPort(), QString()};
    }

    qln::SteadyClock clock;
    qln::ConsoleCore core(clock);
    if (demo)
        core.setLoopbackOnly(true);
    if (cli.isSet(logOpt) && !core.trafficLog().setFile(cli.value(logOpt)))
        err << "qlnconsole: não foi possível abrir o arquivo de tráfego " << cli.value(logOpt) << Qt::endl;

    auto startTarget = [&] {
        if (!target)
            return;
        if (target->kind == qln::ConnectTarget::Tcp)
            core.connectTcp(target->host, target->port);
        else
            core.connectSerial(target->device, true);
    };

    if (exportKind != 0) {
        qln::ExportCommand job(core, exportKind, exportCount, cli.value(outOpt), err);
        QObject::connect(&job, &qln::ExportCommand::done, app.get(), [&app](int code) { app->exit(code); });
        startTarget();
        job.start();
        return app->exec();
    }

    // --live-fuellings: every fuelling read goes to the file as it comes.
    qln::LiveFuellingCsv liveCsv;
    if (cli.isSet(liveOpt)) {
        QString why;
        if (!liveCsv.open(cli.value(liveOpt), &why)) {
            err << "qlnconsole: --live-fuellings: " << cli.value(liveOpt) << ": " << why << '\n';
            return 2;
        }
        qln::LiveFuellings& list = core.models().fuellings;
        QObject::connect(&list, &qln::LiveFuellings::added, &list, [&list, &liveCsv, &err](int index) {
            if (!liveCsv.append(list.rows()[static_cast<std::size_t>(index)]))
                err << "qlnconsole: --live-fuellings: " << liveCsv.errorString() << Qt::endl;
        });
        list.setReadingEnabled(true);
    }

    if (cli.isSet(headlessOpt)) {
        qln::HeadlessConsole headless(core, out);
        startTarget();
        return app->exec();
    }

    qln::MainWindow window(core);
    qln::FormConnection dialog(core, &window);
    qln::attachConnectionDialog(window, dialog, demo.get());
    showMainWindow(window);
    startTarget();
    return app->exec();
}
