/*
 * The context menu of a nozzle: a disabled title line, a Modo submenu and command items, each
 * identified by its object name. prepare is called before showing to set the nozzle number, the
 * wireless caption, which items are visible and which mode is checked. Triggering any item emits
 * command with the item's object name and the nozzle number kept by the last prepare, or 0 when
 * there is none.
 */
#include "ui/main/nozzle_menu.h"

#include <QAction>

namespace qln {

NozzleMenu::NozzleMenu(QWidget* parent) : QMenu(parent)
{
    setObjectName(QStringLiteral("Pop_Beak"));
    setToolTipsVisible(true);
    // The title is a disabled action, so it cannot be triggered, and it reads "-" until prepare
    // sets it.
    title_ = addAction(QStringLiteral("-"));
    title_->setObjectName(QStringLiteral("Pop_Title"));
    title_->setEnabled(false);

    // Every item has its mnemonic; the nozzle's current mode is marked.
    auto* mode = new QMenu(QStringLiteral("&Modo"), this);
    mode->setToolTipsVisible(true);
    modeMenu_ = mode->menuAction();
    modeMenu_->setObjectName(QStringLiteral("Pop_Modo"));
    addMenu(mode);
    // Only the three modes are checkable; stop and pause are plain actions in the same submenu.
    for (QAction* a :
         {add(mode, "BeakFree", QStringLiteral("&Livre")), add(mode, "BeakAutor", QStringLiteral("&Autorizado")),
          add(mode, "BeakBloqued", QStringLiteral("&Bloqueado"))})
        a->setCheckable(true);
    add(mode, "BeakStop", QStringLiteral("Pa&rar Abast"));
    add(mode, "BeakPause", QStringLiteral("Pa&usar Abast"));

    add(this, "Pop_Preset", QStringLiteral("Pr&eset"));
    add(this, "Pop_AlterarPreco", QStringLiteral("Alterar &Preço"));
    add(this, "Pop_InverterBicos", QStringLiteral("&Inverter Bicos"));
    addSeparator();
    add(this, "Pop_Informacoes", QStringLiteral("I&nformações"));
    addSeparator();
    wireless_ = add(this, "Pop_WifiEnable", QStringLiteral("Habilitar &Wireless"));
    addSeparator();
    add(this, "Pop_ConfigurarSensorTga", QStringLiteral("&Configurar Sensor TGA"));
    add(this, "Pop_DesconfigurarSensorTga", QStringLiteral("&Desconfigurar Sensor TGA"));
    addSeparator();
    add(this, "Pop_ClrCfg", QStringLiteral("Desconfi&gurar Bico"));
    addSeparator();
    add(this, "Pop_HabilitarSensorTga", QStringLiteral("&Habilitar Sensor TGA"));
    add(this, "Pop_DesabilitarSensorTga", QStringLiteral("De&sabilitar Sensor TGA"));
}

QAction* NozzleMenu::add(QMenu* menu, const char* name, const QString& caption)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    // The nozzle number is read when the item fires, not when it is added, so one connection
    // serves every nozzle. An empty or non-numeric nn_ (as after clearTitle) sends 0.
    connect(a, &QAction::triggered, this, [this, a] {
        bool ok = false;
        const int n = nn_.toInt(&ok);
        Q_EMIT command(a->objectName(), ok ? n : 0);
    });
    return a;
}

QAction* NozzleMenu::item(const QString& name) const
{
    // The title and the submenu's action are matched first. Any other name goes to findChild,
    // which searches recursively and so also finds the Modo submenu's items; an unknown name gives
    // null.
    if (title_->objectName() == name)
        return title_;
    if (modeMenu_->objectName() == name)
        return modeMenu_;
    return findChild<QAction*>(name);
}

void NozzleMenu::clearTitle()
{
    nn_.clear();
    title_->setText(QStringLiteral("-"));
}

void NozzleMenu::prepare(const QString& nn, bool editing, bool wirelessShown, char statusChar)
{
    nn_ = nn;
    title_->setText(QStringLiteral("===== Bico ") + nn + QStringLiteral(" ====="));
    title_->setEnabled(false);

    bool ok = false;
    const int n = nn.toInt(&ok);
    // The wireless caption and enabling change only for a number in 1..99; otherwise they keep
    // what the previous prepare left. The item is disabled for the status characters 'N', 'n' and
    // a space.
    if (ok && n >= 1 && n <= 99) {
        wireless_->setText(wirelessShown ? QStringLiteral("Desabilitar &Wireless")
                                         : QStringLiteral("Habilitar &Wireless"));
        wireless_->setEnabled(statusChar != 'N' && statusChar != 'n' && statusChar != ' ');
    }

    // Commands that change the station need edit mode and a certificate;
    // information, presets and the sensor switch are always offered (the
    // session refuses what consult mode does not allow).
    for (const char* name : {"Pop_Modo", "Pop_AlterarPreco", "Pop_InverterBicos", "Pop_WifiEnable",
                             "Pop_ConfigurarSensorTga", "Pop_DesconfigurarSensorTga", "Pop_ClrCfg"})
        item(QString::fromLatin1(name))->setVisible(editing);
    for (const char* name : {"Pop_Informacoes", "Pop_Preset", "Pop_HabilitarSensorTga", "Pop_DesabilitarSensorTga"})
        item(QString::fromLatin1(name))->setVisible(true);

    // The mode the nozzle is in now, marked (none while it fuels, fails...).
    const char* current = statusChar == 'L'                          ? "BeakFree"
                          : (statusChar == 'B' || statusChar == '#') ? "BeakBloqued"
                                                                     : "";
    for (const char* name : {"BeakFree", "BeakAutor", "BeakBloqued"}) {
        QAction* a = item(QString::fromLatin1(name));
        a->setChecked(qstrcmp(name, current) == 0);
        a->setToolTip(a->isChecked() ? QStringLiteral("Modo atual do bico") : QString());
    }
}

} // namespace qln
