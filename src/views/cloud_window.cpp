/*
 * Builds a window with two parts: a column of feature switches, each pairing a lamp for the
 * device's state with a box the operator ticks, and three server panels that show addresses, ports
 * and states beside forms for sending new ones. The device model's signals drive
 * showIdentification, showServers and showCloudState, which also run once at construction. The
 * operator's ticks go through forms_, and its answer decides whether the lamp follows the box or
 * the box is turned back. A failed server send opens a message box.
 */
#include "views/cloud_window.h"

#include "session/firmware_gates.h"
#include "session/session.h"
#include "widgets/offline_notice.h"
#include "widgets/picture_box.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace qln {

namespace {

// Value labels are plain text and mouse-selectable, so text read from the device can be copied but
// is never shown as rich text.
QLabel* valueLabel(const char* text, const char* name, QWidget* parent)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

QLineEdit* edit(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QPushButton* button(const char* text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QString urlCutText()
{
    return QStringLiteral("(endereço com mais de 254 caracteres: mostrado só em parte)");
}

} // namespace

void openServerError(QWidget* parent, const QString& text)
{
    // open shows the box window-modal without blocking. WA_DeleteOnClose deletes the box once it
    // is closed, so no caller has to keep it.
    auto* box = new QMessageBox(QMessageBox::Critical, server_text::boxTitle(), text, QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("Msg_ServerError"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// The two lamp renderers are loaded once, owned by the window and shared by every lamp.
CloudWindow::CloudWindow(Session& session, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session), forms_(session),
      checkOn_(std::make_unique<QSvgRenderer>(QStringLiteral(":/views/IMGCHECKON.svg"))),
      checkOff_(std::make_unique<QSvgRenderer>(QStringLiteral(":/views/IMGCHECKOFF.svg")))
{
    setObjectName(QStringLiteral("Form_Nuvem"));
    setWindowTitle(QStringLiteral("Informações Vantorell"));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    // Layout: the features take column 0 across rows 0 to 2, and the server panels fill column 1
    // one row each. The offline notice spans row 3, and row 4 stretches so everything stays at the
    // top.
    grid->addWidget(buildFeatures(), 0, 0, 3, 1);
    buildServers(grid);
    offline_ = new OfflineNotice(this);
    grid->addWidget(offline_, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);
    // The states shown stay as last read; the line says they are not live.
    connect(&session_, &Session::liveChanged, offline_,
            [this](bool live) { offline_->setLive(live, session_.lastAnswer()); });
    // Set from the current connection so that the notice is already correct before the first
    // liveChanged arrives.
    offline_->setLive(session_.connected(), session_.lastAnswer());

    DeviceInfo& device = session_.models().device;
    // Each device signal redraws only its own part of the window.
    connect(&device, &DeviceInfo::cloudChanged, this, &CloudWindow::showCloudState);
    connect(&device, &DeviceInfo::identificationChanged, this, &CloudWindow::showIdentification);
    connect(&device, &DeviceInfo::serversChanged, this, &CloudWindow::showServers);
    // Made after the device answered: what it has told so far.
    showIdentification();
    showServers();
    showCloudState();
}

CloudWindow::~CloudWindow() = default;

// Returns nullptr for a bit that has no switch.
QCheckBox* CloudWindow::featureBox(int bit) const
{
    const auto it = boxes_.find(bit);
    return it == boxes_.end() ? nullptr : it->second;
}

PictureBox* CloudWindow::featurePicture(int bit) const
{
    const auto it = pictures_.find(bit);
    return it == pictures_.end() ? nullptr : it->second;
}

QWidget* CloudWindow::buildFeatures()
{
    auto* group = new QGroupBox(QStringLiteral(".::  Ativação das funcionalidades  ::."), this);
    group->setObjectName(QStringLiteral("Grp_Funcionalidades"));
    auto* column = new QVBoxLayout(group);
    column->setSpacing(3);
    // Two columns, named: what the concentrator has (a lamp) and what the
    // technician asks for (the box).
    auto* headings = new QHBoxLayout;
    auto* stateHeading = new QLabel(QStringLiteral("Estado"), group);
    stateHeading->setObjectName(QStringLiteral("Lbl_ColunaEstado"));
    stateHeading->setToolTip(QStringLiteral("O que o concentrador tem: verde ativo, cinza inativo"));
    auto* switchHeading = new QLabel(QStringLiteral("Ativar"), group);
    switchHeading->setObjectName(QStringLiteral("Lbl_ColunaAtivar"));
    switchHeading->setToolTip(QStringLiteral("Marque para ativar a funcionalidade no concentrador"));
    for (QLabel* h : {stateHeading, switchHeading}) {
        QFont f = h->font();
        f.setBold(true);
        h->setFont(f);
    }
    headings->addWidget(stateHeading);
    headings->addWidget(switchHeading, 1);
    column->addLayout(headings);
    for (const FeatureSwitch& s : featureSwitches()) {
        auto* row = new QHBoxLayout;
        auto* picture = new PictureBox(group);
        picture->setObjectName(QStringLiteral("Img_MqttBit%1").arg(s.bit));
        picture->setFixedSize(14, 14);
        picture->setAccessibleName(QStringLiteral("Estado: ") + QString::fromUtf8(s.caption));
        auto* box = new QCheckBox(QString::fromUtf8(s.caption), group);
        box->setObjectName(QStringLiteral("Ck_MqttBit%1").arg(s.bit));
        box->setAccessibleName(QString::fromUtf8(s.caption));
        // The lamp sits under its heading, the box under its own.
        row->addSpacing((stateHeading->sizeHint().width() - 14) / 2);
        row->addWidget(picture);
        row->addSpacing(stateHeading->sizeHint().width() - 14 - (stateHeading->sizeHint().width() - 14) / 2
                        + headings->spacing());
        row->addWidget(box, 1);
        column->addLayout(row);
        boxes_[s.bit] = box;
        pictures_[s.bit] = picture;
        // Every lamp starts in the inactive picture until the device reports its flags.
        setFeaturePicture(s.bit, false);
        // Only the operator's clicks: boxes set from a reply send nothing.
        connect(box, &QCheckBox::clicked, this, [this, bit = s.bit](bool ticked) { featureClicked(bit, ticked); });
    }
    column->addStretch(1);
    return group;
}

QWidget* CloudWindow::buildServer(const ServerPanel& panel, ServerWidgets& out)
{
    auto* group = new QGroupBox(QString::fromUtf8(panel.title), this);
    auto* form = new QFormLayout(group);
    for (std::size_t i = 0; i < panel.values.size(); ++i) {
        const ServerPanel::Value& v = panel.values[i];
        // A value with no label ends the list. A panel with fewer values leaves the remaining
        // slots of out.values untouched, and the same holds for the edits below.
        if (!v.label)
            break;
        out.values[i] = valueLabel(v.initial, v.name, group);
        out.values[i]->setWordWrap(panel.wrapValues);
        form->addRow(QString::fromUtf8(v.label), out.values[i]);
    }
    auto* box = new QGroupBox(QString::fromUtf8(panel.editTitle), group);
    auto* edits = new QFormLayout(box);
    for (std::size_t i = 0; i < panel.edits.size(); ++i) {
        const ServerPanel::Edit& e = panel.edits[i];
        if (!e.label)
            break;
        out.edits[i] = edit(e.name, box);
        // Only the tank address has a mask. The send for that panel reads displayText, which keeps
        // the mask's blank characters.
        if (e.inputMask)
            out.edits[i]->setInputMask(QString::fromLatin1(e.inputMask));
        // A zero maxLength keeps the edit's default limit.
        if (e.maxLength > 0)
            out.edits[i]->setMaxLength(e.maxLength);
        edits->addRow(QString::fromUtf8(e.label), out.edits[i]);
    }
    out.send = button(panel.send.text, panel.send.name, box);
    // Only a table with clear text gets a clear button, placed beside send. Only the second
    // panel's table has one, and that is the only clear button connected.
    if (panel.clear.text) {
        out.clear = button(panel.clear.text, panel.clear.name, box);
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(out.send);
        buttons->addWidget(out.clear);
        edits->addRow(buttons);
    } else {
        edits->addRow(out.send);
    }
    form->addRow(box);
    return group;
}

void CloudWindow::buildServers(QGridLayout* grid)
{
    // Static tables, read only here to build the three panels.
    static const ServerPanel tank = {
        ".::  Cliente Medidor Tanque  ::.",
        {{{"Endereço medidor de tanque:", "IP medidor", "Lbl_TankAddress"},
          {"Porta medidor de tanque:", "Porta medidor", "Lbl_TankPort"},
          {"Status medidor de tanque:", "Sm medidor", "Lbl_TankState"}}},
        false,
        "Editar configuração do cliente medidor de tanque",
        {{{"IP Medidor de tanque", "Edt_TankAddress", "999.999.999.999; ", 0}, {"Porta:", "Edt_TankPort", nullptr, 5}}},
        {"Enviar configuração medidor", "Btn_EnviarMedidor"},
        {},
    };
    static const ServerPanel vantorell = {
        ".::  Servidor Vantorell  ::.",
        {{{"Endereço Servidor Vantorell:", "IP Vantorell", "Lbl_VantorellAddress"},
          {"Porta Servidor Vantorell:", "Porta Vantorell", "Lbl_VantorellPort"},
          {"Status do Servidor Vantorell:", "Sm Vantorell", "Lbl_VantorellState"}}},
        false,
        "Editar configuração do servidor Vantorell",
        {{{"Endereço servidor (IP ou URL):", "Edt_VantorellAddress", nullptr, ServerForms::kMaxUrl},
          {"Porta:", "Edt_VantorellPort", nullptr, 5}}},
        {"Enviar configuração Vantorell", "Btn_EnviarVantorell"},
        {"Limpar Configuração", "Btn_LimparVantorell"},
    };
    static const ServerPanel delmaravic = {
        ".::  Servidor Delmaravic  ::.",
        {{{"Endereço Servidor Delmaravic:", "IP Delmaravic", "Lbl_DelmaravicAddress"}}},
        true,
        "Editar configuração do servidor Delmaravic",
        {{{"Endereço servidor (URL):", "Edt_DelmaravicUrl", nullptr, ServerForms::kMaxUrl}}},
        {"Enviar configuração Delmaravic", "Btn_EnviarDelmaravic"},
        {},
    };

    // The indexes below follow the order of values and edits in the tables above.
    ServerWidgets t, v, d;
    grid->addWidget(buildServer(tank, t), 0, 1);
    grid->addWidget(buildServer(vantorell, v), 1, 1);
    grid->addWidget(buildServer(delmaravic, d), 2, 1);
    tankAddress_ = t.values[0];
    tankPort_ = t.values[1];
    tankState_ = t.values[2];
    tankAddressEdit_ = t.edits[0];
    tankPortEdit_ = t.edits[1];
    vantorellAddress_ = v.values[0];
    vantorellPort_ = v.values[1];
    vantorellState_ = v.values[2];
    vantorellAddressEdit_ = v.edits[0];
    vantorellPortEdit_ = v.edits[1];
    delmaravicAddress_ = d.values[0];
    delmaravicEdit_ = d.edits[0];
    // Each send passes the edits' text to forms_. A non-empty returned string is shown as an
    // error, and an empty one means nothing is shown.
    connect(t.send, &QPushButton::clicked, this,
            [this] { report(forms_.sendTankServer(tankAddressEdit_->displayText(), tankPortEdit_->text())); });
    connect(v.send, &QPushButton::clicked, this,
            [this] { report(forms_.sendVantorell(vantorellAddressEdit_->text(), vantorellPortEdit_->text())); });
    // Clearing returns nothing to report.
    connect(v.clear, &QPushButton::clicked, this, [this] { forms_.clearVantorell(); });
    connect(d.send, &QPushButton::clicked, this, [this] { report(forms_.sendDelmaravic(delmaravicEdit_->text())); });
}

void CloudWindow::report(const QString& error)
{
    if (!error.isEmpty())
        openServerError(this, error);
}

void CloudWindow::setFeaturePicture(int bit, bool ticked)
{
    if (PictureBox* p = featurePicture(bit)) {
        p->setPicture(ticked ? checkOn_.get() : checkOff_.get(),
                      ticked ? QStringLiteral("IMGCHECKON") : QStringLiteral("IMGCHECKOFF"));
        const QString state =
            ticked ? QStringLiteral("Ativo no concentrador") : QStringLiteral("Inativo no concentrador");
        p->setToolTip(state);
        p->setAccessibleDescription(state);
    }
}

void CloudWindow::featureClicked(int bit, bool ticked)
{
    // For Stored and Queued, the lamp takes the operator's choice at once. For StateAsked and
    // Ignored, both the box and the lamp are left as they are.
    switch (forms_.featureClicked(bit, ticked)) {
    case ServerForms::Click::Stored:
    case ServerForms::Click::Queued: setFeaturePicture(bit, ticked); break;
    case ServerForms::Click::Busy:
        // Refused (the session said why): the box goes back to what the
        // device has.
        featureBox(bit)->setChecked(!ticked);
        break;
    case ServerForms::Click::StateAsked:
    case ServerForms::Click::Ignored: break;
    }
}

void CloudWindow::showCloudState()
{
    const DeviceInfo& device = session_.models().device;
    // Until the device has reported its flags, the boxes keep what they show.
    if (!device.cloudKnown())
        return;
    for (const FeatureSwitch& s : featureSwitches()) {
        const bool ticked = featureTicked(device.cloudFlags(), s.bit);
        // Both the box and the lamp are set from the device's flags, replacing whatever tick the
        // box had.
        boxes_[s.bit]->setChecked(ticked);
        setFeaturePicture(s.bit, ticked);
    }
}

void CloudWindow::showIdentification()
{
    const Identification& id = session_.models().device.identification();
    // Empty firmware text together with an empty boot version is taken as a fresh connection, so
    // every label returns to its first text and every switch is turned off.
    if (id.firmwareText.isEmpty() && id.bootVersion.isEmpty()) {
        // Forgotten (a new connection): nothing of the last device stays.
        tankAddress_->setText(QStringLiteral("IP medidor"));
        tankPort_->setText(QStringLiteral("Porta medidor"));
        tankState_->setText(QStringLiteral("Sm medidor"));
        vantorellPort_->setText(QStringLiteral("Porta Vantorell"));
        vantorellState_->setText(QStringLiteral("Sm Vantorell"));
        vantorellAddress_->setText(QStringLiteral("IP Vantorell"));
        delmaravicAddress_->setText(QStringLiteral("IP Delmaravic"));
        for (const FeatureSwitch& s : featureSwitches()) {
            boxes_[s.bit]->setChecked(false);
            setFeaturePicture(s.bit, false);
        }
        return;
    }
    // Below fw::kDelmaravicUrl, the server fields in the reply are not read.
    if (id.firmwareNumber < fw::kDelmaravicUrl)
        return;
    // A reply too short for a field leaves its label as it was.
    if (id.tankServerAddress.size() == 15)
        tankAddress_->setText(id.tankServerAddress);
    if (id.tankServerPort.size() == 5)
        tankPort_->setText(id.tankServerPort);
    if (id.tankServerState)
        tankState_->setText(QString(QLatin1Char(id.tankServerState)));
    if (id.mqttPort.size() == 5)
        vantorellPort_->setText(id.mqttPort);
    if (id.mqttState)
        vantorellState_->setText(DeviceInfo::mqttStateText(id.mqttState));
}

void CloudWindow::showServers()
{
    const DeviceInfo& device = session_.models().device;
    if (device.identification().firmwareText.isEmpty())
        return; // no device yet: the labels keep their first texts
    // An empty text for the second panel keeps its label as it was. The URL label is always
    // rewritten, even with an empty URL.
    if (!device.vantorellText().isEmpty())
        vantorellAddress_->setText(device.vantorellText());
    // A longer URL than the console keeps is shown in part, and says so.
    delmaravicAddress_->setText(device.delmaravicUrlCut()
                                    ? device.delmaravicUrl() + QStringLiteral("... ") + urlCutText()
                                    : device.delmaravicUrl());
    // The tooltip is cleared when the URL fits, so a note left by an earlier cut URL does not
    // stay.
    delmaravicAddress_->setToolTip(device.delmaravicUrlCut() ? urlCutText() : QString());
}

} // namespace qln
