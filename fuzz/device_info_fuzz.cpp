// The replies that fill the device information, read from any bytes laid out
// as a reply frame (the carriage return left off, as the parser keeps it):
// the identification, the clock, the controller record, the cloud flags and
// the two server texts, with the texts of the coded fields they hold. The
// input buffer is exactly the frame, so a read past it is caught.

#include "fuzz_support.h"

#include "link/reply_view.h"
#include "session/device_info.h"

#include <QByteArrayView>
#include <QString>

using namespace qln;
using qln::fuzz::keep;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 10000)
        return 0;
    const ReplyView r(QByteArrayView(data, static_cast<qsizetype>(size)));

    const Identification id = DeviceInfo::parseIdentification(r);
    QLN_FUZZ_CHECK(id.bootVersion.size() <= 5 && id.firmwareText.size() <= 5 && id.mac.size() <= 17);
    QLN_FUZZ_CHECK(id.ip.size() <= 49 && id.certificateDate.size() <= 8 && id.lockedCode.size() <= 8);
    QLN_FUZZ_CHECK(id.emulatedProtocol >= 0 && id.emulatedProtocol <= 3);
    QLN_FUZZ_CHECK(id.familyCode >= 0 && id.familyCode <= 2);
    QLN_FUZZ_CHECK(!id.lockKnown || id.firmwareNumber >= 603);
    keep(DeviceInfo::batteryText(id.batteryState));
    keep(DeviceInfo::mainsText(id.mainsState));
    for (char c : id.portTypes)
        keep(DeviceInfo::portTypeText(c));
    keep(DeviceInfo::batteryPresenceText(id.batteryPresence));
    keep(DeviceInfo::emulatedProtocolText(id.emulatedProtocolChar));
    keep(DeviceInfo::mqttStateText(id.mqttState));
    keep(DeviceInfo::mqttStateText(id.tankServerState));

    const DeviceClock clock = DeviceInfo::parseClock(r);
    QLN_FUZZ_CHECK(clock.raw.size() <= 12 && clock.date.size() <= 8 && clock.time.size() <= 8);

    const OrvanelInfo o = DeviceInfo::parseOrvanel(r);
    QLN_FUZZ_CHECK(!o.loggedIn || o.partner.size() >= 2);

    QLN_FUZZ_CHECK(DeviceInfo::parseCloudFlags(r) <= 0x3FFFFu);

    const QString url = DeviceInfo::parseDelmaravicUrl(r);
    QLN_FUZZ_CHECK(url.size() <= 254);

    QString text;
    if (DeviceInfo::parseVantorellText(r, &text))
        QLN_FUZZ_CHECK(!text.isEmpty() && text.size() <= 99);
    return 0;
}
