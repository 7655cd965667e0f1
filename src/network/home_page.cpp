/*
 * Builds the dialog's first page: two large buttons that only emit serialChosen or ethernetChosen
 * when clicked, above a disabled "Continuar o programa" group laid out as a grid of its captions.
 */
#include "network/home_page.h"

#include "network/dialog_widgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qln {

HomePage::HomePage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("STS_HOME"));
    Btn_TypeSerial = dialog::button(QStringLiteral("Btn_TypeSerial"), QStringLiteral("      Serial"));
    Btn_TypeEth = dialog::button(QStringLiteral("Btn_TypeEth"), QStringLiteral("     Ethernet"));
    // Both buttons get the same minimum size, so neither shrinks below the other in the row they
    // share.
    for (QPushButton* b : {Btn_TypeSerial, Btn_TypeEth})
        b->setMinimumSize(200, 80);
    connect(Btn_TypeSerial, &QPushButton::clicked, this, &HomePage::serialChosen);
    connect(Btn_TypeEth, &QPushButton::clicked, this, &HomePage::ethernetChosen);

    // Continuing a saved connection needs the program's settings file, which
    // this console does not keep: the group stays disabled.
    GB_Continue = new QGroupBox(QStringLiteral("Continuar o programa"));
    GB_Continue->setObjectName(QStringLiteral("GB_Continue"));
    auto* g = new QGridLayout(GB_Continue);
    g->addWidget(dialog::button(QStringLiteral("Btn_LoadCfg"), QStringLiteral("Continuar")), 0, 0);
    CK_AutoContinue = new QCheckBox(QStringLiteral("Auto-Continuar"));
    CK_AutoContinue->setObjectName(QStringLiteral("CK_AutoContinue"));
    g->addWidget(CK_AutoContinue, 0, 1);
    // Row 0 holds the "Continuar" button and the checkbox, so the five captions fill rows 1 to 5
    // of column 0.
    int row = 1;
    for (const char* caption : {"Tipo:", "Conexão:", "Ender IP:", "MAC:", "Nº Série:"})
        g->addWidget(new QLabel(QString::fromUtf8(caption)), row++, 0);
    // Disabling the group disables every child in it, the checkbox and the button included.
    GB_Continue->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Btn_TypeSerial);
    buttons->addWidget(Btn_TypeEth);
    auto* v = new QVBoxLayout(this);
    v->addLayout(buttons);
    v->addWidget(GB_Continue);
    v->addStretch();
}

} // namespace qln
