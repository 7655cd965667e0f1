/*
 * Builds the closing page: a fixed "Desconectando....." heading over a word-wrapped label, and
 * setText replaces that label's text.
 */
#include "network/closing_page.h"

#include "network/dialog_widgets.h"

#include <QVBoxLayout>

namespace qln {

ClosingPage::ClosingPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("STS_FINISH"));
    Lbl_ClosingText = dialog::label(QStringLiteral("Lbl_ClosingText"), QString());
    Lbl_ClosingText->setWordWrap(true);
    auto* v = new QVBoxLayout(this);
    v->addWidget(dialog::label(QStringLiteral("Lbl_Disconnecting"), QStringLiteral("Desconectando.....")));
    v->addWidget(Lbl_ClosingText);
    v->addStretch();
}

void ClosingPage::setText(const QString& text)
{
    Lbl_ClosingText->setText(text);
}

} // namespace qln
