#pragma once
// The remote server window ("Servidor remoto", Form_ServidorRemoto): the
// older form for the tank-gauge and MQTT server addresses. "Configurar"
// stores the address and port of the page shown for the session.

#include "views/server_forms.h"

#include <QWidget>

class QLineEdit;
class QTabWidget;

namespace qln {

class Session;

class RemoteServerWindow : public QWidget {
    Q_OBJECT
public:
    explicit RemoteServerWindow(Session& session, QWidget* parent = nullptr);

    QTabWidget* pages() const { return pages_; }
    // "Configurar": empty when stored, else the reason (also shown in a box).
    QString configure();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildAddressPage(const char* name, QLineEdit** address, QLineEdit** port);

    ServerForms forms_;
    QTabWidget* pages_ = nullptr;
    QLineEdit* tankAddress_ = nullptr;
    QLineEdit* tankPort_ = nullptr;
    QLineEdit* mqttAddress_ = nullptr;
    QLineEdit* mqttPort_ = nullptr;
    QLineEdit* url_ = nullptr;
    int urlPage_ = -1;
};

} // namespace qln
