#pragma once
// The nozzle menu that a click on a nozzle cell opens: its title, the mode
// submenu and the nozzle commands, shown or hidden by the access mode and the
// device's certificate, with the wireless item captioned by the nozzle's
// wireless icon. Choosing an item raises command() with the item's name
// (BeakFree, Pop_Preset, Pop_WifiEnable...) and the nozzle.

#include <QMenu>
#include <QString>

class QAction;

namespace qln {

class NozzleMenu : public QMenu {
    Q_OBJECT
public:
    explicit NozzleMenu(QWidget* parent = nullptr);

    // The action named `name` ("BeakFree", "Pop_Title", "Pop_Modo"...), or nullptr.
    QAction* item(const QString& name) const;

    // Sets the menu up for nozzle `nn` (two digits): title, wireless caption
    // and enabling, and which commands are offered. `editing` when the access
    // mode is edit and the device holds a valid installer certificate.
    void prepare(const QString& nn, bool editing, bool wirelessShown, char statusChar);
    // The menu for an empty selection: title "-".
    void clearTitle();

    const QString& nozzleText() const { return nn_; }

Q_SIGNALS:
    void command(const QString& item, int nozzle);

private:
    QAction* add(QMenu* menu, const char* name, const QString& caption);

    QString nn_;
    QAction* title_ = nullptr;
    QAction* modeMenu_ = nullptr;
    QAction* wireless_ = nullptr;
};

} // namespace qln
