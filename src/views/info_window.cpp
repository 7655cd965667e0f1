/*
 * Builds windows that show device-reported values in labels laid out from a table of groups, with
 * each label's text, colour, visibility and hint held in a sheet that the info functions rewrite.
 * The base constructor makes one selectable label per row, indexed by object name, and showSheet
 * copies every sheet entry onto the label of the same name. The device window and the controller
 * window connect to change signals of the device record (the device window also to the wireless
 * engine), apply the new values to the sheet and then call showSheet. Each constructor also
 * applies what is already known when the identification carries a firmware text.
 */
#include "views/info_window.h"

#include "session/device_info.h"
#include "widgets/offline_notice.h"
#include "widgets/palette_colours.h"
#include "widgets/unread.h"
#include "wireless/wireless_network.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

#include <algorithm>

namespace qln {

InfoSheetWindow::InfoSheetWindow(const QList<InfoGroup>& groups, int columns, QWidget* parent)
    : QWidget(parent, Qt::Window), sheet_(info::initialSheet(groups))
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    // The window never gets smaller than its texts.
    grid->setSizeConstraint(QLayout::SetMinimumSize);
    int visibleGroups = 0;
    for (const InfoGroup& g : groups)
        visibleGroups += g.hidden ? 0 : 1;
    // Visible groups fill the columns top to bottom: with 7 visible groups and 3 columns,
    // perColumn is (7 + 2) / 3 = 3, so groups 0..2 go down column 0, 3..5 down column 1, and the
    // seventh to row 0 of column 2.
    const int perColumn = (visibleGroups + columns - 1) / columns;
    int shown = 0;
    for (const InfoGroup& g : groups) {
        auto* box = new QGroupBox(QString::fromUtf8(g.title), this);
        box->setObjectName(QString::fromLatin1(g.name));
        auto* form = new QFormLayout(box);
        form->setRowWrapPolicy(QFormLayout::DontWrapRows);
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        form->setHorizontalSpacing(8);
        form->setVerticalSpacing(2);
        // Labels are made and indexed for every group, hidden ones included, so the sheet can
        // still address them.
        for (const InfoRow& r : g.rows) {
            auto* v = new QLabel(QString::fromUtf8(r.initial), box);
            v->setObjectName(QString::fromLatin1(r.name));
            v->setTextFormat(Qt::PlainText);
            v->setTextInteractionFlags(Qt::TextSelectableByMouse);
            values_.insert(v->objectName(), v);
            form->addRow(QString::fromUtf8(r.caption), v);
        }
        box->setVisible(!g.hidden);
        // A hidden box is not placed in the grid and takes no slot, so shown counts only visible
        // groups.
        if (g.hidden)
            continue;
        grid->addWidget(box, shown % perColumn, shown / perColumn, Qt::AlignTop);
        ++shown;
    }
    offline_ = new OfflineNotice(this);
    // The notice spans all columns on the row below the groups, at least one column even when
    // columns is below 1; the stretch on the next row keeps the content at the top.
    grid->addWidget(offline_, grid->rowCount(), 0, 1, std::max(1, columns));
    grid->setRowStretch(grid->rowCount(), 1);
}

void InfoSheetWindow::setLive(bool live, const QDateTime& lastReading)
{
    // The values stay as last read; the line says they are not live.
    offline_->setLive(live, lastReading);
}

void InfoSheetWindow::showSheet()
{
    for (auto it = sheet_.cbegin(); it != sheet_.cend(); ++it) {
        // Sheet entries whose name has no label in this window are skipped.
        QLabel* l = values_.value(it.key(), nullptr);
        if (!l)
            continue;
        const LabelText& t = it.value();
        // Not read yet: a dash that says so, never question marks.
        showValue(l, t.text, t.hint);
        l->setVisible(t.visible);
        QPalette pal = l->palette();
        // A colour is used only when it is flagged and nonzero; rgb 0 with coloured set falls back
        // to the window's text colour. The colour is taken through readableOn against the window's
        // palette, while the palette changed is the label's own.
        const QColor text = t.coloured && t.rgb != 0 ? readableOn(QColor::fromRgb(t.rgb), palette())
                                                     : palette().color(QPalette::WindowText);
        pal.setColor(QPalette::WindowText, text);
        l->setPalette(pal);
    }
}

