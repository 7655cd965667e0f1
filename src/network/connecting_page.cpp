/*
 * Builds the connecting page: a fixed heading, a word-wrapped progress label, a red word-wrapped
 * error-code label, and a right-aligned "Cancelar" button. The two setters only replace label
 * texts. Cancelling is left to whoever listens to cancelled.
 */
#include "network/connecting_page.h"

#include "link/colours.h"
#include "network/dialog_widgets.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qln {

ConnectingPage::ConnectingPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("STS_START"));
    Lbl_ConnectionText = dialog::label(QStringLiteral("Lbl_ConnectionText"), QString());
    Lbl_ConnectionText->setWordWrap(true);
    Lbl_TcpErrorCode = dialog::label(QStringLiteral("Lbl_TcpErrorCode"), QString());
    Lbl_TcpErrorCode->setWordWrap(true);
    dialog::setTextColour(Lbl_TcpErrorCode, rgb::kRed);
    BitBtn3 = dialog::button(QStringLiteral("BitBtn3"), QStringLiteral("Cancelar"));
    // The click is forwarded straight to the signal; the page does nothing else on cancel.
    connect(BitBtn3, &QPushButton::clicked, this, &ConnectingPage::cancelled);
    auto* v = new QVBoxLayout(this);
    v->addWidget(dialog::label(QStringLiteral("Lbl_Connecting"), QStringLiteral("Conectando....")));
    v->addWidget(Lbl_ConnectionText);
    v->addWidget(Lbl_TcpErrorCode);
    v->addStretch();
    auto* buttons = new QHBoxLayout;
    // The stretch before the button pushes it to the right edge.
    buttons->addStretch();
    buttons->addWidget(BitBtn3);
    v->addLayout(buttons);
}

void ConnectingPage::setConnectionText(const QString& text)
{
    Lbl_ConnectionText->setText(text);
}

void ConnectingPage::setErrorCodeLine(const QString& text)
{
    Lbl_TcpErrorCode->setText(text);
}

} // namespace qln
