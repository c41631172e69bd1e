/*
 * Supplies the panels, text colours and loading pill used by the receipts widgets. Panels and text
 * get functions that work out a colour from a widget, so the theme is looked up when the function
 * runs and not when the piece is made. The error panel is a tinted section around an icon, a
 * message and a retry button. The pill paints itself and runs its timer only between show and
 * hide.
 */
#include "features/primke/widgets/primke_ui_bits.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_surface.h"

#include <QHBoxLayout>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace primke_ui {

// At strength 0.7 a dark theme gives 12.6, rounded to 13, and a light one 8.4, rounded to 8.
// Strength 3 on dark would give 54 and is held at 40.
int tintAlpha(bool dark, double strength)
{
    return std::clamp(int(std::round((dark ? 18 : 12) * strength)), 0, 40);
}

// Mixes by the given alpha alone: the colours' own alphas are ignored and the result is opaque.
static QColor blend(const QColor &base, const QColor &over, int alpha)
{
    const double a = alpha / 255.0;
    return QColor::fromRgbF(float(base.redF() * (1 - a) + over.redF() * a),
                            float(base.greenF() * (1 - a) + over.greenF() * a),
                            float(base.blueF() * (1 - a) + over.blueF() * a));
}

NeuSurface *section(QWidget *child, std::optional<QColor> tint, double strength, bool flat, QWidget *parent)
{
    return dsSurface(
        child, QMargins(16, 16, 16, 16),
        [tint, strength, flat](const QWidget *w) {
            const bool dark = TesmorTokens::isDark(w);
            QColor fill = neuBase(w);
            if (tint)
                fill = blend(fill, *tint, tintAlpha(dark, strength));
            return dsStyle(w, flat ? 0 : 6, 0.85, 0.18, 18, fill, TesmorTokens::stroke(w));
        },
        parent);
}

QColor textColor(const QWidget *w, bool muted)
{
    QColor c = TesmorTokens::text(w);
    c.setAlpha(muted ? 160 : 230);
    return c;
}

LoadingPill::LoadingPill(QString text, QWidget *parent) : QWidget(parent), m_text(std::move(text))
{
    setObjectName(QStringLiteral("loadingPill"));
}

QSize LoadingPill::sizeHint() const
{
    const QFontMetricsF fm(TesmorMaterialTheme::font(13.5, 600));
    // The sum follows paintEvent: padding 18, spinner 18, gap 10, text, padding 18, then 24 as 12
    // of free space on each side. A text 100 wide gives 188 by 72. Change both places together.
    return QSize(int(fm.horizontalAdvance(m_text)) + 18 + 18 + 10 + 18 + 24, 48 + 24);
}

void LoadingPill::showEvent(QShowEvent *)
{
    // The check keeps a second show event from starting another timer whose id would be lost.
    if (!m_timer)
        m_timer = startTimer(30);
}

void LoadingPill::hideEvent(QHideEvent *)
{
    if (m_timer)
        killTimer(m_timer);
    // Zero marks the timer as stopped, so the next showEvent starts it again.
    m_timer = 0;
}

void LoadingPill::timerEvent(QTimerEvent *)
{
    // Ten degrees every 30 ms makes a full turn in 36 ticks, a little over a second.
    m_angle = (m_angle + 10) % 360;
    update();
}

void LoadingPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont f = TesmorMaterialTheme::font(13.5, 600);
    const double tw = QFontMetricsF(f).horizontalAdvance(m_text);
    const QSizeF pill(18 + 18 + 10 + tw + 18, 48);
    const QRectF face(width() / 2.0 - pill.width() / 2, height() / 2.0 - pill.height() / 2, pill.width(), pill.height());
    NeuStyle s = TesmorNeuPlus::style(this, NeuState::inset, 16);
    // Half of the height of 48, which makes the ends fully round.
    s.setCorner(24);
    NeuPaint::surface(p, face, s, TesmorTokens::isDark(this));
    p.setPen(QPen(TesmorTokens::accent(this), 2.2, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree and count anticlockwise, so the negative start turns
    // the arc clockwise; 270 degrees leave a quarter open.
    p.drawArc(QRectF(face.left() + 18, face.center().y() - 9, 18, 18), -m_angle * 16, 270 * 16);
    p.setFont(f);
    p.setPen(textColor(this));
    // The text starts at 46, which is padding 18, spinner 18 and gap 10.
    p.drawText(QRectF(face.left() + 46, face.top(), tw + 4, face.height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

QWidget *errorSection(const QString &text, std::function<void()> retry, QWidget *parent)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    h->addWidget(new DsIcon(QStringLiteral("error_outline"), 22,
                            [](const QWidget *w) { return TesmorMaterialTheme::scheme(TesmorTokens::isDark(w)).error; }));
    auto *msg = new DsText(text, 13.5, 500,
                           [](const QWidget *w) { return TesmorMaterialTheme::scheme(TesmorTokens::isDark(w)).error; });
    msg->setMaxLines(4);
    msg->setObjectName(QStringLiteral("errorText"));
    h->addWidget(msg, 1);
    auto *again = new NeuIconAction(QStringLiteral("refresh"), QStringLiteral("Pokušaj ponovno"), std::move(retry), 38);
    again->setObjectName(QStringLiteral("retryButton"));
    h->addWidget(again);
    return section(row, TesmorMaterialTheme::scheme(false).error, 0.7, false, parent);
}

ColorFn bodyText()
{
    return [](const QWidget *w) { return textColor(w); };
}

ColorFn mutedText()
{
    return [](const QWidget *w) { return textColor(w, true); };
}

} // namespace primke_ui
