#pragma once
// The installer certificate's upload and the login (states 47-52): the body
// in 16-byte blocks (0x22, offsets 0 to 240; none for a controller) or as
// text (0x35, up to the body's zero byte), then the login (0x21 0x5B). A
// logoff uploads a body of 'U's,
// of which only the first two blocks are sent, then 0x21 0x5D. The logoff
// body is the procedure's own: the loaded certificate stays as it was.

#include "session/intents.h"
#include "session/procedure.h"

#include <QByteArray>

namespace qln {

class CertificateLogin : public Procedure {
    Q_OBJECT
public:
    static constexpr int kBlock = 16;
    static constexpr int kLastBlockOffset = 240;

    explicit CertificateLogin(Session& s) : Procedure(s) { }
    std::span<const std::uint8_t> states() const override
    {
        static constexpr std::uint8_t list[] = {sm::kCertBlock,     sm::kCertBlockReply, sm::kCertText,
                                                sm::kCertTextReply, sm::kLogin,          sm::kLoginReply};
        return list;
    }
    void step(std::uint8_t state) override;

    // The picker's rows: the block upload, the text upload, the logoff. The
    // certificate is the intent's (CertificateUpload); the logoff body is
    // the procedure's own.
    std::uint8_t startUpload();
    std::uint8_t startText();
    std::uint8_t startLogoff();
    bool loggingOff() const;

Q_SIGNALS:
    void loginAccepted();
    void loginRefused();
    void logoffAccepted();
    // The logoff was refused or never answered.
    void logoffRefused();
    // The device refused a block or the text of the certificate.
    void uploadRefused();

private:
    QByteArray body() const;
    // The certificate in flight, up to its length.
    QByteArray uploaded() const;
    // The intent in flight ends with this result.
    void end(IntentEnd end, const QString& text);

    int offset_ = 0;
    QByteArray logoffBody_;
};

} // namespace qln
