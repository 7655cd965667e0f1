#pragma once
// The texts the console adds to event records: the short description of an
// event's information field (the grid's "Descrição" column) and the longer
// explanation shown under the grid for a selected row. The information field
// is coded as " CC B0 B1 B2": character 0 unused, then the code and three
// bytes in hexadecimal at characters 1-2, 4-5, 7-8 and 10-11.

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace qln {

// The fields of a coded information field; absent or non-hexadecimal bytes
// read as 0, an absent or non-hexadecimal code as -1.
struct EventInfo {
    int code = -1;
    std::uint8_t b0 = 0, b1 = 0, b2 = 0;
    static EventInfo parse(QByteArrayView info);
};

enum class EventKind { None, WirelessInfo, WirelessFound, WirelessLost, Logged, CloudCommand, CloudError, Other };
// The kind of an event by the beginning of its name (the first 25
// characters of the "Evento" field).
EventKind eventKindOf(QByteArrayView name);

// The user code of a "logged" event: the eight characters 1-2, 4-5, 7-8 and
// 10-11 read as a decimal number; -1 when they are not one.
long long loggedUserCode(QByteArrayView info);

// "02:5A:3C:11:E0:" + b2 ":" b1 ":" b0 and one blank.
QString deviceAddressText(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2);

QString WirelessEventText(int code);
QString WirelessEventExplanation(int code, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2);
QString CloudCommandText(int code);
QString CloudErrorText(int code);

// The user name behind a user code, when one is known.
class UserNames {
public:
    virtual ~UserNames() = default;
    virtual std::optional<QString> userName(long long code) const = 0;
    // True once the whole identifier table has been read: a code it lacks is
    // not registered, rather than not known yet.
    virtual bool complete() const { return false; }
};

// The text of "logged" events whose user is not known yet.
QString pendingUserText();
// The text of an event whose description no table has (and never will).
QString notFoundText();
// The text of "logged" events whose user is not in the identifier table read.
QString unregisteredUserText();

// The short description of an event (column "Descrição"). `lastField` is true
// when the information field ended the line without its ';' (the cloud-link
// events are not described then). `names` may be null.
QString DescribeEventField(QByteArrayView name, QByteArrayView info, const UserNames* names = nullptr,
                           bool lastField = false);
// The long explanation of a selected event row.
QString ExplainEvent(QByteArrayView name, QByteArrayView info);

} // namespace qln
