/*
 * Shows the key figures of a period as a wrapping row of tiles, some with small chips for the
 * change against an earlier month or year. KpiStrip::setStats() formats the figures and gives each
 * tile its text and trend. KpiTile::setValue() rebuilds the chips from that trend, and the tile's
 * paintEvent() leaves room for them beside the value. The chips are child widgets that size and
 * paint themselves, whereas the rest of the tile is painted directly.
 */
#include "features/daily_sales/widgets/reports/kpi_strip.h"

#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "utils/hr_format.h"
#include "app/widgets/ds_wrap.h"
#include "features/daily_sales/widgets/reports/charts/chart_scale.h"
#include "app/widgets/neu_surface.h"

#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

using tesmor::withAlpha;

// ---------------------------------------------------------------- TrendChip

TrendChip::TrendChip(bool month, const QString &label, double pct, QWidget *parent)
    : QWidget(parent), m_month(month), m_pct(pct)
{
    setToolTip(tooltipText(month, label, pct));
    // Keeps the layout from stretching the chip beyond sizeHint().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The sign is dropped because the arrow and the colour of the chip show the direction; the tooltip
// has the signed figure.
QString TrendChip::chipValueText(double pct) { return tesmor::formatPercentHr(std::abs(pct), 0); }

QString TrendChip::valueText() const { return chipValueText(m_pct); }

QString TrendChip::tooltipText(bool month, const QString &label, double pct)
{
    QString t = month ? QStringLiteral("Mjesec do danas") : QStringLiteral("Godina do danas");
    t += label.isEmpty() ? QStringLiteral(": ") : QStringLiteral(" (") + label + QStringLiteral("): ");
    // Adds a plus only above zero. A month with label "03" and 4.2 starts as "Mjesec do danas
    // (03): +", followed by the figure with one decimal.
    if (pct > 0)
        t += QLatin1Char('+');
    return t + daily_charts::percent(pct, 1);
}

QColor TrendChip::color() const
{
    const bool dark = TesmorTokens::isDark(this);
    if (up())
        return QColor::fromRgba(dark ? 0xFF00C853 : 0xFF2E7D32);
    return QColor::fromRgba(dark ? 0xFFFF1744 : 0xFFD32F2F);
}

QSize TrendChip::sizeHint() const
{
    const QFontMetricsF tag(TesmorMaterialTheme::font(9, 800));
    const QFontMetricsF val(TesmorMaterialTheme::font(11, 800));
    // Adds up the same steps paintEvent() takes: margin 5, tag, gap 2, arrow 12, value, margin 5.
    // A change in one needs the other. The tag is measured as "MoM" for both kinds, so chips with
    // equal values are equally wide.
    const double w = 5 + tag.horizontalAdvance(QStringLiteral("MoM")) + 2 + 12 + val.horizontalAdvance(valueText()) + 5;
    return QSize(int(std::ceil(w)), 18);
}

void TrendChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = TesmorTokens::isDark(this);
    const QColor c = color();
    p.setPen(QPen(withAlpha(c, dark ? 100 : 70), 0.8));
    p.setBrush(withAlpha(c, dark ? 35 : 15));
    // Half the pen width of 0.8 is taken off each side, so the outline is not cut at the widget's
    // edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4), 5, 5);
    double x = 5;
    const QFont tag = TesmorMaterialTheme::font(9, 800);
    p.setFont(tag);
    p.setPen(withAlpha(c, dark ? 160 : 180));
    const QString tagText = m_month ? QStringLiteral("MoM") : QStringLiteral("YoY");
    const double tw = QFontMetricsF(tag).horizontalAdvance(tagText);
    p.drawText(QRectF(x, 0, tw + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, tagText);
    x += tw + 2;
    TesmorIcons::paint(p, QRectF(x, (height() - 12) / 2.0, 12, 12),
                       up() ? QStringLiteral("arrow_upward") : QStringLiteral("arrow_downward"), c, 12);
    x += 12;
    p.setFont(TesmorMaterialTheme::font(11, 800));
    p.setPen(c);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, valueText());
}

// ---------------------------------------------------------------- KpiTile

KpiTile::KpiTile(const QString &title, const QString &icon, QColor accent, QSize size, QWidget *parent)
    : QWidget(parent), m_title(title), m_icon(icon), m_accent(accent), m_size(size)
{
    setFixedSize(size);
}

QList<TrendChip *> KpiTile::chips() const
{
    // Without a trend there is no holder widget and the list is empty.
    return m_trend ? m_trend->findChildren<TrendChip *>(Qt::FindDirectChildrenOnly) : QList<TrendChip *>{};
}

void KpiTile::setValue(const QString &value, const TrendMetrics *trend)
{
    m_value = value;
    // The old holder takes its chips with it. The pointer is cleared at once because
    // resizeEvent(), paintEvent() and chips() test it to see whether a trend exists.
    delete m_trend;
    m_trend = nullptr;
    // The holder is made when at least one percentage is present, even if it is zero and adds no
    // chip.
    if (trend && (trend->momPct || trend->yoyPct)) {
        m_trend = new QWidget(this);
        auto *col = new QVBoxLayout(m_trend);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        // A percentage of exactly zero gives no chip at all.
        if (trend->momPct && *trend->momPct != 0)
            col->addWidget(new TrendChip(true, trend->momLabel, *trend->momPct), 0, Qt::AlignRight);
        if (trend->yoyPct) {
            col->addSpacing(3);
            if (*trend->yoyPct != 0)
                col->addWidget(new TrendChip(false, trend->yoyLabel, *trend->yoyPct), 0, Qt::AlignRight);
        }
        // A child added to a tile already on screen stays hidden until it is shown.
        m_trend->show();
        // The tile's size has not changed, so no resize event would come to place the new holder.
        // The handler ignores its argument, which makes the null pointer acceptable here.
        resizeEvent(nullptr);
    }
    update();
}

