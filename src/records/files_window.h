#pragma once
// The Files window "Leitura de Arquivo": a tab for each record kind the
// concentrator streams ("Eventos", "Eventos MQTT", "Abastecimentos",
// "Identificadores", "Configuração", "Bicos <-> Cod Bico") and the fuelling
// summary "Resumo". Each tab reads its file, shows it in its grid, saves the
// grid as a CSV file and, for events, fuellings and nozzle codes, loads one.
// Closing the window only hides it.

#include "records/record_files.h"

#include <QWidget>

#include <array>
#include <functional>

class QTabWidget;

namespace qln {

class ConfigImportJob;
class ConsoleCore;
class FuellingTabPage;
class IdentifierCommands;
class IdentifierImportJob;
class IdentifierTabPage;
class RecordTabPage;
class SummaryPage;

class FilesWindow : public QWidget {
    Q_OBJECT
public:
    explicit FilesWindow(ConsoleCore& core, QWidget* parent = nullptr);

    RecordFiles& files() { return *files_; }
    QTabWidget* tabs() const { return tabs_; }
    RecordTabPage* page(char kind) const;
    FuellingTabPage* fuellingPage() const;
    IdentifierTabPage* identifierPage() const;
    // The identifier commands and the identifier file import, shared with
    // the identifier window.
    IdentifierCommands& identifierCommands() { return *idCommands_; }
    IdentifierImportJob& identifierImport() { return *idImport_; }
    // "Importar Identificad": refused while an import is pending, else the
    // file is chosen (a dialog over `parent`) and written.
    void askIdentifierImport(QWidget* parent);
    void importIdentifiersFrom(const QString& path, QWidget* parent);
    SummaryPage* summaryPage() const { return summary_; }

    // The save and load of a tab's grid with a name already chosen (the
    // buttons ask for it in a file dialog first).
    void saveTo(char kind, const QString& chosen);
    void loadFrom(char kind, const QString& chosen);
    // The save dialog of a tab's grid over another window (the identifier
    // window's "Exportar Identificadores").
    void askSaveNameOver(char kind, QWidget* parent);
    // The name the save dialog proposes.
    QString defaultFileName(char kind) const;

    // The configuration import of the configuration tab: the file is read
    // and checked, the device's configuration saved in `workingFolder()`,
    // then the file is written into the concentrator.
    ConfigImportJob& configImport() { return *configImport_; }
    void setWorkingFolder(std::function<QString()> folder) { workingFolder_ = std::move(folder); }
    void importConfiguration(const QString& path);

private:
    void askSaveName(char kind);
    void askLoadName(char kind);
    void askImportName();
    void write(char kind, const QString& path);
    void scheduleRefresh();
    void timedMessage(const QString& title, const QString& text, int ms);

    ConsoleCore& core_;
    RecordFiles* files_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    std::array<RecordTabPage*, 6> pages_{};
    SummaryPage* summary_ = nullptr;
    IdentifierCommands* idCommands_ = nullptr;
    IdentifierImportJob* idImport_ = nullptr;
    QTimer* refresh_ = nullptr;
    int pendingRows_ = 0;
    qint64 pendingBytes_ = 0;
    ConfigImportJob* configImport_ = nullptr;
    std::function<QString()> workingFolder_;
};

} // namespace qln
