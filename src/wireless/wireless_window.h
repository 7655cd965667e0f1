#pragma once
// "Configurações Wireless" (Form_RedeWireless): the wireless network drawn as a
// tree around its server, coloured by the property the operator chooses,
// with the hovered device's details and signal history; re-parenting a
// device by dragging it onto another node, moving or expelling it to
// another network on the padlock, the lock manager's tools, and the
// server's maintenance commands (network id, operating and automatic
// frequency, white list, soft reset, terminal pairing).
//
// The window only chooses: the commands are built in servercmd and leave in
// the engine's turn.

#include "wireless/network_view.h"
#include "wireless/view_colours.h"
#include "wireless/wireless_network.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QToolButton;
class QVBoxLayout;

namespace qln {

class OfflineNotice;

class SignalChart;

// A titled part of the commands page that folds open and shut.
class FoldingSection : public QWidget {
    Q_OBJECT
public:
    FoldingSection(const QString& title, QWidget* parent = nullptr);
    QWidget* body() const { return body_; }
    bool expanded() const;
    void setExpanded(bool on);

Q_SIGNALS:
    void expandedChanged(bool on);

private:
    QToolButton* header_;
    QWidget* body_;
};

class WirelessWindow : public QWidget {
    Q_OBJECT
public:
    // The shared message window: title, text, the first button's caption and
    // action, the second's (an empty caption: no second button). False when
    // another message is shown.
    using MessageWindowFn = std::function<bool(const QString& title, const QString& text, const QString& first,
                                               std::function<void()> firstAction, const QString& second,
                                               std::function<void()> secondAction)>;

    explicit WirelessWindow(WirelessNetwork& network, MessageWindowFn messageWindow = {}, QWidget* parent = nullptr);

    NetworkView* view() const { return view_; }
    NetworkScene* scene() const { return scene_; }
    SignalChart* chart() const { return chart_; }
    ViewType viewType() const { return viewType_; }
    void setViewType(ViewType type);
    // The colour a device is drawn in the current view type.
    std::uint32_t colourOf(const MxrDevice& d) const;

    // What the mouse does over the view.
    void showInfo(const QString& slotName);
    void selectDevice(const QString& slotName);
    void reparent(const QString& picked, const QString& target);
    void dropOnPadlock(const QString& picked);
    void applyLockTool(int mode, const QString& target);

    // What the buttons do.
    void changeNetworkId();
    void sendManualFrequency();
    void sendAutomaticFrequency();
    void clearWhiteList();
    void softReset();
    void togglePairing();
    void setLockManager(bool on);

    // The last balloon shown (title and text), for the ones who check.
    const QString& balloonTitle() const { return balloonTitle_; }
    const QString& balloonText() const { return balloonText_; }
    // The slot whose history the chart shows.
    const QString& chartedSlot() const { return charted_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildStatusPage();
    QWidget* buildCommandsPage();
    QWidget* buildLockPage();
    void buildLegend();
    void redrawAll();
    void drawDevice(int index);
    void updateServer();
    void updateEditing();
    void updateFrequencyGate();
    void updateNewIdButton();
    void updateChart();
    int listedIndexOf(std::uint16_t address) const;
    bool send(const QByteArray& bytes, const QString& label, bool logIt = false);
    void balloon(QWidget* anchor, const QString& title, const QString& text, int ms);
    void ask(const QString& title, const QString& text, bool yesNo, std::function<void()> onYes);

    WirelessNetwork& net_;
    MessageWindowFn messageWindow_;
    NetworkScene* scene_ = nullptr;
    NetworkView* view_ = nullptr;
    ViewType viewType_ = ViewType::Kinds;

    QComboBox* types_ = nullptr;
    QVBoxLayout* legend_ = nullptr;
    QWidget* legendBox_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* serverVersion_ = nullptr;
    QLabel* networkId_ = nullptr;
    QLabel* frequency_ = nullptr;
    QLabel* devices_ = nullptr;

    QLabel* infoKind_ = nullptr;
    QLabel* infoAddress_ = nullptr;
    QLabel* infoMac_ = nullptr;
    QLabel* infoVersion_ = nullptr;
    QProgressBar* force_ = nullptr;
    QProgressBar* quality_ = nullptr;
    SignalChart* chart_ = nullptr;
    QString hovered_;
    QString selected_;
    QString charted_;

    FoldingSection* idSection_ = nullptr;
    QComboBox* newId_ = nullptr;
    QLabel* newIdLabel_ = nullptr;
    QPushButton* changeId_ = nullptr;
    QWidget* frequencyBox_ = nullptr;
    QComboBox* frequencies_ = nullptr;
    QPushButton* manualFrequency_ = nullptr;
    QSpinBox* attempts_ = nullptr;
    QComboBox* autoModes_ = nullptr;
    FoldingSection* resetSection_ = nullptr;
    QComboBox* resetType_ = nullptr;
    QComboBox* resetDestination_ = nullptr;
    QPushButton* pairing_ = nullptr;

    QPushButton* lockManager_ = nullptr;
    QComboBox* expelTo_ = nullptr;
    QLabel* expelToLabel_ = nullptr;
    QLabel* padlock_ = nullptr;
    QToolButton* purgeInfo_ = nullptr;

    QString balloonTitle_;
    QString balloonText_;
    OfflineNotice* offline_ = nullptr;
};

} // namespace qln
