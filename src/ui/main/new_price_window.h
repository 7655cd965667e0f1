#pragma once
// The new price window "Formnewprice" ("Novo Preço"), opened by the reply to
// a price read: the nozzle, the price ("Valor :", starting at the nozzle's
// current price, so that Enter never sends a price nobody typed) and the
// price level ("Nível :", 0 to 2, with its description; choosing a level
// shows that level's price as last read, or an empty field with a hint while
// it is unknown). Typing follows the
// price rule of the nozzle commands (digits, one separator, a length by
// firmware, a fraction no longer than the pump's price decimal places);
// Enter sends, Escape and "Cancelar" close. "Envia" checks everything again,
// hands the price change over and closes the window.

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace qln {

class OperatorCommands;

class NewPriceWindow : public QWidget {
    Q_OBJECT
public:
    explicit NewPriceWindow(OperatorCommands& commands, QWidget* parent = nullptr);

    // Shows the window for nozzle `nn` (two digits) with the price digits
    // the price read returned (empty when it carried none).
    void openFor(const QString& nn, const QString& currentDigits = QString());
    const QString& nozzleText() const { return nn_; }
    // The pump's price decimal places for this nozzle, -1 while unknown.
    int decimals() const { return decimals_; }

    // "Envia": true when the price change was handed over.
    bool send();

    QLineEdit* priceEdit() const { return price_; }
    QSpinBox* levelBox() const { return level_; }
    QLabel* levelDescription() const { return levelText_; }
    QLabel* numberLabel() const { return number_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* decimalsLabel() const { return decimalsText_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The field shows the chosen level's price as last read (level 0: the
    // price the window opened with when none was kept), or nothing with a
    // hint while unknown.
    void showLevelPrice();

    OperatorCommands& commands_;
    QString openedWith_;
    QString nn_;
    int decimals_ = -1;
    QLabel* number_ = nullptr;
    QLineEdit* price_ = nullptr;
    QSpinBox* level_ = nullptr;
    QLabel* levelText_ = nullptr;
    QLabel* decimalsText_ = nullptr;
    QPushButton* send_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace qln
