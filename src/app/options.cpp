/*
 * Declares the console's whole command line on one QCommandLineParser. Two small helpers build
 * bare switches and options that take a value. consoleOptions lists every option with its
 * Portuguese help text. The ConsoleOptions constructor registers that list after Qt's help and
 * version options, along with the optional positional seconds of --discover. Jobs then look
 * options up by their plain names through the header's accessors, so a name used there must match
 * one declared here exactly. Features that add their own options must do so through parser()
 * before parse() runs, or the parser rejects them as unknown.
 */
#include "app/options.h"

#include "app/connect_target.h"
#include "firmware/boot_file.h"
#include "network/discover_command.h"

namespace qln {

namespace {

// A switch with no value, so only isSet() means anything for it.
QCommandLineOption flag(const char* name, const QString& help)
{
    return QCommandLineOption(QString::fromLatin1(name), help);
}

// An option that must be followed by a value; valueName is only the placeholder shown in --help.
// When the option is repeated, value() gives the last occurrence and values() gives all of them,
// which is how --discovery-interface collects several interfaces.
QCommandLineOption valued(const char* name, const QString& help, const QString& valueName)
{
    return QCommandLineOption(QString::fromLatin1(name), help, valueName);
}

// In the order of the help.
QList<QCommandLineOption> consoleOptions()
{
    const QString file = QStringLiteral("arquivo");
    // addOptions keeps this list's order, so reordering entries here reorders --help. The %1
    // placeholders take kDefaultTcpPort, kDefaultDiscoverSeconds and the default boot key as
    // written by bootKeyText, so the help shows the default in the same form parseBootKey accepts.
    return {
        valued("tcu",
               QStringLiteral("Com --headless: procura o leitor TCU na porta dada (ttyUSB1, /dev/ttyUSB1) ou em todas "
                              "(auto, menos a do concentrador) e imprime cada tag lida, uma por linha."),
               QStringLiteral("porta")),
        valued("tcu-count", QStringLiteral("Com --tcu: sai após N leituras (0 se todas deram certo)."),
               QStringLiteral("N")),
        valued(
            "tcu-record",
            QStringLiteral("Com --tcu: grava cada tag lida no concentrador com a permissão e o tipo dados (ex.: 27)."),
            QStringLiteral("PT")),
        valued("import-config",
               QStringLiteral("Confere o arquivo de configuração inteiro, salva a configuração atual do concentrador "
                              "na pasta do equipamento, apaga-a e grava a do arquivo; sai com 0 só quando todas as "
                              "posições foram gravadas. Precisa de --connect ou --demo."),
               file),
        valued("connect",
               QStringLiteral("Conecta ao iniciar: tcp:ENDEREÇO[:PORTA] (porta %1 se omitida) ou serial:PORTA "
                              "(ttyUSB0 ou /dev/ttyUSB0).")
                   .arg(kDefaultTcpPort),
               QStringLiteral("destino")),
        flag("demo", QStringLiteral("Conecta ao concentrador simulado embutido (só nesta máquina).")),
        valued("traffic-log", QStringLiteral("Grava o tráfego (quadros enviados e respostas) no arquivo."), file),
        flag("headless",
             QStringLiteral("Roda sem janelas; cada mensagem da linha de status vira uma linha na saída padrão.")),
        flag("discover", QStringLiteral("Procura equipamentos na rede por SEGUNDOS (argumento opcional, padrão %1), "
                                        "imprime a tabela e sai.")
                             .arg(kDefaultDiscoverSeconds)),
        valued("discover-seconds", QStringLiteral("Como --discover, pelo tempo dado."), QStringLiteral("segundos")),
        valued("discovery-interface",
               QStringLiteral("Interface de rede da procura (repetível; obrigatória com --discover)."),
               QStringLiteral("nome")),
        valued("certificate",
               QStringLiteral("Carrega o certificado digital do arquivo (.pfx ou .crt) ao iniciar e faz o login assim "
                              "que conectar."),
               file),
        flag("consult", QStringLiteral("Inicia no modo consulta (somente leitura).")),
        flag("logoff", QStringLiteral("Faz o logoff assim que conectar; com --headless, sai em seguida (0 logoff "
                                      "aceito, 1 recusado ou sem resposta).")),
        valued("update-list",
               QStringLiteral("Endereço (http/https) da lista de atualizações; sem ele nenhuma lista é buscada."),
               QStringLiteral("endereço")),
        valued("download",
               QStringLiteral("Baixa o arquivo do endereço para --out ARQUIVO (progresso na saída de erro) e sai."),
               QStringLiteral("endereço")),
        valued("out", QStringLiteral("O arquivo CSV de --export, ou o destino de --download."), file),
        valued("export",
               QStringLiteral("Lê o arquivo de registros do tipo dado (fuellings, events, mqtt-events, identifiers, "
                              "configuration ou nozzle-codes), grava o CSV de --out e sai: 0 só quando o fim do "
                              "arquivo chegou. Precisa de --connect ou --demo."),
               QStringLiteral("tipo")),
        valued("import-identifiers",
               QStringLiteral("Confere o arquivo de identificadores inteiro, grava-o no concentrador linha a linha "
                              "(progresso na saída de erro) e sai: 0 todos gravados, 3 interrompido, 4 alguma linha "
                              "recusada, 5 arquivo inválido (nada gravado). Precisa de --connect ou --demo."),
               file),
        valued("last", QStringLiteral("Com --export events ou mqtt-events: só os N mais recentes."),
               QStringLiteral("N")),
        valued("live-fuellings",
               QStringLiteral("Liga a leitura de abastecimentos e guarda cada abastecimento lido antes de liberá-lo no "
                              "concentrador: ARQUIVO.csv (linha a linha), sqlite:ARQUIVO ou ARQUIVO.sqlite, ou "
                              "postgresql://USUÁRIO@MÁQUINA/BANCO (também ?host=/pasta/do/socket)."),
               QStringLiteral("destino")),
        flag("reconcile",
             QStringLiteral("Com --live-fuellings (um banco) ou --stations: confere o arquivo de abastecimentos do "
                            "concentrador assim que ele responder e grava os que faltam no banco, dizendo quantos "
                            "recuperou.")),
        valued("upgrade",
               QStringLiteral("Envia o arquivo de boot (.bin) ao concentrador ou ao servidor wireless (progresso na "
                              "saída de erro) e sai: 0 só quando o equipamento confirmou o fim. Precisa de --connect "
                              "ou --demo."),
               file),
        valued("boot-key",
               QStringLiteral("Chave (8 dígitos hexadecimais) do cabeçalho dos arquivos de boot; padrão %1.")
                   .arg(bootKeyText(kDefaultBootKey)),
               QStringLiteral("HEX8")),
        flag("info", QStringLiteral("Lê as informações e o diagnóstico do equipamento (um ciclo de leitura), "
                                    "escreve-os na saída padrão e sai: 0 quando lidos. Precisa de --connect ou "
                                    "--demo.")),
    };
}

} // namespace

// help_ and version_ are initialised from cli_. That works only because cli_ is declared before
// them in the class; moving the declaration would call into an unconstructed parser.
ConsoleOptions::ConsoleOptions() : help_(cli_.addHelpOption()), version_(cli_.addVersionOption())
{
    cli_.setApplicationDescription(QStringLiteral("Console de serviço para o concentrador Quillon."));
    cli_.addOptions(consoleOptions());
    // Qt has no optional option value, so the seconds for --discover arrive as a positional
    // argument read through positional(). For example, "--discover 30" leaves "30" as the first
    // positional argument.
    cli_.addPositionalArgument(QStringLiteral("segundos"), QStringLiteral("Tempo de --discover."),
                               QStringLiteral("[segundos]"));
}

// Uses parse() rather than process(), so a wrong command line returns false and the caller decides
// how to report errorText(), instead of Qt exiting on its own.
bool ConsoleOptions::parse(const QStringList& arguments)
{
    if (!cli_.parse(arguments))
        return false;
    // showHelp() and showVersion() print and terminate the process, so true means neither was
    // asked for and a job should run.
    if (cli_.isSet(help_))
        cli_.showHelp(0);
    if (cli_.isSet(version_))
        cli_.showVersion();
    return true;
}

} // namespace qln
