/*
 * Shows the release history as plain text in a read-only editor. history() builds the releases
 * once as a function-local static. fill() clears the editor and writes each release as a "# "
 * heading, in a colour readable on the editor's base, followed by its changes indented by a tab,
 * then returns the view to the top. changeEvent() calls fill() again on a palette change, so the
 * headings are recoloured for the new palette.
 */
#include "ui/main/about_window.h"

#include "widgets/palette_colours.h"

#include <QEvent>

#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace qln {

// Built on the first call and shared by every later call; the vector's order is the display order.
const std::vector<AboutWindow::Release>& AboutWindow::history()
{
    static const std::vector<Release> releases = {
        {QStringLiteral("QLN Console 1.0.00 -- 02/03/2026"),
         {QStringLiteral("Primeira versão: conexão por porta serial e por TCP/IP."),
          QStringLiteral("Identificação do concentrador e leitura do status dos bicos.")}},
        {QStringLiteral("QLN Console 1.1.00 -- 27/04/2026"),
         {QStringLiteral("Procura de concentradores na rede local."),
          QStringLiteral("Janela de conexão com a lista dos equipamentos encontrados.")}},
        {QStringLiteral("QLN Console 1.2.00 -- 15/06/2026"),
         {QStringLiteral("Registro do tráfego em arquivo."),
          QStringLiteral("Mensagens de erro mais claras quando o concentrador não responde.")}},
        {QStringLiteral("QLN Console 1.4.00 -- 31/08/2026"),
         {QStringLiteral("Painel de bicos redesenhado; as figuras ficam nítidas em qualquer tela."),
          QStringLiteral("Grade de visualização com cópia do cartão.")}},
        {QStringLiteral("QLN Console 1.6.00 -- 20/10/2026"),
         {QStringLiteral("Concentrador simulado para demonstração e treinamento (--demo).")}},
        {QStringLiteral("QLN Console 1.8.00 -- 12/12/2026"),
         {QStringLiteral("Comandos do menu do bico: modos, informações, preço, preset, inversão, wireless e sensor."),
          QStringLiteral("Alteração do IP do concentrador, ponteiros de abastecimento e configuração CPI."),
          QStringLiteral("Janelas e mensagens não interrompem a comunicação com o concentrador.")}},
    };
    return releases;
}

AboutWindow::AboutWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form_about"));
    setWindowTitle(QStringLiteral("Sobre o QLN Console"));
    resize(640, 420);
    auto* column = new QVBoxLayout(this);
    text_ = new QTextEdit(this);
    text_->setObjectName(QStringLiteral("Memo_History"));
    text_->setReadOnly(true);
    text_->setAcceptRichText(false);
    // The 28-pixel tab stop sets the indent of the change lines.
    text_->setTabStopDistance(28);
    column->addWidget(text_, 1);
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("Btn_Ok"));
    column->addWidget(ok, 0, Qt::AlignRight);
    // Ok only closes, which hides the window; nothing here deletes it.
    connect(ok, &QPushButton::clicked, this, &QWidget::close);

    fill();
}

void AboutWindow::fill()
{
    text_->clear();
    // The headings get the heading colour, adjusted to be readable on the editor's base; change
    // lines pass an invalid QColor and keep the palette's text colour.
    const QColor heading = readableOn(headingColour(), text_->palette().color(QPalette::Base));
    for (const Release& r : history()) {
        appendLine(QStringLiteral("# ") + r.heading, heading);
        for (const QString& change : r.changes)
            appendLine(QLatin1Char('\t') + change, QColor());
    }
    text_->moveCursor(QTextCursor::Start);
}

void AboutWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The headings' colour follows a new desktop palette.
    if (event->type() == QEvent::PaletteChange && text_)
        fill();
}

// Each call adds one line at the end of the document.
void AboutWindow::appendLine(const QString& text, const QColor& colour)
{
    QTextCursor cursor(text_->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    // No colour: the text takes the palette's, readable on any desktop.
    if (colour.isValid())
        format.setForeground(colour);
    // A new block is inserted only once the document holds text, so the first line does not leave
    // an empty block above it.
    if (!text_->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(text, format);
}

} // namespace qln
