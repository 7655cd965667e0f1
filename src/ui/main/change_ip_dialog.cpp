#include "ui/main/change_ip_dialog.h"

#include "session/session.h"
#include "ui/main/notice.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qln {

ChangeIpDialog::ChangeIpDialog(Session& session, QWidget* parent) : QWidget(parent, Qt::Window), session_(session)
{
    setObjectName(QStringLiteral("Form_alteraip"));
    setWindowTitle(QStringLiteral("Alterar Ip Concentrador"));
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    address_ = new QLineEdit(this);
    address_->setObjectName(QStringLiteral("Edt_Ip"));
    address_->setMinimumWidth(160);
    form->addRow(QStringLiteral("Endereço:"), address_);
    column->addLayout(form);
    apply_ = new QPushButton(QStringLiteral("Alterar Ip"), this);
    apply_->setObjectName(QStringLiteral("Btn_AlterarIp"));
    column->addWidget(apply_, 0, Qt::AlignRight);
    connect(apply_, &QPushButton::clicked, this, &ChangeIpDialog::apply);
    connect(address_, &QLineEdit::returnPressed, this, &ChangeIpDialog::apply);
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
    Intent change = makeIntent(IntentKind::ChangeIp, IpChangeRequest{*ip, session_.secondAddress()},
                               QStringLiteral("Alterar Ip"), QStringLiteral("alterar ip"));
    // Bound to the device: the change goes on across the reconnections it
    // causes, and never reaches another device.
    change.binding = Binding::Device;
    const Submitted s = session_.submit(std::move(change));
    if (s != Submitted::Next && s != Submitted::Queued)
        return false;
    close();
    return true;
}

} // namespace qln
