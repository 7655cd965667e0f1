#pragma once
// The diagnostics window ("Diagnóstico"): the 48 position panels on the
// pages "ICOM 1" to "ICOM 3" (columns by connector, rows by logical
// address), the help page with its hover pictures and the legend. The
// panels follow the positions' diagnostics; the clicks go to PanelActions.

#include "views/diag_panels.h"
#include "views/panel_actions.h"

#include <QWidget>

#include <array>
#include <map>
#include <memory>

class QMenu;
class QSvgRenderer;
class QTabWidget;

namespace qln {

class DiagPanelWidget;
class OfflineNotice;
class PictureBox;
class Session;
class WirelessNetwork;

class DiagWindow : public QWidget {
    Q_OBJECT
public:
    // `network` may be null.
    DiagWindow(Session& session, const WirelessNetwork* network, QWidget* parent = nullptr);
    ~DiagWindow() override;

    DiagnosticsPanels& panels() { return panels_; }
    PanelActions& actions() { return actions_; }
    DiagPanelWidget* panel(int position) const { return widgets_[static_cast<std::size_t>(position)]; }
    QTabWidget* pages() const { return pages_; }
    // The sensor menu as it was last prepared for a position.
    QMenu* sensorMenu() const { return sensorMenu_; }
    int sensorMenuPosition() const { return menuPosition_; }
    void prepareSensorMenu(int position);
    // The picture the help page shows while a caption is hovered (empty when
    // none).
    QString helpPictureShown() const;
    // Names of the pictures that did not load.
    const QStringList& missingPictures() const { return missing_; }

    QSvgRenderer* picture(const QString& name) const;

Q_SIGNALS:
    // A PAM element was clicked: the PAM dialog for the position.
    void pamRequested(int position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildPage(int page);
    QWidget* buildHelpPage();
    QWidget* buildLegend();
    void loadPictures();
    void showLive(bool live);

    Session& session_;
    DiagnosticsPanels panels_;
    PanelActions actions_;
    std::map<QString, std::unique_ptr<QSvgRenderer>> pictures_;
    QStringList missing_;
    std::array<DiagPanelWidget*, PositionTable::kPositions> widgets_{};
    QTabWidget* pages_ = nullptr;
    QMenu* sensorMenu_ = nullptr;
    int menuPosition_ = -1;
    PictureBox* helpPicture_ = nullptr;
    OfflineNotice* offline_ = nullptr;
    std::map<QObject*, QString> helpCaptions_;
};

} // namespace qln
