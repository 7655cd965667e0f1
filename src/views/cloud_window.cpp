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
    auto* box = new QMessageBox(QMessageBox::Critical, server_text::boxTitle(), text, QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("Msg_ServerError"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

CloudWindow::CloudWindow(Session& session, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session), forms_(session),
      checkOn_(std::make_unique<QSvgRenderer>(QStringLiteral(":/views/IMGCHECKON.svg"))),
      checkOff_(std::make_unique<QSvgRenderer>(QStringLiteral(":/views/IMGCHECKOFF.svg")))
{
    setObjectName(QStringLiteral("TFrm_InfoMqtt"));
    setWindowTitle(QStringLiteral("Informações Vantorell"));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->addWidget(buildFeatures(), 0, 0, 3, 1);
    grid->addWidget(buildTank(), 0, 1);
    grid->addWidget(buildVantorell(), 1, 1);
    grid->addWidget(buildDelmaravic(), 2, 1);
    offline_ = new OfflineNotice(this);
    grid->addWidget(offline_, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);
    // The states shown stay as last read; the line says they are not live.
    connect(&session_, &Session::liveChanged, offline_,
            [this](bool live) { offline_->setLive(live, session_.lastAnswer()); });
    offline_->setLive(session_.connected(), session_.lastAnswer());

    DeviceInfo& device = session_.models().device;
    connect(&device, &DeviceInfo::cloudChanged, this, &CloudWindow::showCloudState);
    connect(&device, &DeviceInfo::identificationChanged, this, &CloudWindow::showIdentification);
    connect(&device, &DeviceInfo::serversChanged, this, &CloudWindow::showServers);
    showCloudState();
}

CloudWindow::~CloudWindow() = default;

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
        setFeaturePicture(s.bit, false);
        // Only the operator's clicks: boxes set from a reply send nothing.
        connect(box, &QCheckBox::clicked, this, [this, bit = s.bit](bool ticked) { featureClicked(bit, ticked); });
    }
    column->addStretch(1);
    return group;
}

QWidget* CloudWindow::buildTank()
{
    auto* group = new QGroupBox(QStringLiteral(".::  Cliente Medidor Tanque  ::."), this);
    auto* form = new QFormLayout(group);
    tankAddress_ = valueLabel("IP medidor", "Lbl_TankAddress", group);
    tankPort_ = valueLabel("Porta medidor", "Lbl_TankPort", group);
    tankState_ = valueLabel("Sm medidor", "Lbl_TankState", group);
    form->addRow(QStringLiteral("Endereço medidor de tanque:"), tankAddress_);
    form->addRow(QStringLiteral("Porta medidor de tanque:"), tankPort_);
    form->addRow(QStringLiteral("Status medidor de tanque:"), tankState_);
    auto* box = new QGroupBox(QStringLiteral("Editar configuração do cliente medidor de tanque"), group);
    auto* edits = new QFormLayout(box);
    tankAddressEdit_ = edit("Edt_TankAddress", box);
    tankAddressEdit_->setInputMask(QStringLiteral("999.999.999.999; "));
    tankPortEdit_ = edit("Edt_TankPort", box);
    tankPortEdit_->setMaxLength(5);
    edits->addRow(QStringLiteral("IP Medidor de tanque"), tankAddressEdit_);
    edits->addRow(QStringLiteral("Porta:"), tankPortEdit_);
    QPushButton* send = button("Enviar configuração medidor", "Btn_EnviarMedidor", box);
    edits->addRow(send);
    form->addRow(box);
    connect(send, &QPushButton::clicked, this,
            [this] { report(forms_.sendTankServer(tankAddressEdit_->displayText(), tankPortEdit_->text())); });
    return group;
}

