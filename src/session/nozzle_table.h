#pragma once
// The station's 99 nozzles as the console knows them: the last status
// character of each, its display state, its identifier card and whether it
// talks over the wireless network. The session feeds it from the status, view
// and nozzle-map replies; the nozzle panel shows it.

#include <QObject>
#include <QString>
#include <QVector>

#include <array>

namespace qln {

enum NozzleDisplayState : int {
    kNotConfigured = 0,
    kBlocked = 1,
    kFailure = 2,
    kFinished = 3,
    kFree = 4,
    kReady = 5,
    kFuelling = 6,
    kWaiting = 7,
};

struct NozzleCell {
    char statusChar = 0; // 0 until the first status reply
    int displayState = kNotConfigured;
    QString hint = {};     // "Bico 7: Livre"
    QString cardId = {};   // last card reported by the view reply
    bool wireless = false; // the wireless icon is shown
    char positionByte = 0; // sensor state of the nozzle's position
};

// One row of the view grid ("Visualização").
struct ViewRow {
    int nozzle = 0;
    QString value; // "0012,50"
    QString card;  // empty for "0000000000000000"
};

class NozzleTable : public QObject {
    Q_OBJECT
public:
    static constexpr int kNozzles = 99;
    static constexpr int kMaxViewRecords = 48;

    explicit NozzleTable(QObject* parent = nullptr);

    static int displayStateFor(char statusChar);
    static QString stateText(int displayState);
    static QString hintFor(int nozzle, int displayState);

    // Nozzle n is 1..99.
    const NozzleCell& cell(int n) const { return cells_[static_cast<std::size_t>(n - 1)]; }

    // Status characters of a status reply, nozzle 1 first. More than 99
    // characters change nothing; nozzles beyond the count become not
    // configured. Unchanged characters cause no notification.
    void applyStatus(QByteArrayView chars);
    // After a disconnection: every cell not configured, status unknown, so
    // that the next status reply redraws every cell.
    void reset();
    void setWireless(int n, bool on);
    void setPositionByte(int n, char c);

    // The view reply's data (after the reply code): 24-character records.
    void applyView(QByteArrayView data);
    void clearView();
    const QVector<ViewRow>& viewRows() const { return view_; }

Q_SIGNALS:
    void cellChanged(int nozzle);
    // A status reply was applied (whether or not a cell changed): the
    // states shown are live.
    void statusApplied();
    void viewChanged();

private:
    NozzleCell& mut(int n) { return cells_[static_cast<std::size_t>(n - 1)]; }
    void enterState(int n, int state);

    std::array<NozzleCell, kNozzles> cells_;
    QVector<ViewRow> view_;
};

} // namespace qln
