#pragma once
// The change-IP dialog "Form_alteraip" ("Alterar Ip Concentrador"): the new
// address of the concentrator, handed to the session, which switches DHCP
// off, sends the address and reconnects to it. An address that is not a
// dotted IPv4 address, or whose first or last number is 0, is refused.

#include "network/net_text.h"

#include <QWidget>

#include <optional>

class QLineEdit;
class QPushButton;

namespace qln {

class Session;

class ChangeIpDialog : public QWidget {
    Q_OBJECT
public:
    explicit ChangeIpDialog(Session& session, QWidget* parent = nullptr);

    // The address the dialog accepts: dotted IPv4, first and last number not 0.
    static std::optional<Ipv4Octets> acceptedAddress(const QString& text);

    // "Alterar Ip": true when the change was handed to the session.
    bool apply();

    QLineEdit* addressEdit() const { return address_; }
    QPushButton* applyButton() const { return apply_; }

private:
    Session& session_;
    QLineEdit* address_ = nullptr;
    QPushButton* apply_ = nullptr;
};

} // namespace qln
