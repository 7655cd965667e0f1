#pragma once
// The line a window that shows live device data puts in sight while the
// device is not answering: "sem comunicação – última leitura às HH:MM:SS"
// in red, hidden while the device answers. Its accessible description says
// the same, so that a screen reader never reads stale values as live.

#include <QDateTime>
#include <QLabel>

namespace qln {

class OfflineNotice : public QLabel {
    Q_OBJECT
public:
    explicit OfflineNotice(QWidget* parent = nullptr);

    // "sem comunicação", and the time of the last reading when there was one.
    static QString textFor(const QDateTime& lastReading);

    // The device answers (`live`) or not since `lastReading`.
    void setLive(bool live, const QDateTime& lastReading = QDateTime());
    bool live() const { return live_; }

    // Follows a source that tells liveChanged(bool) and has connected() and
    // lastAnswer() (the session), starting from its state now.
    template <class Source> void follow(const Source& source)
    {
        connect(&source, &Source::liveChanged, this, [this, &source](bool up) { setLive(up, source.lastAnswer()); });
        setLive(source.connected(), source.lastAnswer());
    }

private:
    bool live_ = true;
};

} // namespace qln
