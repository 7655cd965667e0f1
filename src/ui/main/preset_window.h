#pragma once
// The preset window "Form_preset" ("Preset"): a value with its decimals, the
// type ("Total a Pagar" or "Volume") and the price level for one nozzle. The
// state picture follows the nozzle every 200 ms while the window is shown,
// and "Envia" is offered only while the nozzle is blocked, free or waiting.
// "Envia" checks the value again, completes the decimals and hands the
// preset over; the window stays open for the next one. A decimal separator
// typed in the value moves on to the decimals; Enter sends, as "Envia" does; Escape and "Cancelar" close.

#include "session/nozzle_table.h"

#include <QString>
#include <QTimer>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace qln {

class OperatorCommands;
class PictureBox;
class Pictures;

class PresetWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFollowMs = 200;

    PresetWindow(OperatorCommands& commands, const NozzleTable& table, const Pictures& pictures,
                 QWidget* parent = nullptr);

    // Shows the window for nozzle `nn` (two digits) with an empty value.
    void openFor(const QString& nn);
    const QString& nozzleText() const { return nn_; }

    // "Envia": true when the preset was handed over.
    bool send();
    // One tick of the 200 ms timer: the picture and "Envia" follow the state.
    void followState();
    bool following() const { return timer_.isActive(); }

    int level() const { return level_; }
    void setLevel(int level);

    QLineEdit* valueEdit() const { return value_; }
    QLineEdit* decimalsEdit() const { return decimals_; }
    QComboBox* typeBox() const { return type_; }
    QLabel* levelDescription() const { return levelText_; }
    QToolButton* levelUp() const { return up_; }
    QToolButton* levelDown() const { return down_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* closeButton() const { return close_; }
    PictureBox* stateImage() const { return image_; }
    QLabel* numberLabel() const { return number_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    OperatorCommands& commands_;
    const NozzleTable& table_;
    const Pictures& pictures_;
    QString nn_;
    int level_ = 0;
    QLabel* number_ = nullptr;
    PictureBox* image_ = nullptr;
    QLineEdit* value_ = nullptr;
    QLineEdit* decimals_ = nullptr;
    QComboBox* type_ = nullptr;
    QLineEdit* levelField_ = nullptr; // the level itself, not shown
    QLabel* levelText_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
    QPushButton* send_ = nullptr;
    QPushButton* close_ = nullptr;
    QTimer timer_;
};

} // namespace qln
