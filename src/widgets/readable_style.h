#pragma once
// The desktop's own style with the marks of the chosen radio buttons and
// check boxes drawn so that they stand out on a dark palette too: a chosen
// item gets a mark in the palette's highlight colour, which some styles leave
// nearly as dark as the empty indicator.

#include <QProxyStyle>

namespace qln {

class ReadableStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

    // Puts the style on the application once (the desktop's style inside).
    static void install();
};

} // namespace qln
