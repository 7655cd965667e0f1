// QLNConsole: console for a fuel-station concentrator.
#include "app/connect_target.h"
#include "app/console_wiring.h"
#include "app/headless_console.h"
#include "app/portuguese.h"
#include "network/discover_command.h"
#include "network/form_connection.h"
#include "platform/version.h"
#include "session/console_core.h"
#include "sim/demo_device.h"
#include "ui/main/main_window.h"
#include "ui/main/notice.h"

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
        if (a == "--headless" || a == "--discover" || a == "--discover-seconds" || a.startsWith("--discover-seconds=")
            || a == "--help" || a == "-h" || a == "--help-all" || a == "--version" || a == "-v")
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

    // Before any text is made: the help, the buttons and every date read
    // Brazilian Portuguese.
    QString noTranslations;
    if (!qln::usePortuguese(*app, &noTranslations))
        err << "qlnconsole: aviso: " << noTranslations << Qt::endl;

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Console de serviço para o concentrador Quillon."));
    const QCommandLineOption helpOpt = cli.addHelpOption();
    const QCommandLineOption versionOpt = cli.addVersionOption();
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
    for (const QCommandLineOption* o :
         {&connectOpt, &demoOpt, &logOpt, &headlessOpt, &discoverOpt, &discoverSecondsOpt, &interfaceOpt})
        cli.addOption(*o);
    cli.addPositionalArgument(QStringLiteral("segundos"), QStringLiteral("Tempo de --discover."),
                              QStringLiteral("[segundos]"));
    // Errors of the command line are collected: without windows they end
    // the program, with windows they are shown in the window as well.
    QStringList usageErrors;
    if (!cli.parse(app->arguments()))
        usageErrors << cli.errorText();
    else if (cli.isSet(helpOpt))
        cli.showHelp(0);
    else if (cli.isSet(versionOpt))
        cli.showVersion();

    const bool windows = qobject_cast<QApplication*>(app.get()) != nullptr;
    if (!usageErrors.isEmpty() && !windows) {
        err << "qlnconsole: " << usageErrors.constFirst() << '\n';
        return qln::HeadlessConsole::kExitUsage;
    }

    // --- discovery: print the table and leave
    if (usageErrors.isEmpty() && (cli.isSet(discoverOpt) || cli.isSet(discoverSecondsOpt))) {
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
    if (usageErrors.isEmpty() && !cli.positionalArguments().isEmpty())
        usageErrors << QStringLiteral("argumento inesperado: ") + cli.positionalArguments().constFirst();

    std::optional<qln::ConnectTarget> target;
    if (usageErrors.isEmpty() && cli.isSet(connectOpt)) {
        QString why;
        target = qln::parseConnectTarget(cli.value(connectOpt), &why);
        if (!target)
            usageErrors << QStringLiteral("--connect: ") + why;
        else if (cli.isSet(demoOpt))
            usageErrors << QStringLiteral("use --connect ou --demo, não os dois");
        if (!usageErrors.isEmpty())
            target.reset();
    }
    for (const QString& e : std::as_const(usageErrors))
        err << "qlnconsole: " << e << '\n';
    err.flush();
    if (!usageErrors.isEmpty() && !windows)
        return qln::HeadlessConsole::kExitUsage;

    // The simulated concentrator of the demo lives in this process, on a
    // loopback address only, and answers discovery there too.
    std::unique_ptr<qln::sim::DemoDevice> demo;
    if (usageErrors.isEmpty() && cli.isSet(demoOpt)) {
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
        if (target->kind == qln::ConnectTarget::Tcp) {
            core.connectTcp(target->host, target->port);
        } else {
            // This port and no other: one that is missing or refused ends
            // the attempt instead of opening another.
            core.hw().setLogFlag(qln::ComHw::kManualPort, true);
            core.connectSerial(target->device, true);
        }
    };

    if (cli.isSet(headlessOpt)) {
        qln::HeadlessConsole headless(core, out, &err);
        QObject::connect(&headless, &qln::HeadlessConsole::finished, app.get(), [&app](int code) { app->exit(code); });
        startTarget();
        return app->exec();
    }

    qln::MainWindow window(core);
    qln::FormConnection dialog(core, &window);
    qln::attachConnectionDialog(window, dialog, demo.get());
    showMainWindow(window);
    if (!usageErrors.isEmpty()) {
        const QString text = QStringLiteral("Erro na linha de comando:\n") + usageErrors.join(QLatin1Char('\n'));
        window.showStatusMessage(usageErrors.join(QStringLiteral("; ")), qln::rgb::kRed, 10000);
        qln::showNotice(&window, QStringLiteral("QLNConsole"), text, QMessageBox::Critical);
    }
    startTarget();
    return app->exec();
}
