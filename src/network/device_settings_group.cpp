/*
 * Puts ConnectionChoice::checkSettings behind the Ethernet page's settings widgets. showDevice
 * fills the fields from a listed device. Each user edit re-checks all three fields and colours
 * their captions one by one. takeSettings checks once more for "Alterar" and reddens only the
 * first refused caption. The DHCP box enables or disables the address fields, and both buttons are
 * forwarded as signals.
 */
#include "network/device_settings_group.h"

#include "link/colours.h"
#include "network/dialog_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>

namespace qln {

namespace {

void markCaption(QLabel* caption, bool ok)
{
    if (ok)
        dialog::setNormalColour(caption);
    else
        dialog::setTextColour(caption, rgb::kRed);
}

} // namespace

DeviceSettingsGroup::DeviceSettingsGroup(QWidget* parent)
    : QGroupBox(QStringLiteral(" . : : Configurações : : . "), parent)
{
    setObjectName(QStringLiteral("GB_Cfg"));
    CK_CfgDHCP = new QCheckBox(QStringLiteral("Obter IP automático"));
    CK_CfgDHCP->setObjectName(QStringLiteral("CK_CfgDHCP"));
    // clicked fires only on user clicks, not on setChecked, so showDevice applies the field state
    // itself by calling CK_CfgDHCPClick.
    connect(CK_CfgDHCP, &QCheckBox::clicked, this, &DeviceSettingsGroup::CK_CfgDHCPClick);
    Lbl_CfgIP = dialog::label(QStringLiteral("Lbl_CfgIP"), QStringLiteral("IP:"));
    Lbl_CfgMask = dialog::label(QStringLiteral("Lbl_CfgMask"), QStringLiteral("Máscara:"));
    Lbl_CfgGateway = dialog::label(QStringLiteral("Lbl_CfgGateway"), QStringLiteral("Gateway:"));
    LEdt_CfgIP = new QLineEdit;
    LEdt_CfgIP->setObjectName(QStringLiteral("LEdt_CfgIP"));
    LEdt_CfgMask = new QLineEdit;
    LEdt_CfgMask->setObjectName(QStringLiteral("LEdt_CfgMask"));
    LEdt_CfgGateway = new QLineEdit;
    LEdt_CfgGateway->setObjectName(QStringLiteral("LEdt_CfgGateway"));
    for (QLineEdit* e : {LEdt_CfgIP, LEdt_CfgMask, LEdt_CfgGateway}) {
        e->setMaxLength(16);
        // textEdited fires only for user edits, not for setText, so showDevice re-checks
        // explicitly once it has filled the fields.
        connect(e, &QLineEdit::textEdited, this, &DeviceSettingsGroup::checkConfigFields);
    }
    Lbl_CfgHost = dialog::label(QStringLiteral("Lbl_CfgHost"), QStringLiteral("Inv.: "));
    CB_CfgHost = new QComboBox;
    CB_CfgHost->setObjectName(QStringLiteral("CB_CfgHost"));
    // Item i is letter 'A'+i, the same index that checkSettings turns back into the host letter.
    for (int i = 0; i < ConnectionChoice::kHostLetters; ++i)
        CB_CfgHost->addItem(QString(QChar(u'A' + i)));
    // No letter is shown until a device is shown.
    CB_CfgHost->setCurrentIndex(-1);
    Btn_CfgChange = dialog::button(QStringLiteral("Btn_CfgChange"), QStringLiteral("Alterar"));
    BitBtn1 = dialog::button(QStringLiteral("BitBtn1"), QStringLiteral("Restaurar Configuração"));
    connect(Btn_CfgChange, &QPushButton::clicked, this, &DeviceSettingsGroup::changeClicked);
    connect(BitBtn1, &QPushButton::clicked, this, &DeviceSettingsGroup::restoreClicked);

    auto* cfg = new QGridLayout(this);
    cfg->addWidget(CK_CfgDHCP, 0, 0, 1, 2);
    cfg->addWidget(Lbl_CfgIP, 1, 0);
    cfg->addWidget(LEdt_CfgIP, 1, 1);
    cfg->addWidget(Lbl_CfgMask, 2, 0);
    cfg->addWidget(LEdt_CfgMask, 2, 1);
    cfg->addWidget(Lbl_CfgGateway, 3, 0);
    cfg->addWidget(LEdt_CfgGateway, 3, 1);
    cfg->addWidget(Lbl_CfgHost, 4, 0);
    cfg->addWidget(CB_CfgHost, 4, 1);
    cfg->addWidget(Btn_CfgChange, 5, 0);
    cfg->addWidget(BitBtn1, 5, 1);
}

void DeviceSettingsGroup::showDevice(const ConnectionChoice::DeviceSettings& s)
{
    // A hostIndex of -1 clears the selection.
    CB_CfgHost->setCurrentIndex(s.hostIndex);
    Lbl_CfgHost->setText(s.familyCaption);
    CK_CfgDHCP->setChecked(s.dhcp);
    CK_CfgDHCPClick();
    CB_CfgHost->setEnabled(true);
    LEdt_CfgIP->setText(s.ip);
    LEdt_CfgMask->setText(s.mask);
    LEdt_CfgGateway->setText(s.gateway);
    checkConfigFields();
}

void DeviceSettingsGroup::clear()
{
    LEdt_CfgIP->clear();
    LEdt_CfgMask->clear();
    LEdt_CfgGateway->clear();
    CK_CfgDHCP->setChecked(false);
    CB_CfgHost->setCurrentIndex(-1);
    // The captions are reset directly, because clearing the fields runs no check.
    for (QLabel* l : {Lbl_CfgIP, Lbl_CfgMask, Lbl_CfgGateway})
        dialog::setNormalColour(l);
}

void DeviceSettingsGroup::CK_CfgDHCPClick()
{
    // The address fields are the device's own only without DHCP.
    const bool fixed = !CK_CfgDHCP->isChecked();
    LEdt_CfgIP->setEnabled(fixed);
    LEdt_CfgMask->setEnabled(fixed);
    LEdt_CfgGateway->setEnabled(fixed);
}

void DeviceSettingsGroup::checkConfigFields()
{
    // Each caption gets its own flag here, so several can turn red at once; neither the DHCP box
    // nor the host letter affects the flags.
    const auto c = ConnectionChoice::checkSettings(LEdt_CfgIP->text(), LEdt_CfgMask->text(), LEdt_CfgGateway->text(),
                                                   CK_CfgDHCP->isChecked(), CB_CfgHost->currentIndex());
    markCaption(Lbl_CfgIP, c.ipOk);
    markCaption(Lbl_CfgMask, c.maskOk);
    markCaption(Lbl_CfgGateway, c.gatewayOk);
}

QLabel* DeviceSettingsGroup::captionOf(ConnectionChoice::SettingsCheck::Field field) const
{
    using Field = ConnectionChoice::SettingsCheck::Field;
    switch (field) {
    case Field::Ip: return Lbl_CfgIP;
    case Field::Mask: return Lbl_CfgMask;
    case Field::Gateway: return Lbl_CfgGateway;
    case Field::None: break;
    }
    // Field::None has no caption and yields nullptr.
    return nullptr;
}

std::optional<discovery::NetworkSettings> DeviceSettingsGroup::takeSettings(QString* error)
{
    const auto c = ConnectionChoice::checkSettings(LEdt_CfgIP->text(), LEdt_CfgMask->text(), LEdt_CfgGateway->text(),
                                                   CK_CfgDHCP->isChecked(), CB_CfgHost->currentIndex());
    if (!c.settings) {
        // Only the first refused field turns red; the other captions keep the colours from the
        // last edit check.
        if (QLabel* caption = captionOf(c.failed))
            dialog::setTextColour(caption, rgb::kRed);
        *error = c.error;
        return std::nullopt;
    }
    for (QLabel* l : {Lbl_CfgIP, Lbl_CfgMask, Lbl_CfgGateway})
        dialog::setNormalColour(l);
    error->clear();
    return c.settings;
}

} // namespace qln
