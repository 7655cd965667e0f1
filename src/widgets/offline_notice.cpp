/*
 * The constructor colours the text with red made readable on the label's palette and starts
 * hidden. setLive then writes the same text to the label, its accessible name and its description,
 * and shows the label only while the device is not live.
 */
#include "widgets/offline_notice.h"

#include "widgets/palette_colours.h"

namespace qln {

OfflineNotice::OfflineNotice(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("Lbl_SemComunicacao"));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, readableOn(QColor(Qt::red), pal));
    setPalette(pal);
    setVisible(false);
}

QString OfflineNotice::textFor(const QDateTime& lastReading)
{
    if (!lastReading.isValid())
        return QStringLiteral("sem comunicação");
    return QStringLiteral("sem comunicação – última leitura às ") + lastReading.toString(QStringLiteral("HH:mm:ss"));
}

void OfflineNotice::setLive(bool live, const QDateTime& lastReading)
{
    live_ = live;
    // When live, the text is cleared, so the name and description are empty too while the label is
    // hidden.
    const QString text = live ? QString() : textFor(lastReading);
    setText(text);
    setAccessibleName(text);
    setAccessibleDescription(text);
    setVisible(!live);
}

} // namespace qln
