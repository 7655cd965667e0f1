#pragma once
// The identifier commands as the operator gives them: the payloads of write
// (0x0D), delete (0x0E), card memory (0x17), master card (0x24) and read
// (0x27), and IdentifierCommands, which hands them to the session as the
// operator's request. Their replies are evaluated by the session's
// user-request procedure (identifierLog) and the status line.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>

namespace qln {

class Session;

namespace idcmd {
constexpr std::uint8_t kWrite = 0x0D;
constexpr std::uint8_t kDelete = 0x0E;
constexpr std::uint8_t kCardMemory = 0x17;
constexpr std::uint8_t kMaster = 0x24;
constexpr std::uint8_t kRead = 0x27;
} // namespace idcmd

// A memory position as sent: padded on the left with '0' to 6 characters,
// of a longer text the first 6.
QByteArray identifierPositionText(const QString& position);
// The function byte's two characters: the first character of the
// permission text and of the type text ("2: Libera bombas", "7: ...").
QByteArray identifierFunction(const QString& permission, const QString& type);
// A discount as the extended record carries it: 5 characters with a decimal
// comma. The blank entry ("  ,  ", or nothing) gives "00,00"; a partial one
// is completed with zeros ("5,5" gives "05,50").
QByteArray identifierDiscount(const QString& discount);
// The write payload of the identifier window: 18 characters (card and
// function) when code and name are both empty, else the 73-character record.
QByteArray identifierWritePayload(const QByteArray& function, const QString& card, const QString& discount,
                                  const QString& name, const QString& code);
// The write payload of an identifier file line: 18 characters for version
// "FF", else the 82-character record ending with the fuel-control field.
QByteArray identifierFilePayload(const QByteArray& card, const QByteArray& function, const QByteArray& version,
                                 const QByteArray& code, const QByteArray& name, const QByteArray& discount,
                                 const QByteArray& fuelControl);

// The permission and type lists of the identifier window (the defaults are
// item 2 and item 6).
const QStringList& identifierPermissions();
const QStringList& identifierTypes();
// The lists of the automatic-recording panel.
const QStringList& autoRecordTypes();

class IdentifierCommands : public QObject {
    Q_OBJECT
public:
    explicit IdentifierCommands(Session& session, QObject* parent = nullptr);

    // "Gravar": false when the card does not have 16 characters.
    bool write(const QString& card, const QByteArray& function, const QString& discount, const QString& name,
               const QString& code);
    // "Apagar": false when the card does not have 16 characters.
    bool remove(const QString& index, const QString& card);
    // "Ler".
    void read(const QString& position);
    // "Atribuir código" (the card), "Atribuir próximo lido", "Excluir Cartão Master".
    void assignMaster(const QString& card);
    void masterFromNextCard();
    void deleteMaster();
    // "Limpa" (after the operator's confirmation).
    void eraseAll();
    // "Iniciar" / "Finalizar" of the automatic recording.
    void startAutoRecording(QChar permission, QChar type);
    void stopAutoRecording();

private:
    // False when the session refused it (no connection, a full queue).
    bool submit(std::uint8_t code, const QByteArray& args, const QString& label);

    Session& session_;
};

} // namespace qln
