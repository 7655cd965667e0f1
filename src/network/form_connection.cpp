#include "network/form_connection.h"

#include "network/closing_page.h"
#include "network/connecting_page.h"
#include "network/ethernet_page.h"
#include "network/home_page.h"
#include "network/serial_page.h"
#include "platform/version.h"
#include "session/console_core.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace qln {

// --------------------------------------------------------------- creation

FormConnection::FormConnection(ConsoleCore& core, NetTracker& tracker, QWidget* parent)
    : QDialog(parent), core_(core), tracker_(&tracker)
{
    build();
}

FormConnection::FormConnection(ConsoleCore& core, QWidget* parent)
    : QDialog(parent), core_(core), ownTracker_(std::make_unique<NetTracker>(core.clock())), tracker_(ownTracker_.get())
{
    build();
}

FormConnection::~FormConnection()
{
    // The pages go before a tracker of our own does.
    delete PC_Connect;
}

void FormConnection::install()
{
    if (installed_)
        return;
    installed_ = true;
    Link& link = core_.link();
    // A connection the operator starts here ends after its attempts with
    // "Falha de Conexão"; once it has worked it is kept (Link::keepsTrying).
    link.setKeepTrying(false);
    connect(&link, &Link::connectionDialogRequested, this, &FormConnection::showConnectionDialog);
    connect(&link, &Link::connectionTextChanged, this, &FormConnection::setConnectionText);
    connect(&link, &Link::connectingPageRequested, this, &FormConnection::showConnectingPage);
    connect(&link, &Link::firstPageRequested, this, &FormConnection::showFirstPage);
    connect(&link, &Link::errorCodeLineChanged, this, &FormConnection::setErrorCodeLine);
    connect(&link, &Link::closingPageRequested, this, &FormConnection::showClosingPage);
    connect(&link, &Link::connectionDialogDone, this, &FormConnection::closeConnectionDialog);
    // A connection made again after a loss: the connecting page goes by
    // itself, as it does for the first one, and nothing modal stays over
    // the working window.
    connect(&link, &Link::linkUpChanged, this, [this](bool up) {
        if (up && page() == Start)
            hide();
    });
}

void FormConnection::build()
{
    setObjectName(QStringLiteral("Form_Conexao"));
    setWindowTitle(QStringLiteral("Conexão"));
    // The main window is out of reach while the dialog is shown; show() never
    // waits, so the session's timers keep running.
    setWindowModality(Qt::WindowModal);

    home_ = new HomePage;
    serial_ = new SerialPage(core_);
    ethernet_ = new EthernetPage(core_, *tracker_);
    connecting_ = new ConnectingPage;
    closing_ = new ClosingPage;
    PC_Connect = new QStackedWidget(this);
    PC_Connect->setObjectName(QStringLiteral("PC_Connect"));
    for (QWidget* page : std::initializer_list<QWidget*>{home_, serial_, ethernet_, connecting_, closing_})
        PC_Connect->addWidget(page);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PC_Connect);

    connect(home_, &HomePage::serialChosen, this, &FormConnection::Btn_TypeSerialClick);
    connect(home_, &HomePage::ethernetChosen, this, &FormConnection::Btn_TypeEthClick);
    connect(serial_, &SerialPage::connectStarted, this, &FormConnection::serialConnectRequested);
    connect(serial_, &SerialPage::backRequested, this, [this] { setPage(Home); });
    connect(ethernet_, &EthernetPage::connectStarted, this, &FormConnection::ethernetConnectRequested);
    connect(ethernet_, &EthernetPage::backRequested, this, [this] { setPage(Home); });
    connect(connecting_, &ConnectingPage::cancelled, this, &FormConnection::BitBtn3Click);

    connect(&core_.session(), &Session::connectedChanged, this, [this](bool up) {
        if (!up)
            return;
        hide();
        Q_EMIT connected();
    });

    setPage(Eth);
}

// ------------------------------------------------------------------ pages

FormConnection::Page FormConnection::page() const
{
    return static_cast<Page>(PC_Connect->currentIndex());
}

void FormConnection::setPage(Page p)
{
    const int previous = PC_Connect->currentIndex();
    if (previous == p)
        return;
    PC_Connect->setCurrentIndex(p);
    if (previous == Uart)
        serial_->pageHidden();
    if (previous == Eth)
        ethernet_->pageHidden();
    if (p == Eth && isVisible())
        ethernet_->pageShown();
}

void FormConnection::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The device used last is selected again when it shows up in the list.
    ethernet_->selectWhenListed(core_.hw().hostAddress);
    if (page() == Eth)
        ethernet_->pageShown();
}

void FormConnection::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    serial_->pageHidden();
    if (page() == Eth)
        ethernet_->pageHidden();
}

void FormConnection::showHome()
{
    setPage(Home);
    if (!isVisible())
        showModal(true);
}

