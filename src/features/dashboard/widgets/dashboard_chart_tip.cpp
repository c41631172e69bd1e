/*
 * Paints a tooltip card with a day, two rows of dot, label and value, and a total, above a soft
 * shadow. The widget is larger than the card to hold the shadow; placeCard and cardGeometry
 * convert between the two, so callers deal in card positions only. setContent swaps the texts and
 * repaints without resizing, as the size depends on the look and fixed line heights.
 */
#include "features/dashboard/widgets/dashboard_chart_tip.h"

#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_paint_util.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

constexpr double kPad = 10;
constexpr double kLine = 12.2 * 1.15;
constexpr double kTotalLine = 12.6 * 1.15;
constexpr double kShadowBlur = 18;
constexpr double kShadowDown = 10;

} // namespace

DashboardChartTip::DashboardChartTip(Look look, QWidget *parent) : QWidget(parent), m_look(look)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const int m = margin();
    // Besides the margin on every side, the bottom gets the distance the shadow is shifted down,
    // or its lower edge would be cut off.
    resize(int(std::ceil(m_look.width)) + 2 * m, int(std::ceil(cardHeight())) + 2 * m + int(kShadowDown));
}

int DashboardChartTip::margin() const { return NeuPaint::boxShadowExtent(kShadowBlur); }

// Must match the steps of y in paintEvent. The paddings and gaps make 42 and the lines about 56.6,
// so the card is about 98.6 high and the constructor rounds that up to 99.
double DashboardChartTip::cardHeight() const { return kPad + kLine + 8 + kLine + 6 + kLine + 8 + kTotalLine + kPad; }

void DashboardChartTip::setContent(const Content &c)
{
    m_content = c;
    update();
}

void DashboardChartTip::placeCard(QPointF p)
{
    // p is the card's corner in the parent's coordinates, so the widget itself starts one margin
    // further up and left. Rounding to whole pixels can leave the card up to half a pixel from p.
    move(int(std::round(p.x())) - margin(), int(std::round(p.y())) - margin());
}

QRectF DashboardChartTip::cardGeometry() const
{
    return QRectF(pos().x() + margin(), pos().y() + margin(), m_look.width, cardHeight());
}

void DashboardChartTip::paintEvent(QPaintEvent *)
{
    using namespace tesmor::ui;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card(margin(), margin(), m_look.width, cardHeight());
    const NeuCorners corners = NeuCorners::all(14);
    // Drawn first, so that the card's opaque-looking fill and outline lie over it.
    NeuPaint::boxShadow(p, card, corners, QColor(0, 0, 0, m_look.shadowAlpha), QPointF(0, kShadowDown), kShadowBlur);
    p.setPen(QPen(TesmorTokens::stroke(this), 1));
    p.setBrush(tesmor::over(onSurface(this, 10), baseColor(this)));
    p.drawPath(NeuPaint::shapePath(card.adjusted(0.5, 0.5, -0.5, -0.5), corners));

    const QFont f = typeface(12.2, 600);
    const QColor ink = onSurface(this, 220);
    const double left = card.left() + kPad, right = card.right() - kPad;
    double y = card.top() + kPad;
    drawElided(p, QRectF(left, y, right - left, kLine), QStringLiteral("Dan: ") + m_content.day, f, ink);
    y += kLine + 8;
    // Pointers to the rows themselves, not copies: the address tells the first row from the second
    // when the gap below it is chosen, 6 or 8.
    for (const Row *row : {&m_content.first, &m_content.second}) {
        p.setPen(Qt::NoPen);
        p.setBrush(row->dot);
        p.drawEllipse(QRectF(left, y + (kLine - 10) / 2, 10, 10));
        // The value takes its full width and the label gets what is left, so a long label is
        // elided first: on a 220 wide card a value width of 50 leaves 200 - 50 - 18 - 6 = 126.
        const double valueWidth = QFontMetricsF(f).horizontalAdvance(row->value) + 1;
        drawElided(p, QRectF(right - valueWidth, y, valueWidth, kLine), row->value, f, ink,
                   Qt::AlignRight | Qt::AlignVCenter);
        drawElided(p, QRectF(left + 18, y, right - valueWidth - left - 18 - 6, kLine), row->label, f, ink);
        y += kLine + (row == &m_content.first ? 6 : 8);
    }
    const QFont tf = typeface(12.6, 600);
    const QColor totalInk = onSurface(this, m_look.totalAlpha);
    // Measured in the total's own larger font; the row follows the same rule as above, but with no
    // dot to make room for.
    const double totalWidth = QFontMetricsF(tf).horizontalAdvance(m_content.total) + 1;
    drawElided(p, QRectF(right - totalWidth, y, totalWidth, kTotalLine), m_content.total, tf, totalInk,
               Qt::AlignRight | Qt::AlignVCenter);
    drawElided(p, QRectF(left, y, right - totalWidth - left - 6, kTotalLine), QStringLiteral("Ukupno"), tf, totalInk);
}
