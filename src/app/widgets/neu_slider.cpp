/*
 * Styles a horizontal QSlider through a style sheet that carries the theme's accent as text, and
 * rebuilds that sheet when the palette changes, since the text cannot follow the theme by itself.
 */
#include "app/widgets/neu_slider.h"

#include "app/theme/tesmor_tokens.h"

#include <QEvent>

NeuSlider::NeuSlider(QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
{
    setFocusPolicy(Qt::StrongFocus);
    applyLook();
}

void NeuSlider::applyLook()
{
    const QString accent = TesmorTokens::accent(this).name();
    // The handle's margin of -6px lets it stand out of the 4px groove on both sides: 4 + 12 = 16
    // high, a circle with radius 8.
    setStyleSheet(QStringLiteral("QSlider::groove:horizontal { height: 4px; border-radius: 2px; "
                                 "background: rgba(128,128,128,90); }"
                                 "QSlider::sub-page:horizontal { border-radius: 2px; background: %1; }"
                                 "QSlider::handle:horizontal { width: 16px; margin: -6px 0; border-radius: 8px; "
                                 "background: %1; }"
                                 "QSlider::handle:horizontal:disabled, QSlider::sub-page:horizontal:disabled "
                                 "{ background: rgba(128,128,128,140); }")
                      .arg(accent));
}

void NeuSlider::changeEvent(QEvent *e)
{
    // Setting the style sheet sends a StyleChange, not a PaletteChange, so
    // this does not loop.
    if (e->type() == QEvent::PaletteChange)
        applyLook();
    QSlider::changeEvent(e);
}

