/*
 * Builds a separate help window: a read-only text browser with plain text that can be selected and
 * copied, and a close button at the bottom right. The two static methods supply the Portuguese
 * texts that the menus show in such a window.
 */
#include "ui/main/help_window.h"

#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace qln {

HelpWindow::HelpWindow(const QString& objectName, const QString& title, const QString& text, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(objectName);
    setWindowTitle(title);
    resize(560, 400);
    auto* column = new QVBoxLayout(this);
    body_ = new QTextBrowser(this);
    body_->setObjectName(QStringLiteral("Txt_Ajuda"));
    body_->setAccessibleName(title);
    // setPlainText shows any markup-like characters literally.
    body_->setPlainText(text);
    // The browser never follows a link on its own.
    body_->setOpenLinks(false);
    column->addWidget(body_, 1);
    auto* close = new QPushButton(QStringLiteral("Fechar"), this);
    close->setObjectName(QStringLiteral("Btn_Fechar"));
    column->addWidget(close, 0, Qt::AlignRight);
    // Closing only hides the window, since WA_DeleteOnClose is not set here, so the same instance
    // can be shown again later with its text intact.
    connect(close, &QPushButton::clicked, this, &QWidget::close);
}

QString HelpWindow::text() const
{
    // The text is read back from the browser, so it is what the window actually shows.
    return body_->toPlainText();
}

// Help for the emulated-protocol menu: what each choice makes the device answer in, where the
// answer appears, and what a wrong choice costs.
QString HelpWindow::protocolText()
{
    return QStringLiteral(
        "O concentrador pode falar com o software de pista (automação) no protocolo de outro fabricante, para que "
        "softwares feitos para esses equipamentos funcionem sem alteração. Escolha:\n\n"
        "• Delmaravic: o concentrador atende também no protocolo Delmaravic.\n"
        "• CBC: o concentrador atende no protocolo CBC.\n"
        "• CPI: o concentrador atende no protocolo PAM/CPI; em Diagnósticos, um clique na posição abre a "
        "configuração CPI dos seus bicos.\n"
        "• Desativar: nenhum protocolo emulado; o concentrador atende apenas no seu protocolo próprio.\n\n"
        "A escolha é enviada ao concentrador na hora e a resposta aparece na linha de estado (\"Protocolo "
        "Emulado: ...\"); a janela Informações mostra o protocolo em uso em \"Prot. Emul:\".\n\n"
        "Escolha o protocolo combinado com o fornecedor do software de pista: com o protocolo errado a automação "
        "deixa de receber os abastecimentos.");
}

// Help for the pointers menu: what a read pointer per port is, what each action of the pointer
// window does, and that synchronising leaves older fuellings unreadable.
QString HelpWindow::pointersText()
{
    return QStringLiteral(
        "O concentrador guarda os abastecimentos na memória e tem um ponteiro de leitura para cada porta (PC, "
        "modem, Ethernet...): o ponteiro marca o último abastecimento que o software daquela porta já leu.\n\n"
        "\"Sincronizar\" abre a janela dos ponteiros:\n"
        "• Ler: mostra onde está o ponteiro de leitura e onde o concentrador está gravando.\n"
        "• Ponteiro específico: leva o ponteiro de uma porta para uma posição de memória.\n"
        "• Sincronizar: leva todos os ponteiros para a posição atual de gravação. A partir daí só abastecimentos "
        "novos são informados ao software.\n\n"
        "Quando usar: ao instalar ou trocar o software de pista, ou quando há abastecimentos antigos que não "
        "devem mais ser enviados.\n\n"
        "Cuidado: depois de sincronizar, os abastecimentos antigos não podem mais ser lidos pelo QLN Console e o "
        "software de pista perde os que ainda não tinha lido. Leia ou salve o que precisar antes.");
}

} // namespace qln