InfoWindow::InfoWindow(const DeviceInfo& device, const WirelessNetwork* network, QWidget* parent)
    : InfoSheetWindow(info::deviceGroups(), 3, parent), device_(device), network_(network)
{
    setObjectName(QStringLiteral("Form_Informacoes"));
    setWindowTitle(QStringLiteral("Informações"));
    connect(&device_, &DeviceInfo::identificationChanged, this, &InfoWindow::identificationChanged);
    connect(&device_, &DeviceInfo::clockChanged, this, &InfoWindow::clockChanged);
    if (network_)
        connect(&network_->engine(), &MxrEngine::serverStatusChanged, this, &InfoWindow::serverChanged);
    // The hints of the two frequency labels are set before anything is applied, so the first
    // showSheet already carries them.
    for (const char* name : {"Lbl_WFreq", "Lbl_WAutoFreq"})
        sheet_[QString::fromLatin1(name)].hint = ServerStatus::frequencyHint();
    // Made after the device answered: what it has told so far.
    if (!device_.identification().firmwareText.isEmpty()) {
        info::applyIdentification(sheet_, device_.identification(), device_.netBiosName());
        info::applyClock(sheet_, device_.clock());
        if (network_)
            info::applyWirelessServer(sheet_, network_->engine().server());
    }
    showSheet();
}

void InfoWindow::identificationChanged()
{
    if (device_.identification().firmwareText.isEmpty() && device_.identification().bootVersion.isEmpty()) {
        // Forgotten (a new connection): back to the texts before any reply.
        const InfoSheet keep = sheet_;
        sheet_ = info::initialSheet(info::deviceGroups());
        for (const char* name :
             {"Lbl_WStatus", "Lbl_WNetId", "Lbl_WFreq", "Lbl_WAutoFreq", "Lbl_WAttempts", "Lbl_WFirmware"})
            sheet_[QString::fromLatin1(name)] = keep.value(QString::fromLatin1(name));
    } else {
        info::applyIdentification(sheet_, device_.identification(), device_.netBiosName());
    }
    showSheet();
}

void InfoWindow::clockChanged()
{
    info::applyClock(sheet_, device_.clock());
    showSheet();
}

void InfoWindow::serverChanged()
{
    // network_ is not null here: this slot is connected only when a network was given.
    info::applyWirelessServer(sheet_, network_->engine().server());
    showSheet();
}

InfoOrvanelWindow::InfoOrvanelWindow(const DeviceInfo& device, QWidget* parent)
    : InfoSheetWindow(info::orvanelGroups(), 3, parent), device_(device)
{
    // The main window finds the controller's window by this name.
    setObjectName(QStringLiteral("Form_InformacoesOrvanel"));
    setWindowTitle(QStringLiteral("Informações Orvanel"));
    // Each change of the controller record or of the clock rewrites its part of the sheet and
    // redraws all labels.
    connect(&device_, &DeviceInfo::orvanelChanged, this, [this] {
        info::applyOrvanel(sheet_, device_.orvanel());
        showSheet();
    });
    connect(&device_, &DeviceInfo::clockChanged, this, [this] {
        info::applyOrvanelClock(sheet_, device_.clock());
        showSheet();
    });
    // Made after the controller answered: what it has told so far.
    if (!device_.identification().firmwareText.isEmpty()) {
        info::applyOrvanel(sheet_, device_.orvanel());
        info::applyOrvanelClock(sheet_, device_.clock());
        // showSheet runs only in this branch; otherwise the labels keep the initial texts they
        // were made with, which match the initial sheet.
        showSheet();
    }
}

void InfoOrvanelWindow::closeEvent(QCloseEvent* event)
{
    // The ICOM groups go back to their initial texts in the sheet and in the labels before the
    // close is accepted.
    info::clearOrvanelIcoms(sheet_);
    showSheet();
    event->accept(); // closing only hides it
}

} // namespace qln
