/*
 * Paints a scaled preview of the company header from the form, style and logo last given to
 * setState(). paintEvent() draws the panel and the page, clips to the page, sets up the scale and
 * calls paintHeader(), which stacks the texts from top to bottom by adding up the heights that
 * line() returns. While painting, the texts and the logo place are also recorded in mutable
 * members. These records describe the last paint, so after setState() they stay old until the
 * widget has been painted again.
 */
#include "ponude/widgets/header_preview.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/tesmor_paint_util.h"
#include "core/pdf/company_header.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

using namespace ponude::catalogue;
using namespace tesmor::ui;

namespace {
QFont face(double px, int weight, bool italic = false, bool underline = false)
{
    QFont f = typeface(px, weight);
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}

// A title too wide for its line is scaled down as a whole, but no further
// than this: below it a long name would become a hairline no one can read,
// so what still does not fit is cut with "…".
constexpr double kLeastTitleScale = 0.6;
} // namespace

// One line at its natural height; `shrink` scales a too-wide text down as a
// whole (never up, never below kLeastTitleScale); what still does not fit is
// cut with "…" at the right edge.
double HeaderPreview::line(QPainter &p, double x, double y, double width, const QString &text, const QFont &f,
                           const QColor &c, bool shrink) const
{
    const QFontMetricsF m(f);
    const double w = m.horizontalAdvance(text);
    // A text 250 wide in a room of 200 gets the scale 0.8. One 500 wide would need 0.4, stops at
    // 0.6 and is cut. Testing w > 0 keeps the division valid.
    const double k = shrink && w > width && w > 0 ? std::max(kLeastTitleScale, width / w) : 1.0;
    // The text is measured before scaling, so the room is converted to the same units: 200 at
    // scale 0.6 holds 200 / 0.6, about 333.
    const QString shown = m.elidedText(text, Qt::ElideRight, width / k);
    p.save();
    p.setFont(f);
    p.setPen(c);
    p.translate(x, y);
    p.scale(k, k);
    p.drawText(QPointF(0, m.ascent()), shown);
    const QRectF drawn(0, 0, m.horizontalAdvance(shown), m.height());
    // The painter's transform already includes the page offset and the page scale, so the recorded
    // rectangle is in widget coordinates. The recorded scale is the line's own factor without the
    // page's.
    m_painted.push_back({shown, p.transform().mapRect(drawn), k});
    p.restore();
    // The height is the scaled one, so the lines below a shrunken title move up with it.
    return m.height() * k;
}


HeaderPreview::HeaderPreview(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(210 + 16);
}

void HeaderPreview::setState(const CompanyForm &form, const HeaderStyle &style, const std::optional<QByteArray> &logo,
                             bool logoBusy)
{
    m_form = form;
    m_style = style;
    // The texts are derived here once, not at each paint, so a changed form must come through
    // setState() to be seen.
    m_lines = headerPreviewLines(form);
    m_logo = pdf::logoPicture(logo);
    m_busy = logoBusy;
    update();
}

// The 16 px are the 8 px left free at either side of the page; pageRect() leaves the same 8 px at
// the top.
PreviewViewport HeaderPreview::viewport() const { return previewViewport(width() - 16); }

QRectF HeaderPreview::pageRect() const
{
    const PreviewViewport v = viewport();
    return QRectF((width() - v.width) / 2, 8, v.width, v.height);
}

int HeaderPreview::logoSide() const { return previewLogoSide(m_style.logoSize); }

void HeaderPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool isDark = dark(this);
    const auto &sc = scheme(this);
    // The panel: a faint diagonal shading behind the page.
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), 18, 18);
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    QColor a = sc.onSurface, b = sc.onSurface;
    a.setAlpha(isDark ? 26 : 12);
    b.setAlpha(isDark ? 14 : 8);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillPath(panel, g);

    const QRectF page = pageRect();
    QPainterPath pagePath;
    pagePath.addRoundedRect(page, 16, 16);
    QColor surface = sc.surface;
    surface.setAlpha(isDark ? 235 : 255);
    p.fillPath(pagePath, surface);
    // The clip is set before the translation and the scale, while the path is still in widget
    // coordinates.
    p.setClipPath(pagePath);
    p.translate(page.left() + 6, page.top() + 16);
    // On a page 720 wide the factor is about 1.21, and the row gets (720 - 12) / 1.21, about 585
    // units. On a page 320 wide it gets about 573.
    const double k = page.width() / 595.0;
    p.scale(k, k);
    // The row is laid out as wide as the page leaves it (6 px each side),
    // in the header's own units, then scaled.
    m_painted.clear();
    // Without this reset a removed logo would keep reporting its former place.
    m_paintedLogo = QRectF();
    paintHeader(p, (page.width() - 12) / k);
}

