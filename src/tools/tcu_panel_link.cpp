/*
 * Connects a TcuLink to the identifier window's TCU panel, whose widgets are found by object name.
 * They are kept in QPointer, and each use checks for null, so a missing or deleted widget is
 * skipped. The TcuPort overrides first update the base class and then drive the link.
 */
#include "tools/tcu_panel_link.h"

#include "link/colours.h"
#include "records/identifier_window.h"
#include "tools/tcu_link.h"

#include <QLineEdit>
#include <QPushButton>

namespace qln {

TcuPanelLink::TcuPanelLink(TcuLink& link, IdentifierWindow& window) : QObject(&window), link_(link), window_(window)
{
    card_ = window.findChild<QLineEdit*>(QStringLiteral("Edt_Cartao"));
    autoButton_ = window.findChild<QPushButton*>(QStringLiteral("Btn_TcuAuto"));
    tcuButton_ = window.findChild<QPushButton*>(QStringLiteral("Btn_Tcu"));
    connect(&link_, &TcuLink::message, this,
            [this](const QString& text, quint32 rgb) { window_.logMessage(text.trimmed(), rgb); });
    connect(&link_, &TcuLink::readerFound, this, [this] {
        if (autoButton_)
            autoButton_->setEnabled(true);
    });
    connect(&link_, &TcuLink::readerLost, this, [this] {
        // stop() clears enabled_ before it emits readerLost, so disabling the panel leaves the
        // button enabled.
        if (autoButton_ && link_.enabled())
            autoButton_->setEnabled(false);
    });
    connect(&link_, &TcuLink::tagRead, this, [this](const QString& tag) {
        window_.logMessage(QStringLiteral("Tag lida: ") + tag, rgb::kBlue);
        if (card_)
            card_->setText(tag);
    });
    connect(&link_, &TcuLink::failed, this, [this] {
        // The link has stopped: the panel says so.
        TcuPort::setCommunication(false);
        if (tcuButton_)
            tcuButton_->setText(QStringLiteral("Habilitar"));
        if (autoButton_)
            autoButton_->setEnabled(true);
    });
}

void TcuPanelLink::setCommunication(bool on)
{
    TcuPort::setCommunication(on);
    if (on) {
        if (autoButton_)
            autoButton_->setEnabled(false);
        link_.start();
    } else {
        link_.stop();
        if (autoButton_)
            autoButton_->setEnabled(true);
    }
}

void TcuPanelLink::setAutoRecord(bool on, const QByteArray& function)
{
    TcuPort::setAutoRecord(on, function);
    // A function shorter than two bytes gets '0' for each missing character.
    link_.setFunction(QLatin1Char(function.size() > 0 ? function.at(0) : '0'),
                      QLatin1Char(function.size() > 1 ? function.at(1) : '0'));
    link_.setAutoRecord(on);
}

} // namespace qln
