/*
 * Builds the byte payloads of the identifier commands and hands them to the session as operator
 * requests. The free functions cut, pad and normalize the operator's text (positions, functions,
 * discounts, card records) into fixed-width fields. The file parser reuses identifierFilePayload,
 * which in turn uses identifierDiscount. The window's lists come from the static lists.
 * IdentifierCommands turns each action into one submit() call carrying a command code from idcmd,
 * the payload and a label.
 */
#include "records/identifier_commands.h"

#include "platform/text_codec.h"
#include "session/session.h"

#include <QStringList>

namespace qln {

namespace {

// Cut to `width`, or padded with `pad` (on the left when `left`).
QByteArray fit(QByteArray t, int width, char pad, bool left)
{
    // A text that is too long keeps its leftmost characters: fit("1234567", 6, '0', true) gives
    // "123456", while fit("42", 6, '0', true) gives "000042".
    if (t.size() > width)
        return t.left(width);
    const QByteArray fill(width - t.size(), pad);
    return left ? fill + t : t + fill;
}

QByteArray fuelControlField(const QByteArray& f)
{
    // An empty or short field becomes eight '0' characters rather than being padded. From
    // IdentifierFile::parse the field arrives either empty or already 8 long.
    return f.size() < 8 ? QByteArray("00000000") : f.left(8);
}

} // namespace

QByteArray identifierPositionText(const QString& position)
{
    // The text is trimmed first, so " 42 " gives "000042".
    return fit(toWire(position.trimmed()), 6, '0', true);
}

QByteArray identifierFunction(const QString& permission, const QString& type)
{
    QByteArray f;
    // An empty text gives '0' in its place. Only the first character counts, uppercased, so "a:
    // ..." gives 'A'.
    f += permission.isEmpty() ? '0' : static_cast<char>(permission.at(0).toUpper().toLatin1());
    f += type.isEmpty() ? '0' : static_cast<char>(type.at(0).toUpper().toLatin1());
    return f;
}

QByteArray identifierDiscount(const QString& discount)
{
    QByteArray t = toWire(discount);
    // Blanks and underscores are removed first, so "  ,  " shrinks to "," and then fails the digit
    // test below.
    t.replace(' ', QByteArray());
    t.replace('_', QByteArray());
    // Five or more characters are taken as they stand (the first 5), with no digit check, so
    // "12,50" passes unchanged.
    if (t.size() >= 5)
        return t.left(5);
    const int comma = t.indexOf(',');
    QByteArray whole = comma < 0 ? t : t.left(comma);
    QByteArray part = comma < 0 ? QByteArray() : t.mid(comma + 1);
    // At least one side must be non-empty, and every character on both sides must be a digit. "10"
    // splits into whole "10" and an empty part, and so gives "10,00".
    bool digits = !whole.isEmpty() || !part.isEmpty();
    for (char c : whole + part)
        digits = digits && c >= '0' && c <= '9';
    if (!digits || whole.size() > 2 || part.size() > 2)
        return "00,00";
    // The whole part is padded on the left and the decimals on the right: "5,5" gives "05" + ',' +
    // "50".
    return fit(whole, 2, '0', true) + ',' + fit(part, 2, '0', false);
}

QByteArray identifierWritePayload(const QByteArray& function, const QString& card, const QString& discount,
                                  const QString& name, const QString& code)
{
    const QByteArray cardText = fit(toWire(card), 16, '0', true);
    // With neither code nor name, the 18-character short record (16 card + 2 function) is sent,
    // and the discount is ignored.
    if (code.isEmpty() && name.isEmpty())
        return cardText + fit(function, 2, '0', true);
    // The 73 characters are: 16 card, ';', 2 function, ";10;FFFF;", 8 code left-padded with '0',
    // ';', 30 name right-padded with blanks, ';', and 5 discount.
    return cardText + ';' + fit(function, 2, '0', true) + ";10;FFFF;" + fit(toWire(code), 8, '0', true) + ';'
           + fit(toWire(name), 30, ' ', false) + ';' + identifierDiscount(discount);
}

QByteArray identifierFilePayload(const QByteArray& card, const QByteArray& function, const QByteArray& version,
                                 const QByteArray& code, const QByteArray& name, const QByteArray& discount,
                                 const QByteArray& fuelControl)
{
    // Card and function are cut with left() but not padded, because the parser has already checked
    // that the card has 16 characters and the function 2. The other versions append ';' and the
    // 8-character fuel-control field to the 73-character record, 82 in all.
    if (version == "FF")
        return card.left(16) + function.left(2);
    return card.left(16) + ';' + function.left(2) + ";10;FFFF;" + fit(code, 8, '0', true) + ';'
           + fit(name, 30, ' ', false) + ';' + identifierDiscount(fromWire(discount)) + ';'
           + fuelControlField(fuelControl);
}

const QStringList& identifierPermissions()
{
    static const QStringList list = {QStringLiteral("0: Sem permissão"), QStringLiteral("1: Reservado"),
                                     QStringLiteral("2: Libera bombas"), QStringLiteral("8: Opera máquina de lavagem"),
                                     QStringLiteral("A: Libera bombas / Opera máquina de lavagem")};
    return list;
}

namespace {

// The identifier types, one row a code: the identifier window's text and the
// automatic-recording panel's (its list keeps the panel's own shorter texts
// and ends at "D"; a row it lacks has none).
struct IdentifierType {
    const char16_t* text;
    const char16_t* autoRecordText;
};
constexpr IdentifierType kIdentifierTypes[] = {
    {u"1: TAG Veículo", u"1: TAG Veículo"},
    {u"2: TAG Máquina de lavagem", u"2: TAG Máquina de lavagem"},
    {u"3: Cliente", u"3: Cliente"},
    {u"4: Cliente Dinheiro", u"4: Cliente Dinheiro"},
    {u"5: Cliente Crédito", u"5: Cliente Crédito"},
    {u"6: Cliente Débito", u"6: Cliente Débito"},
    {u"7: Frentista Dinheiro ", u"7: Frentista Dinheiro "},
    {u"8: Frentista Crédito", u"8: Frentista Crédito"},
    {u"9: Frentista Débito", u"9: Frentista Debito"},
    {u"D: Gerente nível 1", u"D: Gerente "},
    {u"E: Gerente nível 2", nullptr},
    {u"F: Controle total", nullptr},
};

// The pointer to member picks the column, and rows whose entry is null are left out. The text
// column therefore yields all 12 entries and the auto-record column 10.
QStringList typeList(const char16_t* IdentifierType::*column)
{
    QStringList list;
    for (const IdentifierType& t : kIdentifierTypes) {
        if (t.*column)
            list << QString::fromUtf16(t.*column);
    }
    return list;
}

} // namespace

const QStringList& identifierTypes()
{
    // Built on the first call and returned by reference from then on.
    static const QStringList list = typeList(&IdentifierType::text);
    return list;
}

const QStringList& autoRecordTypes()
{
    static const QStringList list = typeList(&IdentifierType::autoRecordText);
    return list;
}

IdentifierCommands::IdentifierCommands(Session& session, QObject* parent) : QObject(parent), session_(session)
{ }

bool IdentifierCommands::submit(std::uint8_t code, const QByteArray& args, const QString& label)
{
    // Queued behind whatever waits, bound to the device it was chosen for;
    // refused at once without a connection.
    UserRequest u;
    u.code = code;
    u.args = args;
    u.argLength = static_cast<int>(args.size());
    u.label = label;
    const Submitted s = session_.submit(u, QStringLiteral("janela de identificadores"));
    // Only Next and Queued count as accepted; every other outcome, a full queue included, is a
    // refusal.
    return s == Submitted::Next || s == Submitted::Queued;
}

bool IdentifierCommands::write(const QString& card, const QByteArray& function, const QString& discount,
                               const QString& name, const QString& code)
{
    // Only the card's length is checked here. Once it passes, true is returned whatever submit()
    // reports.
    if (card.size() != 16)
        return false;
    submit(idcmd::kWrite, identifierWritePayload(function, card, discount, name, code),
           QStringLiteral("Gravação manual de tga"));
    return true;
}

bool IdentifierCommands::remove(const QString& index, const QString& card)
{
    if (card.size() != 16)
        return false;
    // The 6-character position is followed directly by the card as given. The card is not padded
    // here, which is why the length check above is needed.
    submit(idcmd::kDelete, identifierPositionText(index) + toWire(card), QString());
    return true;
}

void IdentifierCommands::read(const QString& position)
{
    // The fixed prefix "04" precedes the 6-character position, 8 characters in all.
    submit(idcmd::kRead, "04" + identifierPositionText(position), QString());
}

void IdentifierCommands::assignMaster(const QString& card)
{
    // A shorter card text is left-padded with '0' to 16 characters; a longer one is cut to its
    // first 16.
    submit(idcmd::kMaster, fit(toWire(card), 16, '0', true), QStringLiteral("Cartão Master Temporário"));
}

void IdentifierCommands::masterFromNextCard()
{
    // Sends a card of sixteen '0' characters through assignMaster.
    assignMaster(QStringLiteral("0000000000000000"));
}

void IdentifierCommands::deleteMaster()
{
    // Sends a card of sixteen 'F' characters through assignMaster.
    assignMaster(QStringLiteral("FFFFFFFFFFFFFFFF"));
}

void IdentifierCommands::eraseAll()
{
    // Each card-memory request carries four characters: a two-character prefix followed by two
    // more.
    submit(idcmd::kCardMemory, "5C00", QStringLiteral("Limpar TODOS Cartões"));
}

void IdentifierCommands::startAutoRecording(QChar permission, QChar type)
{
    // Here the last two characters are the permission and type characters, uppercased.
    QByteArray args = "5A";
    args += static_cast<char>(permission.toUpper().toLatin1());
    args += static_cast<char>(type.toUpper().toLatin1());
    submit(idcmd::kCardMemory, args, QStringLiteral("Auto-Gravar Cartões"));
}

void IdentifierCommands::stopAutoRecording()
{
    submit(idcmd::kCardMemory, "5B00", QStringLiteral("Parar gravação de cartões"));
}

} // namespace qln
