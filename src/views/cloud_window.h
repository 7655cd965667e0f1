#pragma once
// The cloud window ("Informações Vantorell", Form_Nuvem): the device's
// feature switches, its tank-gauge client and its Vantorell and Delmaravic
// servers. The switches and buttons only store requests for the session.

#include "views/server_forms.h"

#include <QWidget>

#include <array>
#include <map>
#include <memory>

class QCheckBox;
class QGridLayout;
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
    // One server group: its value labels (label, first text, object name),
    // its edits (label, object name, input mask, longest text; 0 keeps the
    // default) and its send and clear buttons (text, object name).
    struct ServerPanel {
        struct Value {
            const char* label = nullptr;
            const char* initial = nullptr;
            const char* name = nullptr;
        };
        struct Edit {
            const char* label = nullptr;
            const char* name = nullptr;
            const char* inputMask = nullptr;
            int maxLength = 0;
        };
        struct Button {
            const char* text = nullptr;
            const char* name = nullptr;
        };
        const char* title;
        std::array<Value, 3> values;
        bool wrapValues;
        const char* editTitle;
        std::array<Edit, 2> edits;
        Button send;
        Button clear; // none when its text is null
    };
    struct ServerWidgets {
        std::array<QLabel*, 3> values{};
        std::array<QLineEdit*, 2> edits{};
        QPushButton* send = nullptr;
        QPushButton* clear = nullptr;
    };
    QWidget* buildServer(const ServerPanel& panel, ServerWidgets& out);
    void buildServers(QGridLayout* grid);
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
