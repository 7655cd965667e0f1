/*
 * Builds a tabbed window with a tank-gauge page, an MQTT page and a URL page, and sends the fields
 * of the current page through ServerForms when Configurar is clicked. Both address pages come from
 * one builder that hands their line edits back through out-parameters into the members. The URL
 * page is created but hidden each time the window is shown, so configure in practice takes the
 * MQTT or tank path. Any error text is shown in a box and also returned.
 */
#include "views/remote_server_window.h"

#include "views/cloud_window.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qln {

RemoteServerWindow::RemoteServerWindow(Session& session, QWidget* parent) : QWidget(parent, Qt::Window), forms_(session)
{
    setObjectName(QStringLiteral("Form_ServidorRemoto"));
    setWindowTitle(QStringLiteral("Servidor remoto"));

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("PC_ServidorRemoto"));
    // The builder sets tankAddress_ and tankPort_ (and below the MQTT pair) before the page is
    // added, so configure can read them.
    pages_->addTab(buildAddressPage("Page_MedidorTanque", &tankAddress_, &tankPort_),
                   QStringLiteral("Configuração Medidor Tanque"));
    pages_->addTab(buildAddressPage("Page_ServidorMqtt", &mqttAddress_, &mqttPort_),
                   QStringLiteral("Configuração Servidor MQTT"));
    auto* urlPage = new QWidget;
    urlPage->setObjectName(QStringLiteral("Page_Url"));
    auto* urlForm = new QFormLayout(urlPage);
    url_ = new QLineEdit(urlPage);
    url_->setObjectName(QStringLiteral("Edt_Url"));
    url_->setMaxLength(ServerForms::kMaxUrl);
    urlForm->addRow(QStringLiteral("Endereço servidor (URL):"), url_);
    // The tab index of the URL page is kept so configure and showEvent can recognise it.
    urlPage_ = pages_->addTab(urlPage, QStringLiteral("Configuração por URL"));

    auto* configureButton = new QPushButton(QStringLiteral("Configurar"), this);
    configureButton->setObjectName(QStringLiteral("Btn_Configurar"));
    connect(configureButton, &QPushButton::clicked, this, [this] { configure(); });

    auto* column = new QVBoxLayout(this);
    column->addWidget(pages_, 1);
    column->addWidget(configureButton, 0, Qt::AlignRight);
}

QWidget* RemoteServerWindow::buildAddressPage(const char* name, QLineEdit** address, QLineEdit** port)
{
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    auto* form = new QFormLayout(page);
    *address = new QLineEdit(page);
    (*address)->setObjectName(QString::fromLatin1(name) + QStringLiteral("_Endereco"));
    (*address)->setInputMask(QStringLiteral("999.999.999.999; "));
    *port = new QLineEdit(QStringLiteral("0080"), page);
    (*port)->setObjectName(QString::fromLatin1(name) + QStringLiteral("_Porta"));
    (*port)->setMaxLength(5);
    form->addRow(QStringLiteral("End Servidor:"), *address);
    form->addRow(QStringLiteral("Porta:"), *port);
    auto* example = new QGroupBox(QStringLiteral("EXEMPLO"), page);
    auto* exampleText = new QVBoxLayout(example);
    exampleText->addWidget(new QLabel(QStringLiteral("End Servidor: 192.168.000.123\nPorta: 0080"), example));
    form->addRow(example);
    return page;
}

QString RemoteServerWindow::configure()
{
    QString error;
    // The URL page is matched by its index, the MQTT page by its object name, and any other page
    // is taken as the tank page.
    if (pages_->currentIndex() == urlPage_)
        error = forms_.sendDelmaravic(url_->text());
    else if (pages_->currentWidget()->objectName() == QLatin1String("Page_ServidorMqtt"))
        error = forms_.sendMqttServer(mqttAddress_->displayText(), mqttPort_->text());
    else
        error = forms_.sendTankServer(tankAddress_->displayText(), tankPort_->text());
    if (!error.isEmpty())
        openServerError(this, error);
    return error;
}

void RemoteServerWindow::showEvent(QShowEvent* event)
{
    // The page by URL is kept for the device's newer settings, never offered.
    pages_->setTabVisible(urlPage_, false);
    // If the hidden URL tab was current, switching to the first page keeps Configurar from sending
    // the URL.
    if (pages_->currentIndex() == urlPage_)
        pages_->setCurrentIndex(0);
    QWidget::showEvent(event);
}

} // namespace qln
