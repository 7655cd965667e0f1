#pragma once
// The cloud window ("Informações Vantorell", TFrm_InfoMqtt): the device's
// feature switches, its tank-gauge client and its Vantorell and Delmaravic
// servers. The switches and buttons only store requests for the session.

#include "views/server_forms.h"

#include <QWidget>

#include <map>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSvgRenderer;

namespace qln {

class OfflineNotice;
class PictureBox;
class Session;

// A message box that does not wait: shown with open(), gone when closed.
void openServerError(QWidget* parent, const QString& text);

class CloudWindow : public QWidget {
    Q_OBJECT
public:
    explicit CloudWindow(Session& session, QWidget* parent = nullptr);
    ~CloudWindow() override;

    QCheckBox* featureBox(int bit) const;
    PictureBox* featurePicture(int bit) const;
    ServerForms& forms() { return forms_; }

private:
    QWidget* buildFeatures();
    QWidget* buildTank();
    QWidget* buildVantorell();
    QWidget* buildDelmaravic();
    void featureClicked(int bit, bool ticked);
    void showCloudState();
    void showIdentification();
    void showServers();
    void setFeaturePicture(int bit, bool ticked);
    void report(const QString& error);

    Session& session_;
    ServerForms forms_;
    std::unique_ptr<QSvgRenderer> checkOn_, checkOff_;
    std::map<int, QCheckBox*> boxes_;
    std::map<int, PictureBox*> pictures_;
    QLabel* tankAddress_ = nullptr;
    QLabel* tankPort_ = nullptr;
    QLabel* tankState_ = nullptr;
    QLineEdit* tankAddressEdit_ = nullptr;
    QLineEdit* tankPortEdit_ = nullptr;
    QLabel* vantorellAddress_ = nullptr;
    QLabel* vantorellPort_ = nullptr;
    QLabel* vantorellState_ = nullptr;
    QLineEdit* vantorellAddressEdit_ = nullptr;
    QLineEdit* vantorellPortEdit_ = nullptr;
    QLabel* delmaravicAddress_ = nullptr;
    QLineEdit* delmaravicEdit_ = nullptr;
    OfflineNotice* offline_ = nullptr;
};

} // namespace qln