QWidget* CloudWindow::buildVantorell()
{
    auto* group = new QGroupBox(QStringLiteral(".::  Servidor Vantorell  ::."), this);
    auto* form = new QFormLayout(group);
    vantorellAddress_ = valueLabel("IP Vantorell", "Lbl_VantorellAddress", group);
    vantorellPort_ = valueLabel("Porta Vantorell", "Lbl_VantorellPort", group);
    vantorellState_ = valueLabel("Sm Vantorell", "Lbl_VantorellState", group);
    form->addRow(QStringLiteral("Endereço Servidor Vantorell:"), vantorellAddress_);
    form->addRow(QStringLiteral("Porta Servidor Vantorell:"), vantorellPort_);
    form->addRow(QStringLiteral("Status do Servidor Vantorell:"), vantorellState_);
    auto* box = new QGroupBox(QStringLiteral("Editar configuração do servidor Vantorell"), group);
    auto* edits = new QFormLayout(box);
    vantorellAddressEdit_ = edit("Edt_VantorellAddress", box);
    vantorellAddressEdit_->setMaxLength(ServerForms::kMaxUrl);
    vantorellPortEdit_ = edit("Edt_VantorellPort", box);
    vantorellPortEdit_->setMaxLength(5);
    edits->addRow(QStringLiteral("Endereço servidor (IP ou URL):"), vantorellAddressEdit_);
    edits->addRow(QStringLiteral("Porta:"), vantorellPortEdit_);
    QPushButton* send = button("Enviar configuração Vantorell", "Btn_EnviarVantorell", box);
    QPushButton* clear = button("Limpar Configuração", "Btn_LimparVantorell", box);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(send);
    buttons->addWidget(clear);
    edits->addRow(buttons);
    form->addRow(box);
    connect(send, &QPushButton::clicked, this,
            [this] { report(forms_.sendVantorell(vantorellAddressEdit_->text(), vantorellPortEdit_->text())); });
    connect(clear, &QPushButton::clicked, this, [this] { forms_.clearVantorell(); });
    return group;
}

QWidget* CloudWindow::buildDelmaravic()
{
    auto* group = new QGroupBox(QStringLiteral(".::  Servidor Delmaravic  ::."), this);
    auto* form = new QFormLayout(group);
    delmaravicAddress_ = valueLabel("IP Delmaravic", "Lbl_DelmaravicAddress", group);
    delmaravicAddress_->setWordWrap(true);
    form->addRow(QStringLiteral("Endereço Servidor Delmaravic:"), delmaravicAddress_);
    auto* box = new QGroupBox(QStringLiteral("Editar configuração do servidor Delmaravic"), group);
    auto* edits = new QFormLayout(box);
    delmaravicEdit_ = edit("Edt_DelmaravicUrl", box);
    delmaravicEdit_->setMaxLength(ServerForms::kMaxUrl);
    edits->addRow(QStringLiteral("Endereço servidor (URL):"), delmaravicEdit_);
    QPushButton* send = button("Enviar configuração Delmaravic", "Btn_EnviarDelmaravic", box);
    edits->addRow(send);
    form->addRow(box);
    connect(send, &QPushButton::clicked, this, [this] { report(forms_.sendDelmaravic(delmaravicEdit_->text())); });
    return group;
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
    if (!device.cloudKnown())
        return;
    for (const FeatureSwitch& s : featureSwitches()) {
        const bool ticked = featureTicked(device.cloudFlags(), s.bit);
        boxes_[s.bit]->setChecked(ticked);
        setFeaturePicture(s.bit, ticked);
    }
}

void CloudWindow::showIdentification()
{
    const Identification& id = session_.models().device.identification();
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
    if (!device.vantorellText().isEmpty())
        vantorellAddress_->setText(device.vantorellText());
    // A longer URL than the console keeps is shown in part, and says so.
    delmaravicAddress_->setText(device.delmaravicUrlCut()
                                    ? device.delmaravicUrl() + QStringLiteral("... ") + urlCutText()
                                    : device.delmaravicUrl());
    delmaravicAddress_->setToolTip(device.delmaravicUrlCut() ? urlCutText() : QString());
}

} // namespace qln
