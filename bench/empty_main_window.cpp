// The yardstick of the start-up benchmark: an empty main window with a menu
// bar and a status bar, and nothing else.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Janela vazia"));
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&Arquivo"));
    file->addAction(QStringLiteral("&Sair"), &app, &QApplication::quit);
    window.statusBar()->showMessage(QStringLiteral("Pronto"));
    window.resize(1280, 950);
    window.show();
    return app.exec();
}