void HeaderPreview::paintHeader(QPainter &p, double width) const
{
    const auto &sc = scheme(this);
    auto on = [&sc](int alpha) {
        QColor c = sc.onSurface;
        c.setAlpha(alpha);
        return c;
    };
    // The square of this side is reserved whether it shows the busy arc, the placeholder icon or
    // the logo, so the texts do not jump sideways as the logo arrives.
    const int side = logoSide();
    const QRectF box(0, 0, side, side);
    if (m_busy) {
        p.setPen(QPen(TesmorTokens::accent(this), 2));
        // Qt counts arc angles in sixteenths of a degree: three quarters of a circle, starting at
        // the top.
        p.drawArc(QRectF(box.center().x() - 7, box.center().y() - 7, 14, 14), 90 * 16, 270 * 16);
    } else if (m_logo.isNull()) {
        drawIcon(p, QRectF(0, 0, 24, 24), QStringLiteral("image"), 24, on(120));
    } else {
        // The picture keeps its proportions inside the square: 400 by 200 in a side of 80 becomes
        // 80 by 40, placed at the top left.
        const QSizeF s = QSizeF(m_logo.size()).scaled(box.size(), Qt::KeepAspectRatio);
        p.save();
        // setClipRect() replaces the page's clip, and the restore() below brings it back for the
        // texts.
        p.setClipRect(box);
        p.drawImage(QRectF(QPointF(0, 0), s), m_logo);
        m_paintedLogo = p.transform().mapRect(QRectF(QPointF(0, 0), s));
        p.restore();
    }

    const double x = side;
    // At least 1, so that a logo wider than the row cannot give the texts a negative width.
    const double w = std::max(1.0, width - side);
    const int ls = m_style.lineSize;
    double y = 0;
    y += line(p, x, y, w, m_lines.title, face(m_style.titleSize, mappedWeight(m_style.titleWeight)), on(235), true);
    y += 1;
    // The address line keeps its height when empty.
    y += line(p, x, y, w, m_lines.addressLine.isEmpty() ? QStringLiteral(" ") : m_lines.addressLine, face(ls, 500),
              on(235), false);
    y += 1;
    if (!m_lines.banks.isEmpty()) {
        const int n = int(m_lines.banks.size());
        // Just two banks get a gap between them. With 500 to share, the cells are (500 - 40) / 2 =
        // 230 wide and the second starts 270 to the right; three banks get a third each without a
        // gap.
        const double gap = n == 2 ? 40 : 0;
        const double cell = (w - gap) / n;
        for (int i = 0; i < n; ++i)
            line(p, x + i * (cell + gap), y, cell, m_lines.banks[i], face(ls, 600), on(235), true);
        // The row advances by the font size, not by a returned height, because each bank may have
        // been shrunk by a different factor.
        y += ls + 2;
    }
    if (!m_lines.extra.isEmpty()) {
        y += 2;
        y += line(p, x, y, w, m_lines.extra, face(m_style.subtitleSize, 600), on(235), false);
    }
    y += 2;
    // Contacts wrap with 16 between items.
    double cx = x;
    double rowH = QFontMetricsF(face(ls, 400)).height();
    for (int i = 0; i < m_lines.contacts.size(); ++i) {
        // Contacts from index webFrom on are drawn semi-bold and underlined, so the width must be
        // measured in that face too.
        const bool web = i >= m_lines.webFrom;
        const QFont f = face(ls, web ? 600 : 400, false, web);
        const double tw = QFontMetricsF(f).horizontalAdvance(m_lines.contacts[i]);
        // The first contact of a row never wraps: one wider than the whole row would otherwise
        // leave an empty row above it. It is cut by line() instead.
        if (cx > x && cx + tw > x + w) {
            cx = x;
            y += rowH;
        }
        // The spare unit keeps rounding from cutting a text that just fits, while the minimum
        // stops at the right edge.
        line(p, cx, y, std::min(tw + 1, x + w - cx), m_lines.contacts[i], f, on(235), false);
        cx += tw + 16;
    }
    // Closes the last row. It also runs without contacts, so an empty list still takes one row of
    // height.
    y += rowH;
    if (!m_lines.workHours.isEmpty()) {
        y += 2;
        y += line(p, x, y, w, QStringLiteral("Radno vrijeme :"), face(ls, 600), on(235), false);
        y += 1;
        y += line(p, x, y, w, m_lines.workHours, face(ls, 600), on(235), false);
    }
    if (!m_lines.slogan.isEmpty()) {
        y += 1;
        QColor err = sc.error;
        err.setAlpha(220);
        line(p, x, y, w, m_lines.slogan, face(m_style.sloganSize, mappedWeight(m_style.sloganWeight), true), err, false);
    }
}