void KpiTile::resizeEvent(QResizeEvent *)
{
    if (!m_trend)
        return;
    // The holder is centred on a band 30 high that ends 14 above the bottom. Two chips need 18 + 3
    // + 18 = 39, so the offset is (30 - 39) / 2 = -4 and they stand out a little above the band.
    const QSize s = m_trend->sizeHint();
    // Right end of the value line.
    m_trend->setGeometry(width() - 14 - s.width(), height() - 14 - 30 + (30 - s.height()) / 2, s.width(), s.height());
}

void KpiTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = TesmorTokens::isDark(this);
    const QRectF face = QRectF(rect()).adjusted(3, 3, -3, -3);
    NeuStyle s = TesmorNeuPlus::style(this, NeuState::raised, 16);
    // The accent at strength 0.5 tints the card and draws its rail.
    s.color = tesmor::over(withAlpha(m_accent, int(std::round((dark ? 16 : 12) * 0.5))), s.color);
    // The depth is made positive and limited to 3, the same as the margin left around the face.
    s.depth = std::min(std::abs(s.depth), 3.0);
    NeuPaint::surface(p, face, s, dark);

    const QRectF inner = face.adjusted(14, 12, -14, -12);
    // Accent rail at the left edge.
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(m_accent, dark ? 200 : 180));
    p.drawRoundedRect(QRectF(face.left() + 6, face.top() + 14, 3, face.height() - 28), 1.5, 1.5);

    TesmorIcons::paint(p, QRectF(inner.left(), inner.top(), 18, 18), m_icon, withAlpha(m_accent, 230), 18);
    p.setFont(TesmorMaterialTheme::font(12.5, 600));
    p.setPen(withAlpha(TesmorTokens::text(this), dark ? 190 : 175));
    const QRectF titleR(inner.left() + 26, inner.top(), inner.width() - 26, 18);
    p.drawText(titleR, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(m_title, Qt::ElideRight, int(titleR.width())));

    // The value ends 8 px before the chips and is shortened if needed. In a tile 240 wide the
    // inner width is 206, so a holder of 60 leaves 206 - 68 = 138.
    const int trendW = m_trend ? m_trend->width() + 8 : 0;
    const QFont vf = TesmorMaterialTheme::font(20, 600, 0.2);
    p.setFont(vf);
    p.setPen(withAlpha(TesmorTokens::text(this), dark ? 240 : 230));
    const QRectF valueR(inner.left(), inner.bottom() - 30, inner.width() - trendW, 30);
    p.drawText(valueR, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(vf).elidedText(m_value, Qt::ElideRight, int(valueR.width())));
}

// ---------------------------------------------------------------- KpiStrip

KpiStrip::KpiStrip(int tileWidth, int tileHeight, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("KpiStrip"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(12, 0, 12, 0);
    m_wrap = new DsWrap(12, 12);
    lay->addWidget(m_wrap);
    const QSize size(tileWidth, tileHeight);
    // setStats() addresses the tiles by position, so their order here must match the order there.
    m_tiles << new KpiTile(QStringLiteral("Ukupna prodaja"), QStringLiteral("payments"), QColor::fromRgba(0xFF1DE9B6), size)
            << new KpiTile(QStringLiteral("Maloprodaja"), QStringLiteral("storefront"), QColor::fromRgba(0xFF64B5F6), size)
            << new KpiTile(QStringLiteral("Veleprodaja"), QStringLiteral("business"), QColor::fromRgba(0xFFB388FF), size)
            << new KpiTile(QStringLiteral("Posjetitelji"), QStringLiteral("groups"), QColor::fromRgba(0xFFFFB74D), size)
            << new KpiTile(QStringLiteral("Prosjek / dan"), QStringLiteral("insights"), QColor::fromRgba(0xFFFF5252), size);
    for (KpiTile *t : m_tiles)
        m_wrap->addWidget(t);
    // Needs all five tiles in place; it gives them a formatted value before the first real period
    // arrives.
    setStats(PeriodStats{});
}

void KpiStrip::setStats(const PeriodStats &s)
{
    // The trend pointers are read only during the call, so they need not outlive the stats.
    m_tiles[0]->setValue(tesmor::formatMoneyHrEur(s.total), &s.totalTrend);
    m_tiles[1]->setValue(tesmor::formatMoneyHrEur(s.mp), &s.mpTrend);
    m_tiles[2]->setValue(tesmor::formatMoneyHrEur(s.vp), &s.vpTrend);
    m_tiles[3]->setValue(tesmor::formatIntHr(s.visitors), &s.visitorsTrend);
    // The average has no trend, and the null pointer also removes any chips.
    m_tiles[4]->setValue(tesmor::formatMoneyHrEur(s.averagePerActiveDay), nullptr);
}
