#pragma once
// The identifier window's TCU panels over the TCU link: "Habilitar" starts
// the link and "Desabilitar" stops it, "TCU Auto Gravar" sets automatic
// recording with the panel's permission and type; the link's messages go to
// the window's log, each tag read to the log and the manual card field, and
// the automatic button is usable only while a reader is confirmed.

#include "records/tcu_port.h"

#include <QObject>
#include <QPointer>

class QLineEdit;
class QPushButton;

namespace qln {

class IdentifierWindow;
class TcuLink;

class TcuPanelLink : public QObject, public TcuPort {
    Q_OBJECT
public:
    // Made a child of `window`, which it serves.
    TcuPanelLink(TcuLink& link, IdentifierWindow& window);

    void setCommunication(bool on) override;
    void setAutoRecord(bool on, const QByteArray& function) override;

private:
    TcuLink& link_;
    IdentifierWindow& window_;
    QPointer<QLineEdit> card_;
    QPointer<QPushButton> autoButton_;
    QPointer<QPushButton> tcuButton_;
};

} // namespace qln
