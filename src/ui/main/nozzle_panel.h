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
// cell raises cellClicked().

#include "session/nozzle_table.h"

#include <QFrame>
#include <QString>

#include <array>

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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setState(int displayState);

    int nozzle_;
    const Pictures& pictures_;
    PictureBox* stateImage_;
    QLabel* numberLabel_;
    PictureBox* wirelessIcon_;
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

Q_SIGNALS:
    // A cell's control was clicked (the selection is not changed yet).
    void cellClicked(QObject* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyCell(int nozzle);
    QWidget* buildLegend(const Pictures& pictures);
    void watch(QWidget* control);

    NozzleTable& table_;
    QGridLayout* grid_ = nullptr;
    std::array<NozzleCellWidget*, NozzleTable::kNozzles> cells_{};
    QString selectedNozzle_;
    QString selectedControlKind_;

    bool areaVisible_ = true;
    QFrame* titleBar_ = nullptr;
    QToolButton* titleArrow_ = nullptr;
    QWidget* gridPanel_ = nullptr;
    QWidget* legend_ = nullptr;
    QWidget* background_ = nullptr;
    QFrame* collapsedBar_ = nullptr;
    QToolButton* collapsedArrow_ = nullptr;
};

} // namespace qln
