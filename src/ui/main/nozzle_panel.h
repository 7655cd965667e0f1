#pragma once
// The nozzle panel of the main window: 99 cells in a grid of 20 columns, each
// with the nozzle's state picture, its two-digit number and a wireless icon,
// under a title bar that collapses the whole status area, and above the
// legend of the state pictures. The cells follow the nozzle table: a cell is
// drawn again only when the table says it changed.
//
// Pointing at a cell's picture, number or wireless icon selects the nozzle
// (`selectedNozzle`, two digits) and the kind of control (`selectedControlKind`,
// "Beak" or "Wifi"), as the nozzle commands expect; clicking any part of a
// cell raises cellClicked(). From the keyboard the arrow keys move between
// the cells and Enter (or Space, or the menu key) acts as the click.
//
// While the link is down the states are not live: every cell is greyed and
// says "Sem comunicação" until the next status reply is applied. The option
// "Só bicos configurados" packs the configured nozzles together and hides
// the others.

#include "session/nozzle_table.h"

#include <QFrame>
#include <QPoint>
#include <QString>

#include <array>

class QCheckBox;
class QGridLayout;
class QLabel;
class QToolButton;

namespace qln {

class PictureBox;
class Pictures;

// One cell: the panel "Panel7" with "Img_Beak__07", "Lbl_Beak__07" and
// "Img_Wifi__07".
class NozzleCellWidget : public QFrame {
    Q_OBJECT
public:
    NozzleCellWidget(int nozzle, const Pictures& pictures, QWidget* parent = nullptr);

    int nozzle() const { return nozzle_; }
    PictureBox* stateImage() const { return stateImage_; }
    QLabel* numberLabel() const { return numberLabel_; }
    PictureBox* wirelessIcon() const { return wirelessIcon_; }
    // The wireless icon is meant to be shown (independent of the panel's
    // own visibility).
    bool wirelessShown() const;
    // How often the cell was drawn from the table (tests, diagnostics).
    int redraws() const { return redraws_; }

    // Shows the table's record of this nozzle (after a disconnection the
    // table's reset brings every cell back to the not-configured picture,
    // hints kept).
    void apply(const NozzleCell& cell);
    // Greyed with "Sem comunicação": the state shown is not live.
    void setStale(bool stale);
    bool stale() const { return stale_; }
    // The hint the cell shows now.
    QString hint() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setState(int displayState);
    void showHint();

    int nozzle_;
    const Pictures& pictures_;
    PictureBox* stateImage_;
    QLabel* numberLabel_;
    PictureBox* wirelessIcon_;
    QString hint_;
    bool stale_ = false;
    int redraws_ = 0;
};

class NozzlePanel : public QWidget {
    Q_OBJECT
public:
    NozzlePanel(NozzleTable& table, const Pictures& pictures, QWidget* parent = nullptr);

    NozzleCellWidget* cell(int nozzle) const;
    QGridLayout* grid() const { return grid_; }

    const QString& selectedNozzle() const { return selectedNozzle_; }
    const QString& selectedControlKind() const { return selectedControlKind_; }
    void clearSelection() { selectedNozzle_.clear(); }
    // The selection rule of the cell controls: only pictures and labels
    // select; the nozzle is the text after the last '_' of the control's
    // name, the kind the text between its first and second '_'.
    void selectFromControl(const QObject* control);

    bool statusAreaVisible() const { return areaVisible_; }
    void setStatusAreaVisible(bool visible);
    void toggleStatusArea() { setStatusAreaVisible(!areaVisible_); }

    // The link went down (greys the board until the next status reply) or
    // came up (the board waits for that reply).
    void setLinkUp(bool up);
    bool stale() const { return stale_; }

    // "Só bicos configurados": only the nozzles the last status reply
    // reported configured, one after the other (all of them while no reply
    // has told which).
    void setConfiguredOnly(bool on);
    bool configuredOnly() const { return configuredOnly_; }
    QCheckBox* configuredOnlyBox() const { return configuredOnlyBox_; }
    // Where a nozzle's cell sits in the grid (row, column), or (-1, -1) when
    // it is hidden.
    QPoint cellPlace(int nozzle) const;

    // The cell that has (or last had) the keyboard focus.
    int currentNozzle() const { return current_; }
    void setCurrentNozzle(int nozzle);

Q_SIGNALS:
    // A cell's control was clicked (the selection is not changed yet).
    void cellClicked(QObject* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyCell(int nozzle);
    QWidget* buildLegend(const Pictures& pictures);
    void watch(QWidget* control);
    void setStale(bool stale);
    bool cellShown(int nozzle) const;
    void relayout();
    void scheduleRelayout();
    bool moveFocus(int key);

    NozzleTable& table_;
    QGridLayout* grid_ = nullptr;
    std::array<NozzleCellWidget*, NozzleTable::kNozzles> cells_{};
    QString selectedNozzle_;
    QString selectedControlKind_;

    bool areaVisible_ = true;
    bool stale_ = false;
    bool configuredOnly_ = false;
    bool relayoutPending_ = false;
    std::array<int, NozzleTable::kNozzles> shownOrder_{};
    int shownCount_ = 0;
    int current_ = 1;
    QCheckBox* configuredOnlyBox_ = nullptr;
    QFrame* titleBar_ = nullptr;
    QToolButton* titleArrow_ = nullptr;
    QWidget* gridPanel_ = nullptr;
    QWidget* legend_ = nullptr;
    QWidget* background_ = nullptr;
    QFrame* collapsedBar_ = nullptr;
    QToolButton* collapsedArrow_ = nullptr;
};

} // namespace qln
