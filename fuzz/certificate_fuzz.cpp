// The certificate's file and text forms, read from any bytes: a ".pfx", a
// ".crt" and the clipboard text (with and without its marker). What the
// readers take must be what they promise: a bracketed header of at most 256
// characters, the body of its size, and a clipboard text that carries the
// same certificate back.

#include "fuzz_support.h"

#include "platform/text_codec.h"
#include "session/certificate.h"

#include <QByteArrayView>
#include <QString>

using namespace qln;

namespace {

void checkPasted(const QString& text)
{
    const cert::PasteResult r = cert::parseClipboard(text);
    if (r.error != cert::PasteError::None)
        return;
    const cert::Certificate& c = r.certificate;
    QLN_FUZZ_CHECK(c.header.size() >= 2 && c.header.size() <= cert::kMaxHeader);
    QLN_FUZZ_CHECK(c.header.startsWith('[') && c.header.endsWith(']'));
    QLN_FUZZ_CHECK(c.body.size() <= cert::kMaxPastedHex / 2);
    QLN_FUZZ_CHECK(c.code.size() <= 8);
    if (toWire(fromWire(c.header)) != c.header)
        return; // a header the text cannot carry as it is
    CertificateStore store;
    cert::put(store, c);
    const cert::PasteResult back = cert::parseClipboard(cert::clipboardText(store));
    QLN_FUZZ_CHECK(back.error == cert::PasteError::None);
    QLN_FUZZ_CHECK(back.certificate.header == c.header && back.certificate.body == c.body);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 20000)
        return 0;
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));

    if (const std::optional<cert::Certificate> pfx = cert::parsePfx(bytes)) {
        QLN_FUZZ_CHECK(pfx->header.size() >= 2 && pfx->header.size() <= cert::kMaxHeader);
        QLN_FUZZ_CHECK(pfx->header.startsWith('[') && pfx->header.endsWith(']'));
        QLN_FUZZ_CHECK(pfx->body.size() == cert::kPfxBodyLength);
        QLN_FUZZ_CHECK(bytes.endsWith(pfx->header + pfx->body));
        CertificateStore store;
        cert::put(store, *pfx);
        // The stored copy reads back as the same certificate.
        const std::optional<cert::Certificate> again = cert::parsePfx(cert::storedCopy(store));
        QLN_FUZZ_CHECK(again && again->header == pfx->header && again->body == pfx->body);
    }

    const std::optional<cert::Certificate> crt = cert::parseCrt(bytes);
    QLN_FUZZ_CHECK(crt.has_value() == (size >= 1 && size <= static_cast<std::size_t>(cert::kMaxCrtFile)));
    if (crt)
        QLN_FUZZ_CHECK(crt->body.size() == static_cast<qsizetype>(size) + 1 && crt->body.back() == '\0');

    const QString text = fromWire(bytes);
    checkPasted(text);
    checkPasted(cert::clipboardMarker() + text);
    return 0;
}
