#pragma once
// "Leitura de Abastecimento": the fuellings the session reads while it polls,
// one row each in the order they arrive, with the reading switch ("Ler
// Abastecimentos"), "Auto Scroll", "Limpar Tela", the count and, with a
// valid certificate, the synchronisation of the device's read pointers.
// Rows the device marks with an integrity code are red. The list keeps the
// newest 100 000 rows and says when older ones have left.

#include "records/live_fuelling_model.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace qln {

class GridView;
class OperatorCommands;
class Session;

class LiveFuellingsWindow : public QWidget {
    Q_OBJECT
public:
    LiveFuellingsWindow(LiveFuellings& list, Session& session, OperatorCommands& commands, QWidget* parent = nullptr);

    GridView* grid() const { return grid_; }
    LiveFuellingModel* model() const { return model_; }
    QCheckBox* readBox() const { return read_; }
    QCheckBox* autoScrollBox() const { return autoScroll_; }
    QPushButton* syncButton() const { return sync_; }
    QPushButton* clearButton() const { return clear_; }
    QLabel* countLabel() const { return count_; }
    QLabel* droppedLabel() const { return dropped_; }
    // Why no fuelling is read live (hidden while they are).
    QLabel* unavailableLabel() const { return unavailable_; }

private:
    void added(int index);
    void updateCount();
    void updateSyncButton();

    LiveFuellings& list_;
    Session& session_;
    OperatorCommands& commands_;
    LiveFuellingModel* model_ = nullptr;
    GridView* grid_ = nullptr;
    QCheckBox* read_ = nullptr;
    QCheckBox* autoScroll_ = nullptr;
    QPushButton* sync_ = nullptr;
    QPushButton* clear_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* dropped_ = nullptr;
    QLabel* unavailable_ = nullptr;
};

} // namespace qln
