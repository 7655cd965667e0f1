// QLNConsole: console for a fuel-station concentrator.
//
// The command line's jobs are a table (app/jobs.h): a job that runs alone
// ends the program with its exit code; otherwise the console runs headless
// or with windows, with the jobs that go beside it.
#include "app/connect_target.h"
#include "app/console_wiring.h"
#include "app/fuelling_collector.h"
#include "app/headless_console.h"
#include "app/job_credentials.h"
#include "app/jobs.h"
#include "app/options.h"
#include "app/portuguese.h"
#include "firmware/downloads_window.h"
#include "network/form_connection.h"
#include "platform/stop_signals.h"
#include "platform/version.h"
#include "session/console_core.h"
#include "sim/demo_device.h"
#include "sim/http_files.h"
#include "ui/main/app_files.h"
#include "ui/main/main_window.h"
#include "ui/main/notice.h"

#include <QApplication>
#include <QScreen>
#include <QTextStream>
#include <QUrl>

#include <memory>
#include <optional>

namespace {

void showMainWindow(QMainWindow& w)
{
    const QScreen* screen = w.screen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    if (room.isValid() && (room.width() < w.width() || room.height() < w.height()))
        w.showMaximized();
    else
        w.show();
}

// --update-list: http or https only; an empty address when not given.
std::optional<QUrl> updateListOption(const qln::ConsoleOptions& options)
{
    if (!options.isSet("update-list"))
        return QUrl();
    const QUrl url(options.value("update-list").trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

// The jobs beside the console, started in the table's order.
std::optional<int> startBeside(const std::vector<const qln::JobRow*>& rows, qln::JobContext& context,
                               std::vector<std::unique_ptr<qln::Job>>& running)
{
    for (const qln::JobRow* row : rows) {
        running.push_back(row->make());
        if (const auto code = running.back()->start(context))
            return code;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    std::unique_ptr<QCoreApplication> app;
    if (qln::runsWithoutWindows(argc, argv))
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("QLN Console"));
    QCoreApplication::setApplicationVersion(qln::versionText());

    QTextStream out(stdout);
    QTextStream err(stderr);

    // Before any text is made: the help, the buttons and every date read
    // Brazilian Portuguese.
    QString noTranslations;
    if (!qln::usePortuguese(*app, &noTranslations))
        err << "qlnconsole: aviso: " << noTranslations << Qt::endl;

    // Errors of the command line are collected: without windows they end
    // the program, with windows they are shown in the window as well.
    qln::ConsoleOptions options;
    const qln::CollectorCli collector(options.parser());
    QStringList usageErrors;
    if (!options.parse(app->arguments()))
        usageErrors << options.errorText();
    const bool windows = qobject_cast<QApplication*>(app.get()) != nullptr;
    if (!usageErrors.isEmpty() && !windows) {
        err << "qlnconsole: " << usageErrors.constFirst() << '\n';
        return qln::HeadlessConsole::kExitUsage;
    }

    std::vector<const qln::JobRow*> jobs;
    if (const auto code = qln::pickJobs(options, err, &jobs))
        return *code;
    // --stations and --export fuellings --from-store: the station database's
    // own jobs, without a device of --connect.
    if (options.isSet("stations")) {
        for (const qln::JobRow* row : jobs) {
            if (row->oneAtATime && QLatin1String(row->name) != QLatin1String("live-fuellings")) {
                err << "qlnconsole: uma tarefa por vez: --stations, --" << row->name << '\n';
                return qln::HeadlessConsole::kExitUsage;
            }
        }
    }
    if (const auto code = collector.run(options.value("export"), options.value("out"), options.value("live-fuellings"),
                                        err, options.isSet("stations") ? options.value("traffic-log") : QString(),
                                        options.isSet("reconcile")))
        return *code;
    qln::JobContext context{options, out, err};
    // A job that needs no device runs at once.
    if (!jobs.empty() && !jobs.front()->needsCore)
        return jobs.front()->make()->start(context).value_or(0);

    if (usageErrors.isEmpty() && !options.positional().isEmpty())
        usageErrors << QStringLiteral("argumento inesperado: ") + options.positional().constFirst();
    const std::optional<QUrl> givenUpdateList = updateListOption(options);
    if (!givenUpdateList) {
        err << "qlnconsole: --update-list: endereço inválido (use http:// ou https://): "
            << options.value("update-list") << '\n';
        return qln::HeadlessConsole::kExitUsage;
    }
    QUrl updateList = *givenUpdateList;

    std::optional<qln::ConnectTarget> target;
    if (usageErrors.isEmpty() && options.isSet("connect")) {
        QString why;
        target = qln::parseConnectTarget(options.value("connect"), &why);
        if (!target)
            usageErrors << QStringLiteral("--connect: ") + why;
        else if (options.isSet("demo"))
            usageErrors << QStringLiteral("use --connect ou --demo, não os dois");
        if (!usageErrors.isEmpty())
            target.reset();
    }
    for (const QString& e : std::as_const(usageErrors))
        err << "qlnconsole: " << e << '\n';
    err.flush();
    if (!usageErrors.isEmpty() && !windows)
        return qln::HeadlessConsole::kExitUsage;
    const bool jobAlone = !jobs.empty() && jobs.front()->runs == qln::JobRow::Alone;
    if (options.isSet("logoff") && options.isSet("certificate") && !jobAlone) {
        err << "qlnconsole: use --certificate ou --logoff, não os dois\n";
        return qln::HeadlessConsole::kExitUsage;
    }
    if (const auto code = qln::checkJobs(jobs, options, windows || target || options.isSet("demo"), err))
        return *code;

    // The simulated concentrator of the demo lives in this process, on a
    // loopback address only, and answers discovery there too. With windows
    // it starts once the main window is shown.
    const bool wantsDemo = usageErrors.isEmpty() && options.isSet("demo");
    const bool demoAfterWindow = windows && !jobAlone && !options.isSet("headless");
    std::unique_ptr<qln::sim::DemoDevice> demo;
    const auto startDemo = [&demo, &target, &err] {
        demo = std::make_unique<qln::sim::DemoDevice>();
        if (!demo->start()) {
            err << "qlnconsole: o concentrador simulado não pôde ser iniciado: " << demo->errorString() << Qt::endl;
            return false;
        }
        target = qln::ConnectTarget{qln::ConnectTarget::Tcp, demo->address().toString(), demo->tcpPort(), QString()};
        return true;
    };
    if (wantsDemo && !demoAfterWindow && !startDemo())
        return 1;

    qln::SteadyClock clock;
    qln::ConsoleCore core(clock);
    if (wantsDemo)
        core.setLoopbackOnly(true);
    if (options.isSet("traffic-log") && !core.trafficLog().setFile(options.value("traffic-log")))
        err << "qlnconsole: não foi possível abrir o arquivo de tráfego " << options.value("traffic-log") << Qt::endl;
    if (options.isSet("consult"))
        core.session().setAccessMode(qln::AccessMode::Consult);

    context.core = &core;
    context.clock = &clock;
    context.hasDevice = target.has_value() || wantsDemo;
    context.finish = [&app](int code) { app->exit(code); };
    context.connect = [&core, &target] {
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
    // Every job that connects: the certificate before it (its status texts
    // go to the status line or standard output; a file that is no
    // certificate is said here too) and, for a job that runs alone, the
    // logoff of --logoff after it.
    qln::JobCredentials credentials(core, err, options.isSet("certificate") ? options.value("certificate") : QString(),
                                    jobAlone && options.isSet("logoff"), context.connect);
    context.loadCertificate = [&credentials] { return credentials.prepare(); };

    std::vector<std::unique_ptr<qln::Job>> running;
    if (jobAlone) {
        context.finish = [&credentials, &app](int code) {
            credentials.finish(code, [&app](int exitCode) { app->exit(exitCode); });
        };
        if (!credentials.prepare())
            return qln::HeadlessConsole::kExitUsage;
        // SIGINT or SIGTERM: the job ends between two events, never with
        // success (128 + the signal's number); a second one ends the program
        // at once.
        if (qln::StopSignals* stops = qln::StopSignals::install()) {
            QObject::connect(stops, &qln::StopSignals::stopRequested, app.get(),
                             [&context](int signalNumber) { context.finish(128 + signalNumber); });
        }
        running.push_back(jobs.front()->make());
        if (const auto code = running.back()->start(context))
            return *code;
        return app->exec();
    }

    if (options.isSet("headless")) {
        const qln::AppFiles files = qln::makeAppFiles(QCoreApplication::applicationDirPath());
        // The working folders, as the windowed start makes them.
        qln::createAppFiles(files);
        core.certificates().setSearchFolders(qln::certificateFolders(files), qln::CertificateManager::systemFolders());
        core.certificates().setDataFolder(files.dataFolder);
        if (!updateList.isEmpty())
            err << "qlnconsole: --update-list vale só com janelas; ignorado em --headless" << Qt::endl;
        qln::HeadlessConsole headless(core, out, &err);
        QObject::connect(&headless, &qln::HeadlessConsole::finished, app.get(), [&app](int code) { app->exit(code); });
        if (!context.loadCertificate())
            return qln::HeadlessConsole::kExitUsage;
        context.headless = &headless;
        if (const auto code = startBeside(jobs, context, running))
            return *code;
        context.connect();
        return app->exec();
    }

    qln::MainWindow window(core);
    qln::FormConnection dialog(core, &window);
    qln::attachConnectionDialog(window, dialog, demo.get());
    if (options.isSet("consult"))
        window.setAccessMode(qln::AccessMode::Consult);
    context.loadCertificate();
    if (const auto code = startBeside(jobs, context, running))
        return *code;

    showMainWindow(window);
    // The rest waits for the window to be on the screen: the demo device,
    // the update list and the connection.
    std::unique_ptr<qln::sim::HttpFiles> demoUpdates;
    const auto afterShown = [&] {
        if (wantsDemo && !demo) {
            if (!startDemo()) {
                app->exit(1);
                return;
            }
            qln::attachDemoDevice(dialog, *demo);
        }
        // The update list: the one given, or in the demo the simulated
        // station's own, served on its loopback address (nothing else is
        // ever fetched then).
        qln::Updater& updater = window.child<qln::DownloadsWindow>().updater();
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
        if (!usageErrors.isEmpty()) {
            const QString text = QStringLiteral("Erro na linha de comando:\n") + usageErrors.join(QLatin1Char('\n'));
            window.showStatusMessage(usageErrors.join(QStringLiteral("; ")), qln::rgb::kRed, 10000);
            qln::showNotice(&window, QStringLiteral("QLN Console"), text, QMessageBox::Critical);
        }
        context.connect();
    };
    qln::whenShown(window, afterShown);
    return app->exec();
}
