/*
 * Draws label/value rows as raised chips and lays them out in lines. The constructor computes one
 * face width for all rows, creates one child chip per row and places them; later resizes only move
 * the chips, since rows and widths stay as built. Each chip widget is larger than its visible face
 * by the shadow extent on every side, so layout works in widget sizes with a corrected gap while
 * chipFaces() reports the faces. place() and heightForWidth() walk the chips by the same wrapping
 * rule and must be changed together.
 */
#include "app/widgets/neu_info_pill.h"
#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_surface.h"

#include <QPainterPath>
#include <QPainter>

using tesmor::argb;
using tesmor::withAlpha;

namespace {
constexpr double kPillDepth = 4;
constexpr int kSpacing = 12;

int extent() { return NeuPaint::shadowExtent(kPillDepth); }

// The chip surface shared by both kinds.
class PillChipBase : public QWidget
{
public:
    PillChipBase(const NeuInfoPill::Params &p, InfoRow row, double faceWidth, QWidget *parent)
        : QWidget(parent), m_p(p), m_row(std::move(row)), m_faceWidth(faceWidth)
    {
    }
    // The width is kept fractional while the widget's is rounded up; the height comes from the
    // widget, so it is right only once the chip has its sizeHint() size.
    QRectF face() const { return QRectF(extent(), extent(), m_faceWidth, height() - 2 * extent()); }

protected:
    QColor accent() const
    {
        return m_p.accent.value_or(TesmorMaterialTheme::scheme(TesmorTokens::isDark(this)).secondary);
    }
    void paintSurface(QPainter &p)
    {
        const bool dark = TesmorTokens::isDark(this);
        NeuStyle s;
        s.color = TesmorTokens::surface2(this);
        s.border = {true, TesmorTokens::pillBorder(this), 1};
        s.setCorner(14);
        s.depth = kPillDepth;
        s.intensity = std::clamp(TesmorNeuTheme::of(this).intensity, 0.0, 1.0);
        s.surfaceIntensity = 0.25;
        s.shadowLightColor = withAlpha(m_p.lightShadowColor.value_or(accent()), std::clamp(m_p.lightShadowAlpha, 0, 255));
        s.shadowDarkColor = withAlpha(argb(0xFF000000), dark ? 90 : 60);
        NeuPaint::surface(p, face(), s, dark);
    }
    NeuInfoPill::Params m_p;
    InfoRow m_row;
    double m_faceWidth;
};

// One row of several.
class NeuPillChip : public PillChipBase
{
public:
    using PillChipBase::PillChipBase;
    static int faceHeight() { return 10 + int(std::ceil(QFontMetricsF(TesmorMaterialTheme::font(13.5, 600)).height())) + 10; }
    QSize sizeHint() const override { return QSize(int(std::ceil(m_faceWidth)) + 2 * extent(), faceHeight() + 2 * extent()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintSurface(p);
        const bool dark = TesmorTokens::isDark(this);
        const QColor on = TesmorMaterialTheme::scheme(dark).onSurface;
        const QRectF in = face().adjusted(14, 10, -14, -10);
        const QFont vf = TesmorMaterialTheme::font(13.5, 600);
        const QFont lf = TesmorMaterialTheme::font(13.0, 600, 0.2);
        // The value may shrink; the label takes what is left.
        const double vw = std::min(QFontMetricsF(vf).horizontalAdvance(m_row.value), in.width());
        // The value sits against the right edge and takes its width first: on a 220 px face the
        // inner width is 192, so a value of 80 leaves the label 192 - 80 - 10 = 102.
        const QRectF vr(in.right() - vw, in.top(), vw, in.height());
        p.setFont(vf);
        p.setPen(m_row.emphasis ? withAlpha(accent(), 235) : withAlpha(on, dark ? 230 : 215));
        p.drawText(vr, Qt::AlignRight | Qt::AlignVCenter,
                   QFontMetricsF(vf).elidedText(m_row.value, Qt::ElideRight, vr.width()));
        const QRectF lr(in.left(), in.top(), std::max(0.0, in.width() - vw - 10), in.height());
        p.setFont(lf);
        p.setPen(withAlpha(on, dark ? 175 : 160));
        p.drawText(lr, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(lf).elidedText(m_row.label, Qt::ElideRight, lr.width()));
    }
};

// The only row.
class NeuPillChipSingle : public PillChipBase
{
public:
    using PillChipBase::PillChipBase;
    static int faceHeight() { return 8 + 30 + 8; }
    QSize sizeHint() const override { return QSize(int(std::ceil(m_faceWidth)) + 2 * extent(), faceHeight() + 2 * extent()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintSurface(p);
        const bool dark = TesmorTokens::isDark(this);
        const QColor on = TesmorMaterialTheme::scheme(dark).onSurface;
        const QRectF in = face().adjusted(12, 8, -12, -8);
        const QRectF tile(in.left(), in.center().y() - 15, 30, 30);
        QPainterPath tp;
        tp.addRoundedRect(tile, 12, 12);
        p.fillPath(tp, TesmorTokens::tint(this, accent(), 24, 18));
        const QString icon = !m_p.icon.isEmpty() ? m_p.icon
                             : m_row.emphasis    ? TesmorIcon::functions
                                                 : TesmorIcon::numbers;
        TesmorIcons::paint(p, tile, icon, TesmorTokens::accent(this), 16.5);
        const QFont vf = TesmorMaterialTheme::font(m_p.valueFontSize.value_or(14.8), 600);
        const QFont lf = TesmorMaterialTheme::font(12.5, 600, 0.2);
        const double textLeft = tile.right() + 10;
        // The added pixel gives elidedText() some room beyond the measured advance, and the cap
        // keeps the value clear of the icon tile.
        const double vw = std::min(QFontMetricsF(vf).horizontalAdvance(m_row.value) + 1, in.right() - textLeft);
        const QRectF vr(in.right() - vw, in.top(), vw, in.height());
        p.setFont(vf);
        p.setPen(m_row.emphasis ? withAlpha(accent(), 240) : withAlpha(on, dark ? 235 : 220));
        p.drawText(vr, Qt::AlignRight | Qt::AlignVCenter, QFontMetricsF(vf).elidedText(m_row.value, Qt::ElideRight, vr.width()));
        const QRectF lr(textLeft, in.top(), std::max(0.0, vr.left() - 10 - textLeft), in.height());
        p.setFont(lf);
        p.setPen(withAlpha(on, dark ? 170 : 155));
        p.drawText(lr, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(lf).elidedText(m_row.label, Qt::ElideRight, lr.width()));
    }
};
} // namespace

double NeuInfoPill::_textWidth(const QString &text, double px)
{
    return QFontMetricsF(TesmorMaterialTheme::font(px)).horizontalAdvance(text);
}

double NeuInfoPill::chipWidth(const QList<InfoRow> &rows, std::optional<double> valueFontSize, double k)
{
    if (k <= 0)
        k = 1;
    if (rows.size() == 1) {
        // The fixed parts of NeuPillChipSingle take 75 of the 98 px: padding 12 + 12, icon 30,
        // gaps 10 + 10 and the value's extra 1. A label of 60 and a value of 50 give 208, which
        // leaves the label 83 px.
        const double w = (_textWidth(rows[0].label, 12.5) + _textWidth(rows[0].value, valueFontSize.value_or(14.8)) + 98) / k;
        return std::clamp(w, 190.0, 380.0);
    }
    double maxL = 0, maxV = 0;
    for (const InfoRow &r : rows) {
        maxL = std::max(maxL, _textWidth(r.label, 13.0));
        maxV = std::max(maxV, _textWidth(r.value, 13.5));
    }
    // The widest label and the widest value may come from different rows, so the shared width
    // allows for both. At scale 1, widths of 80 and 60 give 216, raised to 220; an empty list also
    // gives 220.
    return std::clamp((maxL + maxV + 76) / k, 220.0, 520.0);
}

NeuInfoPill::NeuInfoPill(Params p, QWidget *parent) : QWidget(parent), m_p(std::move(p))
{
    const double w = chipWidth(m_p.rows, m_p.valueFontSize);
    for (const InfoRow &r : m_p.rows) {
        QWidget *chip = m_p.rows.size() == 1 ? static_cast<QWidget *>(new NeuPillChipSingle(m_p, r, w, this))
                                             : new NeuPillChip(m_p, r, w, this);
        chip->resize(chip->sizeHint());
        m_chips << chip;
    }
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    // Places the chips at once, so chipFaces() has positions before the first resize event.
    place(sizeHint().width());
}

namespace {
// Face-to-face spacing of 12 with chips whose widgets carry their shadow room.
int widgetGap() { return kSpacing - 2 * extent(); }
} // namespace

void NeuInfoPill::place(int width)
{
    int x = 0, y = 0, lineH = 0;
    for (QWidget *c : m_chips) {
        const QSize s = c->sizeHint();
        // The first chip of a line never wraps, even when wider than the widget. With 240 px chips
        // and a gap of -8 the second starts at 232 and ends at 472, so it wraps at any width below
        // 472.
        if (x > 0 && x + s.width() > width) {
            x = 0;
            y += lineH + widgetGap();
            lineH = 0;
        }
        c->setGeometry(QRect(QPoint(x, y), s));
        // The gap may be negative, so neighbouring widgets overlap in their shadow room: with an
        // extent of 10 it is -8, and the faces still lie 10 + 10 - 8 = 12 apart.
        x += s.width() + widgetGap();
        lineH = std::max(lineH, s.height());
    }
}

int NeuInfoPill::heightForWidth(int width) const
{
    int x = 0, y = 0, lineH = 0;
    for (QWidget *c : m_chips) {
        const QSize s = c->sizeHint();
        if (x > 0 && x + s.width() > width) {
            x = 0;
            y += lineH + widgetGap();
            lineH = 0;
        }
        x += s.width() + widgetGap();
        lineH = std::max(lineH, s.height());
    }
    return y + lineH;
}

QSize NeuInfoPill::sizeHint() const
{
    // Adds up all chips on one line; w is 0 only before the first chip, so the gap goes between
    // chips.
    int w = 0;
    for (QWidget *c : m_chips)
        w += c->sizeHint().width() + (w ? widgetGap() : 0);
    return QSize(w, heightForWidth(w));
}

QSize NeuInfoPill::minimumSizeHint() const
{
    // The chips share one width, so the first stands for all, and at this width each chip gets a
    // line of its own.
    const int w = m_chips.isEmpty() ? 0 : m_chips.first()->sizeHint().width();
    return QSize(w, heightForWidth(w));
}

void NeuInfoPill::resizeEvent(QResizeEvent *) { place(width()); }

QList<QRectF> NeuInfoPill::chipFaces() const
{
    QList<QRectF> out;
    // The cast holds because the constructor puts only PillChipBase subclasses into m_chips.
    for (QWidget *c : m_chips)
        out << static_cast<PillChipBase *>(c)->face().translated(c->pos());
    return out;
}
