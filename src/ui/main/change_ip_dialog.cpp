/*
 * Builds the change-IP window, which shows the concentrator's current address and hands a checked
 * new address to the session as a device-bound intent. The current address comes from the
 * session's identified signal, with the TCP host address as a fallback, and is refreshed each time
 * the window is shown. apply() runs from the button and from Return in the edit. It checks the
 * address, refuses while a change is pending, and closes the window only when the session took the
 * intent.
 */
#include "ui/main/change_ip_dialog.h"

#include "session/device_info.h"
#include "session/session.h"
#include "ui/main/notice.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qln {

ChangeIpDialog::ChangeIpDialog(Session& session, QWidget* parent) : QWidget(parent, Qt::Window), session_(session)
{
    setObjectName(QStringLiteral("Form_alteraip"));
    setWindowTitle(QStringLiteral("Alterar IP do Concentrador"));
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    current_ = new QLabel(this);
    current_->setObjectName(QStringLiteral("Lbl_IpAtual"));
    current_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QStringLiteral("Endereço atual:"), current_);
    address_ = new QLineEdit(this);
    address_->setObjectName(QStringLiteral("Edt_Ip"));
    address_->setMinimumWidth(160);
    form->addRow(QStringLiteral("Novo endereço:"), address_);
    column->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel_->setObjectName(QStringLiteral("Btn_Cancelar"));
    // Not auto-default, so that Return in the address edit does not press "Cancelar"; Return
    // drives apply through returnPressed instead.
    cancel_->setAutoDefault(false);
    buttons->addWidget(cancel_);
    apply_ = new QPushButton(QStringLiteral("Alterar IP"), this);
    apply_->setObjectName(QStringLiteral("Btn_AlterarIp"));
    buttons->addWidget(apply_);
    column->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &QWidget::close);
    // Identification can arrive while the window is hidden; the address is stored and the label
    // refreshed either way.
    connect(&session_, &Session::identified, this, [this](const Identification& id) {
        deviceAddress_ = id.ip.trimmed();
        showCurrent();
    });
    connect(apply_, &QPushButton::clicked, this, &ChangeIpDialog::apply);
    connect(address_, &QLineEdit::returnPressed, this, &ChangeIpDialog::apply);
}

void ChangeIpDialog::showCurrent()
{
    QString text = deviceAddress_;
    const ComHw& hw = session_.hw();
    // Before any identification, a TCP link's host address stands in as the current address; on
    // other transports the label shows "—" with the tooltip "ainda não lido".
    if (text.isEmpty() && hw.transport == Transport::Tcp)
        text = hw.hostAddress;
    current_->setText(text.isEmpty() ? QStringLiteral("—") : text);
    current_->setToolTip(text.isEmpty() ? QStringLiteral("ainda não lido") : QString());
    // Filled only while the edit is empty, so text the operator already typed survives later
    // identifications and later shows.
    if (address_->text().isEmpty() && !text.isEmpty()) {
        // A starting point to edit: the current address, all selected.
        address_->setText(text);
        address_->selectAll();
    }
}

void ChangeIpDialog::showEvent(QShowEvent* event)
{
    // Refreshed on every show, since the link or the device may have changed while the window was
    // hidden.
    showCurrent();
    QWidget::showEvent(event);
}

std::optional<Ipv4Octets> ChangeIpDialog::acceptedAddress(const QString& text)
{
    const std::optional<Ipv4Octets> ip = parseDottedIpv4(text);
    if (!ip || (*ip)[0] == 0 || (*ip)[3] == 0)
        return std::nullopt;
    return ip;
}

bool ChangeIpDialog::apply()
{
    const std::optional<Ipv4Octets> ip = acceptedAddress(address_->text());
    if (!ip) {
        showNotice(this, QStringLiteral("MxrManager"), QStringLiteral("Endereço IP inválido..."),
                   QMessageBox::Critical);
        return false;
    }
    if (session_.ipChangePending()) {
        // The address of a change under way is not replaced halfway.
        showNotice(this, QStringLiteral("MxrManager"), taskPendingText(), QMessageBox::Information);
        return false;
    }
    // The request carries the new address together with the session's second address.
    Intent change = makeIntent(IntentKind::ChangeIp, IpChangeRequest{*ip, session_.secondAddress()},
                               QStringLiteral("Alterar Ip"), QStringLiteral("alterar ip"));
    // Bound to the device: the change goes on across the reconnections it
    // causes, and never reaches another device.
    change.binding = Binding::Device;
    const Submitted s = session_.submit(std::move(change));
    // Only Next and Queued count as handed over; any other result leaves the window open with the
    // typed address, so the operator can try again.
    if (s != Submitted::Next && s != Submitted::Queued)
        return false;
    close();
    return true;
}

} // namespace qln
