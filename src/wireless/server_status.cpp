/*
 * Fills ServerStatus's texts from what the server reports. setNetworkState turns header byte 1
 * into the status label, hint, colour and window field. markNoCommunication overwrites those texts
 * and every value text with "NA" when the server stays silent. The static helpers map frequency
 * modes and distribution stages to fixed texts and touch no status.
 */
#include "wireless/server_status.h"

#include "link/colours.h"

namespace qln {

void ServerStatus::setNetworkState(int state)
{
    // Any state, even an unknown one, clears the no-communication flag, because a header has
    // arrived.
    networkState = state;
    noCommunication = false;
    switch (state) {
    case 0:
        stateText = QStringLiteral("Rede Parada");
        stateHint = QStringLiteral(
            "A rede não foi iniciada pela automação. Talvez não haja bombas configurardas como wireless...");
        windowStateText = QStringLiteral("Rede Parada");
        stateRgb = rgb::kRed;
        break;
    case 1:
        stateText = QStringLiteral("Rede Iniciada");
        stateHint = QStringLiteral("A rede wireless está ativa!");
        windowStateText = QStringLiteral("Rede Iniciada");
        stateRgb = rgb::kBlue;
        break;
    case 2:
        stateText = QStringLiteral("Rede em conflito");
        stateHint = QStringLiteral("A ID da rede wireless está em conflito com outra rede próxima... Altere a ID "
                                   "através da aba 'Comandos'.");
        // A conflict keeps the window field at "Rede Iniciada", while the label, hint and red
        // colour report the conflict.
        windowStateText = QStringLiteral("Rede Iniciada");
        stateRgb = rgb::kRed;
        break;
    // Any value outside 0..2 lands here. For example, 7 gives the unknown-state texts in red.
    default:
        stateText = QStringLiteral("Estado desconhecido");
        stateHint =
            QStringLiteral("Um estado desconhecido foi devolvido. Talvez o QLN Console esteja desatualizado...");
        windowStateText = QStringLiteral("Estado desconhecido");
        stateRgb = rgb::kRed;
        break;
    }
}

void ServerStatus::markNoCommunication()
{
    noCommunication = true;
    stateText = QStringLiteral("Rede sem comunicação");
    stateHint = QStringLiteral("A rede não foi iniciada pela automação. O servidor não respondeu ao comando de ID...");
    stateRgb = rgb::kRed;
    // Here the window field shows the same text as the label, unlike in setNetworkState, where the
    // two can differ.
    windowStateText = stateText;
    // Only the value texts become "NA"; channel, networkId and the other numeric fields keep
    // whatever they held.
    const QString na = QStringLiteral("NA");
    autoFrequencyText = na;
    frequencyText = na;
    attemptsText = na;
    networkIdText = na;
    versionText = na;
}

QString ServerStatus::autoModeText(int mode)
{
    switch (mode) {
    case 0: return QStringLiteral("Desativado");
    case 1: return QStringLiteral("Ativado Fixo");
    case 2: return QStringLiteral("Ativado Inc.");
    case 3: return QStringLiteral("Periódico Inc.");
    case 4: return QStringLiteral("Periódico");
    // Modes outside 0..4, such as 5 or -1, give an empty string.
    default: return {};
    }
}

QString ServerStatus::distributionText(int stage)
{
    switch (stage) {
    case 1: return QStringLiteral("O MXR Servidor está preparando a memória.");
    case 2: return QStringLiteral("O MXR Servidor está recendo o arquivo de atualização.");
    case 3: return QStringLiteral("O MXR Servidor está semeando a atualização pela rede KTB.");
    case 4: return QStringLiteral("O MXR Servidor está Finalizando a Atualização");
    // Any stage other than 1..4, including 0, gives the success text.
    default: return QStringLiteral("O MXR Servidor enviou a atualização com sucesso!!!");
    }
}

QString ServerStatus::frequencyHint()
{
    return QStringLiteral("Sim: O servidor MXR procura pelo canal menos ruidoso.  Não: servidor MXR utiliza o canal "
                          "escolhido pelo usuário.");
}

} // namespace qln
