// QLNConsole: console for a fuel-station concentrator.
#include "app/connect_target.h"
#include "app/console_wiring.h"
#include "app/headless_console.h"
#include "app/portuguese.h"
#include "firmware/download_command.h"
#include "firmware/downloads_window.h"
#include "firmware/upgrade_command.h"
#include "network/discover_command.h"
#include "network/form_connection.h"
#include "platform/version.h"
#include "records/config/config_import_command.h"
#include "records/export_command.h"
#include "records/import_command.h"
#include "records/live_columns.h"
#include "session/console_core.h"
#include "sim/demo_device.h"
#include "sim/http_files.h"
#include "tools/tcu_command.h"
#include "tools/tcu_link.h"
#include "ui/main/app_files.h"
#include "ui/main/main_window.h"
#include "ui/main/notice.h"
#include "views/info_command.h"
#include "wireless/wireless_network.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QScreen>
#include <QTextStream>
#include <QUrl>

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
            || a == "--help-all" || a == "--version" || a == "-v" || a == "--download" || a.startsWith("--download=")
            || a == "--import-config" || a.startsWith("--import-config=") || a == "--upgrade"
            || a.startsWith("--upgrade=") || a == "--info" || a == "--import-identifiers"
            || a.startsWith("--import-identifiers="))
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
    const QCommandLineOption exportOpt(
        QStringLiteral("export"),
        QStringLiteral("Lê o arquivo de registros do tipo dado (fuellings, events, mqtt-events, identifiers, "
                       "configuration ou nozzle-codes), grava o CSV de --out e sai: 0 só quando o fim do arquivo "
                       "chegou. Precisa de --connect ou --demo."),
        QStringLiteral("tipo"));
    const QCommandLineOption importIdsOpt(
        QStringLiteral("import-identifiers"),
        QStringLiteral("Confere o arquivo de identificadores inteiro, grava-o no concentrador linha a linha "
                       "(progresso na saída de erro) e sai: 0 todos gravados, 3 interrompido, 4 alguma linha "
                       "recusada, 5 arquivo inválido (nada gravado). Precisa de --connect ou --demo."),
        QStringLiteral("arquivo"));
    const QCommandLineOption lastOpt(QStringLiteral("last"),
                                     QStringLiteral("Com --export events ou mqtt-events: só os N mais recentes."),
                                     QStringLiteral("N"));
    const QCommandLineOption liveOpt(
        QStringLiteral("live-fuellings"),
        QStringLiteral("Liga a leitura de abastecimentos e acrescenta cada abastecimento lido ao arquivo CSV, "
                       "linha a linha."),
        QStringLiteral("arquivo"));
    const QCommandLineOption certificateOpt(
        QStringLiteral("certificate"),
        QStringLiteral("Carrega o certificado digital do arquivo (.pfx ou .crt) ao iniciar e faz o login assim "
                       "que conectar."),
        QStringLiteral("arquivo"));
    const QCommandLineOption consultOpt(QStringLiteral("consult"),
                                        QStringLiteral("Inicia no modo consulta (somente leitura)."));
    const QCommandLineOption logoffOpt(
        QStringLiteral("logoff"),
        QStringLiteral("Faz o logoff assim que conectar; com --headless, sai em seguida (0 logoff aceito, "
                       "1 recusado ou sem resposta)."));
    const QCommandLineOption updateListOpt(
        QStringLiteral("update-list"),
        QStringLiteral("Endereço (http/https) da lista de atualizações; sem ele nenhuma lista é buscada."),
        QStringLiteral("endereço"));
    const QCommandLineOption downloadOpt(
        QStringLiteral("download"),
        QStringLiteral("Baixa o arquivo do endereço para --out ARQUIVO (progresso na saída de erro) e sai."),
        QStringLiteral("endereço"));
    const QCommandLineOption outOpt(QStringLiteral("out"),
                                    QStringLiteral("O arquivo CSV de --export, ou o destino de --download."),
                                    QStringLiteral("arquivo"));
    const QCommandLineOption tcuOpt(
        QStringLiteral("tcu"),
        QStringLiteral("Com --headless: procura o leitor TCU na porta dada (ttyUSB1, /dev/ttyUSB1) ou em todas "
                       "(auto, menos a do concentrador) e imprime cada tag lida, uma por linha."),
        QStringLiteral("porta"));
    const QCommandLineOption tcuCountOpt(QStringLiteral("tcu-count"),
                                         QStringLiteral("Com --tcu: sai após N leituras (0 se todas deram certo)."),
                                         QStringLiteral("N"));
    const QCommandLineOption tcuRecordOpt(
        QStringLiteral("tcu-record"),
        QStringLiteral("Com --tcu: grava cada tag lida no concentrador com a permissão e o tipo dados (ex.: 27)."),
        QStringLiteral("PT"));
    for (const QCommandLineOption* o : {&tcuOpt, &tcuCountOpt, &tcuRecordOpt})
        cli.addOption(*o);
    const QCommandLineOption importConfigOpt(
        QStringLiteral("import-config"),
        QStringLiteral("Confere o arquivo de configuração inteiro, salva a configuração atual do concentrador na "
                       "pasta do equipamento, apaga-a e grava a do arquivo; sai com 0 só quando todas as posições "
                       "foram gravadas. Precisa de --connect ou --demo."),
        QStringLiteral("arquivo"));
    cli.addOption(importConfigOpt);
    const QCommandLineOption upgradeOpt(
        QStringLiteral("upgrade"),
        QStringLiteral("Envia o arquivo de boot (.bin) ao concentrador ou ao servidor wireless (progresso na saída "
                       "de erro) e sai: 0 só quando o equipamento confirmou o fim. Precisa de --connect ou --demo."),
        QStringLiteral("arquivo"));
    const QCommandLineOption bootKeyOpt(
        QStringLiteral("boot-key"),
        QStringLiteral("Chave (8 dígitos hexadecimais) do cabeçalho dos arquivos de boot; padrão %1.")
            .arg(qln::bootKeyText(qln::kDefaultBootKey)),
        QStringLiteral("HEX8"));
    const QCommandLineOption infoOpt(
        QStringLiteral("info"),
        QStringLiteral("Lê as informações e o diagnóstico do equipamento (um ciclo de leitura), escreve-os na saída "
                       "padrão e sai: 0 quando lidos. Precisa de --connect ou --demo."));
    for (const QCommandLineOption* o :
         {&connectOpt,   &demoOpt,        &logOpt,       &headlessOpt, &discoverOpt,   &discoverSecondsOpt,
          &interfaceOpt, &certificateOpt, &consultOpt,   &logoffOpt,   &updateListOpt, &downloadOpt,
          &outOpt,       &exportOpt,      &importIdsOpt, &lastOpt,     &liveOpt,       &upgradeOpt,
          &bootKeyOpt,   &infoOpt})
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

    // Each job runs alone: two of them in one run would share the link and
    // the exit code could tell of only one.
    QStringList jobs;
    for (const QCommandLineOption* o : {&exportOpt, &importConfigOpt, &importIdsOpt, &upgradeOpt, &infoOpt, &liveOpt,
                                        &tcuOpt, &downloadOpt, &discoverOpt}) {
        if (cli.isSet(*o))
            jobs << QStringLiteral("--") + o->names().constFirst();
    }
    // A headless console may feed its fuellings to a file while it runs
    // the TCU reader: both go on until it is stopped.
    if (jobs.size() == 2 && cli.isSet(liveOpt) && cli.isSet(tcuOpt))
        jobs.removeLast();
    if (jobs.size() > 1) {
        err << "qlnconsole: uma tarefa por vez: " << jobs.join(QStringLiteral(", ")) << '\n';
        return qln::HeadlessConsole::kExitUsage;
    }

    // --- one download: progress on standard error, the result as exit code
    if (cli.isSet(downloadOpt) || (cli.isSet(outOpt) && !cli.isSet(exportOpt))) {
        if (!cli.isSet(downloadOpt) || !cli.isSet(outOpt) || cli.isSet(exportOpt)) {
            err << "qlnconsole: use --out ARQUIVO com --download ENDEREÇO ou com --export TIPO\n";
            return 2;
        }
        if (!cli.positionalArguments().isEmpty()) {
            err << "qlnconsole: argumento inesperado: " << cli.positionalArguments().constFirst() << '\n';
            return 2;
        }
        return qln::runDownloadCommand(cli.value(downloadOpt), cli.value(outOpt), err);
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

    QUrl updateList;
    if (cli.isSet(updateListOpt)) {
        updateList = QUrl(cli.value(updateListOpt).trimmed(), QUrl::StrictMode);
        const QString scheme = updateList.scheme();
        if (!updateList.isValid() || updateList.host().isEmpty()
            || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            err << "qlnconsole: --update-list: endereço inválido (use http:// ou https://): "
                << cli.value(updateListOpt) << '\n';
            return 2;
        }
    }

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
        if (cli.isSet(importConfigOpt)) {
            err << "qlnconsole: use --export ou --import-config, não os dois\n";
            return qln::ExportCommand::kUsage;
        }
    } else if (cli.isSet(lastOpt) || cli.isSet(outOpt)) {
        err << "qlnconsole: --last e --out só valem com --export\n";
        return qln::ExportCommand::kUsage;
    }

    if (cli.isSet(importConfigOpt) && !target && !cli.isSet(demoOpt)) {
        err << "qlnconsole: --import-config precisa de --connect ou --demo\n";
        return qln::ConfigImportCommand::kUsage;
    }
    if (cli.isSet(importIdsOpt)) {
        if (!target && !cli.isSet(demoOpt)) {
            err << "qlnconsole: --import-identifiers precisa de --connect ou --demo\n";
            return qln::ImportIdentifiersCommand::kUsage;
        }
        if (exportKind != 0 || cli.isSet(liveOpt)) {
            err << "qlnconsole: use --import-identifiers sozinho, sem --export nem --live-fuellings\n";
            return qln::ImportIdentifiersCommand::kUsage;
        }
    }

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
    if (cli.isSet(logoffOpt) && cli.isSet(certificateOpt)) {
        err << "qlnconsole: use --certificate ou --logoff, não os dois\n";
        return 2;
    }
    if (cli.isSet(consultOpt))
        core.session().setAccessMode(qln::AccessMode::Consult);
    // The certificate's status texts go to the status line (or standard
    // output); a file that is no certificate is said here too.
    QString statusText;
    const auto loadCertificate = [&]() -> bool {
        if (!cli.isSet(certificateOpt))
            return true;
        const QMetaObject::Connection said = QObject::connect(&core.session(), &qln::Session::statusMessage,
                                                              [&statusText](const QString& t) { statusText = t; });
        const bool ok = core.certificates().loadFile(cli.value(certificateOpt));
        QObject::disconnect(said);
        if (ok)
            err << "qlnconsole: certificado carregado; o login segue a conexão" << Qt::endl;
        else
            err << "qlnconsole: --certificate " << cli.value(certificateOpt) << ": " << statusText << Qt::endl;
        return ok;
    };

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

    if (cli.isSet(importConfigOpt)) {
        qln::ConfigImportCommand job(core, cli.value(importConfigOpt), err);
        QObject::connect(&job, &qln::ConfigImportCommand::done, app.get(), [&app](int code) { app->exit(code); });
        // The backup goes to the device's working folder, known once it is identified.
        QObject::connect(&core.session(), &qln::Session::identified, &job, [&job](const qln::Identification& id, bool) {
            const qln::AppFiles files = qln::makeAppFiles(QCoreApplication::applicationDirPath());
            qln::createAppFiles(files);
            job.setBackupFolder(qln::makeDeviceLogFolder(files, id.deviceKey));
        });
        if (!loadCertificate())
            return qln::ConfigImportCommand::kUsage;
        if (!job.start())
            return qln::ConfigImportCommand::kBadFile;
        startTarget();
        return app->exec();
    }

    if (exportKind != 0) {
        qln::ExportCommand job(core, exportKind, exportCount, cli.value(outOpt), err);
        QObject::connect(&job, &qln::ExportCommand::done, app.get(), [&app](int code) { app->exit(code); });
        startTarget();
        job.start();
        return app->exec();
    }

    // --upgrade: one boot file to the device; the exit code tells the end.
    qln::BootKey bootKey = qln::kDefaultBootKey;
    if (cli.isSet(bootKeyOpt)) {
        const auto key = qln::parseBootKey(cli.value(bootKeyOpt).trimmed());
        if (!key) {
            err << "qlnconsole: --boot-key: use 8 dígitos hexadecimais (por exemplo "
                << qln::bootKeyText(qln::kDefaultBootKey) << ")\n";
            return qln::UpgradeCommand::kUsage;
        }
        bootKey = *key;
    }
    if (cli.isSet(upgradeOpt)) {
        if (!target) {
            err << "qlnconsole: --upgrade precisa de --connect ou --demo\n";
            return qln::UpgradeCommand::kUsage;
        }
        qln::WirelessNetwork wireless(core.session(), core.models());
        wireless.install();
        qln::FirmwareTransfer transfer(core.session());
        transfer.setBootKey(bootKey);
        const auto serverVersion = [&wireless] { return int{wireless.engine().serverVersion()}; };
        transfer.setServerVersion(serverVersion);
        qln::UpgradeCommand job(core, transfer, cli.value(upgradeOpt), err, serverVersion);
        QObject::connect(&job, &qln::UpgradeCommand::done, app.get(), [&app](int code) { app->exit(code); });
        job.start();
        startTarget();
        return app->exec();
    }

    if (cli.isSet(importIdsOpt)) {
        qln::ImportIdentifiersCommand job(core, cli.value(importIdsOpt), err);
        QObject::connect(&job, &qln::ImportIdentifiersCommand::done, app.get(), [&app](int code) { app->exit(code); });
        if (!job.start())
            return qln::ImportIdentifiersCommand::kBadFile;
        startTarget();
        return app->exec();
    }

    if (cli.isSet(infoOpt)) {
        if (!target) {
            err << "qlnconsole: --info precisa de --connect ou --demo\n";
            return 2;
        }
        qln::InfoCommand job(core, out, err);
        QObject::connect(&job, &qln::InfoCommand::done, app.get(), [&app](int code) { app->exit(code); });
        startTarget();
        job.start();
        return app->exec();
    }

    // --live-fuellings: every fuelling read goes to the file as it comes.
    qln::LiveFuellingCsv liveCsv;
    qln::LiveFuellings liveList;
    if (cli.isSet(liveOpt)) {
        QString why;
        if (!liveCsv.open(cli.value(liveOpt), &why)) {
            err << "qlnconsole: --live-fuellings: " << cli.value(liveOpt) << ": " << why << '\n';
            return 2;
        }
        qln::LiveFuellings& list = liveList;
        // The rows are on disk as they come: memory keeps only a window's worth.
        if (cli.isSet(headlessOpt))
            list.setMaxRows(qln::LiveFuellings::kHeadlessRows);
        core.session().setFuellingSink(&list);
        QObject::connect(&list, &qln::LiveFuellings::added, &list, [&list, &liveCsv, &err](int index) {
            if (!liveCsv.append(list.rows()[static_cast<std::size_t>(index)]))
                err << "qlnconsole: --live-fuellings: " << liveCsv.errorString() << Qt::endl;
        });
        list.setReadingEnabled(true);
    }

    if (cli.isSet(headlessOpt)) {
        const qln::AppFiles files = qln::makeAppFiles(QCoreApplication::applicationDirPath());
        // The working folders, as the windowed start makes them.
        qln::createAppFiles(files);
        core.certificates().setSearchFolders(qln::certificateFolders(files), qln::CertificateManager::systemFolders());
        core.certificates().setDataFolder(files.dataFolder);
        if (!updateList.isEmpty())
            err << "qlnconsole: --update-list vale só com janelas; ignorado em --headless\n";
        qln::HeadlessConsole headless(core, out, &err);
        QObject::connect(&headless, &qln::HeadlessConsole::finished, app.get(), [&app](int code) { app->exit(code); });
        if (!loadCertificate())
            return 2;
        if (cli.isSet(logoffOpt)) {
            if (!target) {
                err << "qlnconsole: --logoff precisa de --connect ou --demo\n";
                return 2;
            }
            err << "qlnconsole: logoff pedido; aguardando o concentrador" << Qt::endl;
            headless.logoffThenQuit();
        }
        // --tcu: the tag reader beside the session.
        std::unique_ptr<qln::FixedPortSource> tcuPorts;
        std::unique_ptr<qln::TcuLink> tcu;
        std::unique_ptr<qln::TcuCommand> tcuJob;
        if (cli.isSet(tcuOpt)) {
            const QString port = cli.value(tcuOpt);
            const qln::PortSource* ports = &core.portSource();
            if (port != QStringLiteral("auto")) {
                tcuPorts = std::make_unique<qln::FixedPortSource>(QList<qln::PortInfo>{{port, QStringLiteral("tcu")}});
                ports = tcuPorts.get();
            }
            bool countOk = true;
            const int count = cli.isSet(tcuCountOpt) ? cli.value(tcuCountOpt).toInt(&countOk) : 0;
            if (!countOk || count < 0) {
                err << "qlnconsole: --tcu-count: " << cli.value(tcuCountOpt) << Qt::endl;
                return 2;
            }
            tcu = std::make_unique<qln::TcuLink>(clock, core.serialDriver(), *ports, core.hw());
            tcu->setTrafficLog(&core.trafficLog());
            tcuJob = std::make_unique<qln::TcuCommand>(*tcu, out, err, count);
            if (cli.isSet(tcuRecordOpt)) {
                QChar permission, type;
                if (!qln::TcuCommand::parseFunction(cli.value(tcuRecordOpt), &permission, &type)) {
                    err << "qlnconsole: --tcu-record: permissão e tipo, dois dígitos hexadecimais (ex.: 27)\n";
                    return 2;
                }
                if (!target) {
                    err << "qlnconsole: --tcu-record precisa de --connect ou --demo\n";
                    return 2;
                }
                tcuJob->recordInto(core.session(), permission, type);
            }
            QObject::connect(tcuJob.get(), &qln::TcuCommand::done, app.get(), [&app](int code) { app->exit(code); });
            if (target) {
                // The concentrator takes its port first: the reader is looked
                // for on the others.
                QObject::connect(&core.session(), &qln::Session::connectedChanged, tcuJob.get(),
                                 [job = tcuJob.get(), link = tcu.get()](bool up) {
                                     if (up && !link->enabled())
                                         job->start();
                                 });
            } else {
                tcuJob->start();
            }
        }
        startTarget();
        return app->exec();
    }

    qln::MainWindow window(core);
    qln::FormConnection dialog(core, &window);
    qln::attachConnectionDialog(window, dialog, demo.get());
    if (cli.isSet(consultOpt))
        window.setAccessMode(qln::AccessMode::Consult);
    loadCertificate();
    if (cli.isSet(logoffOpt))
        core.certificates().logoff();

    // The update list: the one given, or in the demo the simulated station's
    // own, served on its loopback address (nothing else is ever fetched then).
    qln::Updater& updater = window.child<qln::DownloadsWindow>().updater();
    std::unique_ptr<qln::sim::HttpFiles> demoUpdates;
    if (demo) {
        updater.setLoopbackOnly(true);
        if (updateList.isEmpty()) {
            demoUpdates = std::make_unique<qln::sim::HttpFiles>();
            demoUpdates->setBytesPerSecond(1024 * 1024);
            if (demoUpdates->listen(demo->address()) != 0)
                updateList = qln::sim::putDemoUpdates(*demoUpdates, qln::versionText());
        }
    }
    if (!updateList.isEmpty()) {
        updater.setListAddress(updateList);
        updater.fetchList();
    }
    showMainWindow(window);
    if (!usageErrors.isEmpty()) {
        const QString text = QStringLiteral("Erro na linha de comando:\n") + usageErrors.join(QLatin1Char('\n'));
        window.showStatusMessage(usageErrors.join(QStringLiteral("; ")), qln::rgb::kRed, 10000);
        qln::showNotice(&window, QStringLiteral("QLNConsole"), text, QMessageBox::Critical);
    }
    startTarget();
    return app->exec();
}
