#pragma once
// The information windows: the device information ("Informações",
// Form_Informacoes) and the controller information ("Informações Orvanel",
// Form_InformacoesOrvanel). Both lay their groups out from the sheet's table and
// show what the device reported; neither sends anything.

#include "views/info_sheet.h"

#include <QDateTime>
#include <QHash>
#include <QWidget>

class QLabel;

namespace qln {

class DeviceInfo;
class OfflineNotice;
class WirelessNetwork;

class InfoSheetWindow : public QWidget {
    Q_OBJECT
public:
    // The value label of that name (nullptr when there is none).
    QLabel* value(const QString& name) const { return values_.value(name, nullptr); }
    const InfoSheet& sheet() const { return sheet_; }
    // The device answers, or not since `lastReading` ("sem comunicação –
    // última leitura às HH:MM:SS" under the groups).
    void setLive(bool live, const QDateTime& lastReading = QDateTime());
    OfflineNotice* offlineNotice() const { return offline_; }

protected:
    InfoSheetWindow(const QList<InfoGroup>& groups, int columns, QWidget* parent);
    // Writes the sheet's texts into the labels.
    void showSheet();
    InfoSheet sheet_;

private:
    QHash<QString, QLabel*> values_;
    OfflineNotice* offline_ = nullptr;
};

class InfoWindow : public InfoSheetWindow {
    Q_OBJECT
public:
    // `network` may be null: the wireless server group keeps its texts.
    InfoWindow(const DeviceInfo& device, const WirelessNetwork* network, QWidget* parent = nullptr);

private:
    void identificationChanged();
    void clockChanged();
    void serverChanged();

    const DeviceInfo& device_;
    const WirelessNetwork* network_;
};

class InfoOrvanelWindow : public InfoSheetWindow {
    Q_OBJECT
public:
    explicit InfoOrvanelWindow(const DeviceInfo& device, QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    const DeviceInfo& device_;
};

} // namespace qln
