#pragma once
// The change-IP dialog "Form_alteraip" ("Alterar IP do Concentrador"): the
// concentrator's current address as it last said it, and the new address,
// handed to the session, which switches DHCP off, sends the address and
// reconnects to it. An address that is not a dotted IPv4 address, or whose
// first or last number is 0, is refused. "Cancelar" and Escape close.

#include "network/net_text.h"

#include <QWidget>

#include <optional>

class QLabel;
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
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* currentAddress() const { return current_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showCurrent();

    Session& session_;
    QLineEdit* address_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* current_ = nullptr;
    // The address the device's identification gave last.
    QString deviceAddress_;
};

} // namespace qln