void FormConnection::showForSerial()
{
    if (isVisible()) {
        setPage(Uart);
        return;
    }
    Btn_TypeSerialClick();
    showModal(true);
}

void FormConnection::showForEthernet()
{
    if (isVisible()) {
        setPage(Eth);
        return;
    }
    Btn_TypeEthClick();
    showModal(true);
}

QString FormConnection::captionFor(int accessMode, Transport transport)
{
    const QString suffix = transport == Transport::Serial ? QStringLiteral("[SERIAL]") : QStringLiteral("[ETHERNET]");
    switch (accessMode) {
    case 1: return captionText() + QStringLiteral("| [MODO CONSULTA] | ") + suffix;
    case 2: return captionText() + QStringLiteral("| [MODO EDIÇÃO] | ") + suffix;
    default: return captionText() + QStringLiteral(" | ") + suffix;
    }
}

// ------------------------------------------------------- choosing the link

void FormConnection::Btn_TypeSerialClick()
{
    // The transport of the link object changes only when "Conectar" starts a
    // connection: a session that is up keeps running meanwhile.
    chosenTransport_ = Transport::Serial;
    serial_->reset();
    Q_EMIT captionChanged(captionFor(static_cast<int>(core_.session().accessMode()), Transport::Serial));
    setPage(Uart);
}

void FormConnection::Btn_TypeEthClick()
{
    chosenTransport_ = Transport::Tcp;
    Q_EMIT captionChanged(captionFor(static_cast<int>(core_.session().accessMode()), Transport::Tcp));
    ethernet_->begin();
    setPage(Eth);
}

void FormConnection::serialConnectRequested()
{
    chosenTransport_ = Transport::Serial;
    Q_EMIT serialConnectStarted();
    setPage(Start);
    Q_EMIT connectionStarted(Transport::Serial);
}

void FormConnection::ethernetConnectRequested()
{
    chosenTransport_ = Transport::Tcp;
    setPage(Start);
    Q_EMIT connectionStarted(Transport::Tcp);
}

void FormConnection::BitBtn3Click()
{
    const Transport t = core_.hw().transport != Transport::None ? core_.hw().transport : chosenTransport_;
    connecting_->setConnectionText(QStringLiteral("..."));
    core_.disconnectLink();
    core_.hw().attempts = Link::kMaxAttempts + 1;
    setPage(t == Transport::Serial ? Uart : Eth);
    Q_EMIT connectionCancelled();
}

// -------------------------------------------------------------- settings

QStringList FormConnection::interfaces() const
{
    return ethernet_->interfaces();
}

void FormConnection::setInterfaces(const QStringList& names)
{
    ethernet_->setInterfaces(names);
}

void FormConnection::setLoopbackOnly(bool on)
{
    ethernet_->setLoopbackOnly(on);
}

bool FormConnection::loopbackOnly() const
{
    return ethernet_->loopbackOnly();
}

void FormConnection::setPortSource(const PortSource* source)
{
    serial_->setPortSource(source);
}

void FormConnection::setExtraPorts(const QStringList& paths)
{
    serial_->setExtraPorts(paths);
}

void FormConnection::setPreferredPort(int port)
{
    ethernet_->setPreferredPort(port);
}

int FormConnection::tcpPort() const
{
    return ethernet_->tcpPort();
}

void FormConnection::setTrackerTimerEnabled(bool on)
{
    ethernet_->setTrackerTimerEnabled(on);
}

void FormConnection::tickTracker()
{
    ethernet_->tickTracker();
}

bool FormConnection::addressTyped() const
{
    return ethernet_->addressTyped();
}

// ------------------------------------------------------- connect procedure

void FormConnection::showModal(bool modal)
{
    // Modality is set while the dialog is hidden; show() never waits.
    setWindowModality(modal ? Qt::WindowModal : Qt::NonModal);
    show();
}

void FormConnection::showConnectionDialog()
{
    // The console reconnecting by itself shows how it goes without taking
    // the main window away: "Mensagens" and the status line stay in reach.
    if (!isVisible())
        showModal(!core_.link().keepsTrying());
}

void FormConnection::setConnectionText(const QString& text)
{
    connecting_->setConnectionText(text);
}

void FormConnection::showConnectingPage()
{
    setPage(Start);
}

void FormConnection::showFirstPage()
{
    setPage(Home);
}

void FormConnection::setErrorCodeLine(const QString& text)
{
    connecting_->setErrorCodeLine(text);
}

void FormConnection::showClosingPage(const QString& text)
{
    closing_->setText(text);
    setPage(Finish);
    if (!isVisible())
        showModal(!core_.link().keepsTrying());
}

void FormConnection::closeConnectionDialog()
{
    // Only the closing page goes away by itself: a page the operator moved
    // to meanwhile stays.
    if (page() == Finish)
        hide();
}

} // namespace qln
