#pragma once
// The certificate window "Form_certificado" ("Certificado Digital"): shown
// when the device holds no installer certificate, it offers to load one
// (" Carregar Certificado") or to go on read-only ("     Modo de Leitura"),
// and, when the device is locked to one certificate, says which. It has no
// close box: it follows the certificate manager's prompt, and appears
// centred on the main window.

#include <QWidget>

class QGroupBox;
class QLabel;
class QPushButton;

namespace qln {

class CertificateManager;

class CertificateWindow : public QWidget {
    Q_OBJECT
public:
    CertificateWindow(CertificateManager& manager, QWidget* mainWindow);

    QPushButton* loadButton() const { return load_; }
    QPushButton* readOnlyButton() const { return readOnly_; }
    QGroupBox* lockedGroup() const { return locked_; }
    QLabel* codeLabel() const { return code_; }

Q_SIGNALS:
    // " Carregar Certificado": the same as "Carregar de arquivo".
    void loadRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void follow();
    void centre();

    CertificateManager& manager_;
    QPushButton* load_ = nullptr;
    QPushButton* readOnly_ = nullptr;
    QGroupBox* locked_ = nullptr;
    QLabel* code_ = nullptr;
};

} // namespace qln
