#pragma once
// The nozzle information window "Formbeakinfo": the volume and money
// totalisers and the unit prices of one nozzle, with its number and its state
// picture. A read of the nozzle's information fills it; while it is shown it
// follows the nozzle's state every 150 ms and reads the totals again after
// every change of state, for its own nozzle, and only when no other request
// is pending (it waits for the next tick otherwise).

#include "link/reply_view.h"
#include "session/nozzle_table.h"

#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

namespace qln {

class OfflineNotice;
class PictureBox;
class Pictures;

class NozzleInfoWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 150;

    NozzleInfoWindow(const NozzleTable& table, const Pictures& pictures, QWidget* parent = nullptr);

    // Asks for the nozzle's information again; false when it could not be
    // asked now (a request is pending, no link).
    std::function<bool(const QString& nn)> refresh;

    // The nozzle the window shows and refreshes (1..99, 0 none).
    int nozzle() const { return nozzle_; }
    void setNozzle(int n);

    // Fills the fields from the reply to an information read of nozzle `nn`
    // with sub-code '4' or '8', and shows the window.
    void showReply(const QString& nn, const ReplyView& reply, char subCode, int firmware);

    // One tick of the 150 ms timer.
    void refreshTick();
    bool refreshRunning() const { return timer_.isActive(); }

    QLineEdit* volumeTotal() const { return volume_; }
    QLineEdit* moneyTotal() const { return money_; }
    QLineEdit* price(int level) const { return prices_[level]; }
    QLabel* numberLabel() const { return number_; }
    PictureBox* stateImage() const { return image_; }

    // "1.234,56" from ten digits ("0000123456"); empty when the field is
    // incomplete.
    static QString totalText(const QByteArray& digits);
    // "5,899" from a price's digits ("005899"): three implied decimals.
    static QString priceText(const QByteArray& digits);

    // Said while the device does not answer (its owner makes it follow the
    // session): the totals and prices shown are the last ones read.
    OfflineNotice* offlineNotice() const { return offline_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showState(int state);
    int currentState() const;

    const NozzleTable& table_;
    const Pictures& pictures_;
    int nozzle_ = 0;
    int shownState_ = kNotConfigured;
    bool refreshDue_ = false;
    QLineEdit* volume_ = nullptr;
    QLineEdit* money_ = nullptr;
    QLineEdit* prices_[3] = {};
    QLabel* number_ = nullptr;
    PictureBox* image_ = nullptr;
    OfflineNotice* offline_ = nullptr;
    QTimer timer_;
};

} // namespace qln
