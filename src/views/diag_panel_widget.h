#pragma once
// One position's panel on the diagnostics window: the state picture with
// its hint, the wireless and detector pictures, the type, status, nozzle
// and MAC labels, the signal and quality bars, the CPI (PAM) elements and
// the sensor picture. It shows a PanelView part by part and reports clicks.

#include "views/diag_panels.h"

#include <QFrame>

#include <functional>

class QLabel;
class QProgressBar;
class QSvgRenderer;

namespace qln {

class PictureBox;

class DiagPanelWidget : public QFrame {
    Q_OBJECT
public:
    // `picture` gives the renderer of a picture name (nullptr when missing).
    DiagPanelWidget(int position, std::function<QSvgRenderer*(const QString&)> picture, QWidget* parent = nullptr);

    int position() const { return position_; }
    void display(const PanelView& view, unsigned parts);

    PictureBox* statePicture() const { return state_; }
    PictureBox* wirelessPicture() const { return wifi_; }
    PictureBox* sensorPicture() const { return sensor_; }
    PictureBox* pamPicture() const { return pam_; }
    QLabel* typeLabel() const { return type_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* nozzleLabel() const { return nozzles_; }
    QLabel* macLabel() const { return mac_; }
    QLabel* pamNumberLabel() const { return pamNumber_; }
    QLabel* pamNozzleLabel() const { return pamNozzles_; }
    QProgressBar* signalBar() const { return signal_; }
    QProgressBar* qualityBar() const { return quality_; }
    // How often the state picture was drawn anew (a reply that changes
    // nothing leaves it alone).
    int statePictureSets() const { return stateSets_; }

Q_SIGNALS:
    void stateClicked(int position);
    void macClicked(int position, bool doubleClick);
    void sensorClicked(int position, const QPoint& globalPos);
    void pamClicked(int position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int position_;
    std::function<QSvgRenderer*(const QString&)> picture_;
    PictureBox* state_;
    PictureBox* wifi_;
    PictureBox* detector_;
    PictureBox* sensor_;
    PictureBox* pam_;
    QLabel* type_;
    QLabel* status_;
    QLabel* nozzles_;
    QLabel* mac_;
    QLabel* pamNumber_;
    QLabel* pamNozzles_;
    QLabel* signalCaption_;
    QLabel* qualityCaption_;
    QProgressBar* signal_;
    QProgressBar* quality_;
    int stateSets_ = 0;
};

} // namespace qln
