#pragma once

#include <QProxyStyle>

namespace vizeru {

// Fusion with the few primitives the style sheet cannot draw in the theme's colours: the
// check box indicator with its check mark.
class AppStyle final : public QProxyStyle
{
    Q_OBJECT
public:
    AppStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};

} // namespace vizeru
