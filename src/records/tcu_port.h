#pragma once
// What the identifier window's TCU panels drive: the TCU tag programmer's
// link and its automatic recording. The programmer itself lives with the
// terminal; until it is installed the idle port keeps the switches' state
// and does nothing else.

#include <QByteArray>

namespace qln {

class TcuPort {
public:
    virtual ~TcuPort() = default;
    // "Habilitar" / "Desabilitar" of the "TCU" panel: open or stop the link.
    virtual void setCommunication(bool on) { communication_ = on; }
    bool communication() const { return communication_; }
    // "Ativar" / "Desativar" of "TCU Auto Gravar": every tag the programmer
    // reads is written with `function` (permission and type characters).
    virtual void setAutoRecord(bool on, const QByteArray& function)
    {
        autoRecord_ = on;
        function_ = function;
    }
    bool autoRecord() const { return autoRecord_; }
    const QByteArray& autoRecordFunction() const { return function_; }

private:
    bool communication_ = false;
    bool autoRecord_ = false;
    QByteArray function_;
};

} // namespace qln
