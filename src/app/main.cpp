// QLNConsole: console for a fuel-station concentrator.
#include <QApplication>
#include <QCommandLineParser>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QLNConsole"));
    QApplication::setApplicationVersion(QStringLiteral("1.8.00"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Console de serviço para o concentrador Quillon."));
    cli.addHelpOption();
    cli.addVersionOption();
    QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Conecta ao concentrador simulado."));
    cli.addOption(demo);
    cli.process(app);

    QMainWindow w;
    w.setWindowTitle(QStringLiteral("QLNConsole Vr 1.8.00 | Delmaravic"));
    w.setMinimumSize(1010, 785);
    w.statusBar()->showMessage(QStringLiteral("Desconectado"));
    w.show();
    return app.exec();
}
