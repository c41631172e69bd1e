/*
 * Holds small hand-painted pieces and a container that crossfades its child. The info panel, the
 * pill and the section title have no state beyond what their constructors get; where they paint
 * text themselves, the size hint repeats the fonts and offsets of the paint code, so a change to
 * one needs the same change in the other. The switcher does carry state: setChild swaps the
 * current child, starts the fades and deletes the child it replaced, while m_running only serves
 * to answer isAnimating().
 */
#include "app/widgets/tesmor_small_panels.h"
#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_paint_util.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

using tesmor::over;
using tesmor::withAlpha;

namespace {

// One "label: value" line of the mini panel.
class MiniLine : public QWidget
{
public:
    // Painted, so it reads out its line by name.
    MiniLine(MiniInfoRow r, QWidget *parent) : QWidget(parent), m_r(std::move(r))
    {
        setAccessibleName(m_r.label + QStringLiteral(": ") + m_r.value);
    }
    QSize sizeHint() const override
    {
        // Must be the font that paintEvent uses, or the value gets cut off; label and value are
        // measured as one string.
        const QFontMetricsF fm(TesmorMaterialTheme::font(12, 600));
        return QSize(int(std::ceil(fm.horizontalAdvance(m_r.label + QStringLiteral(": ") + m_r.value))) + 2,
                     int(std::ceil(fm.height())) + 2); // 2 px below each line
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const bool dark = TesmorTokens::isDark(this);
        const QFont f = TesmorMaterialTheme::font(12, 600);
        p.setFont(f);
        const QString lead = m_r.label + QStringLiteral(": ");
        const double lw = QFontMetricsF(f).horizontalAdvance(lead);
        const QRectF r(0, 0, width(), height() - 2);
        p.setPen(withAlpha(tesmor::ui::onSurface(this, 255), dark ? 170 : 150));
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, lead);
        p.setPen(withAlpha(tesmor::ui::onSurface(this, 255), dark ? 230 : 220));
        // The value starts where the label's measured width ends: a 40 px lead puts it at x = 40.
        p.drawText(r.adjusted(lw, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_r.value);
    }

private:
    MiniInfoRow m_r;
};

class IconGlyph : public QWidget
{
public:
    IconGlyph(QString icon, double size, QWidget *parent) : QWidget(parent), m_icon(std::move(icon)), m_size(size)
    {
        setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        TesmorIcons::paint(p, rect(), m_icon, TesmorTokens::accent(this), m_size);
    }

private:
    QString m_icon;
    double m_size;
};
} // namespace

NeuInfoPillMini::NeuInfoPillMini(const QString &icon, const QList<MiniInfoRow> &rows, QWidget *parent) : QWidget(parent)
{
    // Captures nothing and reads the colours through self, so the surface can call it again later
    // and get the theme of that moment. The negative depth makes the panel sunken.
    auto style = [](const QWidget *self) {
        NeuStyle s;
        s.color = TesmorNeuTheme::of(self).baseColor;
        s.border = {true, TesmorTokens::stroke(self), 1};
        s.setCorner(16);
        s.depth = -4;
        s.intensity = 0.8;
        s.surfaceIntensity = 0.18;
        return s;
    };
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *glyph = new IconGlyph(icon, 18, content);
    row->addWidget(glyph, 0, Qt::AlignTop);
    auto *col = new QVBoxLayout;
    col->setSpacing(0);
    for (const MiniInfoRow &r : rows)
        col->addWidget(new MiniLine(r, content), 0, Qt::AlignLeft);
    // Takes up spare height below the lines, so they stay together at the top beside the icon.
    col->addStretch(1);
    row->addLayout(col, 1);
    m_surface = new NeuSurface(style(this), this);
    m_surface->setStyleFunction(style);
    m_surface->setPadding(QMargins(12, 10, 12, 10));
    m_surface->setChild(content);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_surface);
}

TesmorPill::TesmorPill(const QString &text, const QString &icon, const QColor &color, QWidget *parent)
    : QWidget(parent), m_text(text), m_icon(icon), m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TesmorPill::sizeHint() const
{
    const QFontMetricsF fm(TesmorMaterialTheme::font(12.2, 600));
    // Left padding, icon, gap, text, right padding: a 60 px text gives 10 + 14 + 7 + 60 + 10 = 101
    // px, at a height of 28.
    const double w = 10 + 14 + 7 + fm.horizontalAdvance(m_text) + 10;
    const double h = 7 + std::max(14.0, 12.2) + 7; // line height 1.0
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void TesmorPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = TesmorTokens::isDark(this);
    // Half a pixel in on all sides, so the 1 px outline falls on whole pixels and stays inside the
    // widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = r.height() / 2;
    p.setBrush(TesmorTokens::tint(this, m_color, 12, 10));
    p.setPen(QPen(over(withAlpha(m_color, dark ? 95 : 85), TesmorTokens::stroke(this)), 1));
    p.drawRoundedRect(r, radius, radius);
    TesmorIcons::paint(p, QRectF(10, (height() - 14) / 2.0, 14, 14), m_icon, withAlpha(m_color, dark ? 235 : 220), 14);
    p.setFont(TesmorMaterialTheme::font(12.2, 600));
    p.setPen(withAlpha(tesmor::ui::onSurface(this, 255), 225));
    // 31 is the text's left edge, 10 + 14 + 7. One extra pixel guards against rounding: at 101 px
    // wide, a 60 px text gets 61.
    p.drawText(QRectF(10 + 14 + 7, 0, width() - 31 - 10 + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

namespace {
// Shared by tileFace, sizeHint and paintEvent, so the margin kept free around the tile matches the
// shadow that is drawn.
constexpr double kTitleTileDepth = 2;
}

TesmorSectionTitle::TesmorSectionTitle(const QString &title, const QString &icon, QWidget *parent)
    : QWidget(parent), m_title(title), m_icon(icon)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QRectF TesmorSectionTitle::tileFace() const
{
    const int e = NeuPaint::shadowExtent(kTitleTileDepth);
    return QRectF(e, (height() - 32) / 2.0, 32, 32); // 7 + 18 + 7
}

QSize TesmorSectionTitle::sizeHint() const
{
    const int e = NeuPaint::shadowExtent(kTitleTileDepth);
    const QFontMetricsF fm(TesmorMaterialTheme::font(15.5, 600, 0.2));
    // With a shadow extent of 4 and a 120 px title this is 4 + 32 + 10 + 120 + 2 = 168 wide and 40
    // high.
    return QSize(e + 32 + 10 + int(std::ceil(fm.horizontalAdvance(m_title))) + 2, 32 + 2 * e);
}

// Narrower than the hint on purpose of layout: paintEvent elides the title when the row is
// squeezed.
QSize TesmorSectionTitle::minimumSizeHint() const { return QSize(80, sizeHint().height()); }

void TesmorSectionTitle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = TesmorTokens::isDark(this);
    NeuStyle s;
    s.color = TesmorNeuTheme::of(this).baseColor;
    s.border = {true, TesmorTokens::stroke(this), 1};
    s.setCorner(10);
    s.depth = kTitleTileDepth;
    s.intensity = 0.85;
    s.surfaceIntensity = 0.18;
    const QRectF tile = tileFace();
    NeuPaint::surface(p, tile, s, dark);
    TesmorIcons::paint(p, tile, m_icon, withAlpha(TesmorMaterialTheme::scheme(dark).secondary, dark ? 235 : 220), 18);
    const QFont f = TesmorMaterialTheme::font(15.5, 600, 0.2);
    p.setFont(f);
    p.setPen(withAlpha(tesmor::ui::onSurface(this, 255), 235));
    const QRectF tr(tile.right() + 10, 0, width() - tile.right() - 10, height());
    p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(f).elidedText(m_title, Qt::ElideRight, tr.width()));
}

TesmorSoftSwitcher::TesmorSoftSwitcher(QWidget *child, int durationMs, QWidget *parent)
    : QWidget(parent), m_duration(durationMs)
{
    // The first child appears without a fade and gets its geometry from the first resizeEvent.
    if (child) {
        child->setParent(this);
        m_child = child;
        child->show();
    }
}

bool TesmorSoftSwitcher::isAnimating() const
{
    // The animations delete themselves when they stop, which empties their QPointer, so an entry
    // that is still set means a fade is under way.
    for (const auto &a : m_running)
        if (a)
            return true;
    return false;
}

// Makes child the current one and takes it over as a Qt child; null leaves the switcher empty. The
// previous child is deleted, after its fade or soon after the call when hidden, so callers must
// not keep using it.
void TesmorSoftSwitcher::setChild(QWidget *child)
{
    if (child == m_child)
        return; // same identity: no animation
    QWidget *old = m_child;
    m_child = child;
    auto fade = [this](QWidget *w, double from, double to, bool deleteAfter) {
        auto *eff = new QGraphicsOpacityEffect(w);
        eff->setOpacity(from);
        w->setGraphicsEffect(eff);
        // Parented to the faded widget, so the animation goes with it if the widget is destroyed
        // in mid-fade.
        auto *a = new QPropertyAnimation(eff, "opacity", w);
        a->setDuration(m_duration);
        a->setStartValue(from);
        a->setEndValue(to);
        a->setEasingCurve(QEasingCurve::OutCubic);
        QPointer<QWidget> pw(w);
        connect(a, &QPropertyAnimation::finished, w, [pw, deleteAfter] {
            if (!pw)
                return;
            // The outgoing widget is released through the event loop, since this runs inside a
            // signal of its own child animation. The incoming one drops its effect, so it no
            // longer paints through an offscreen image.
            if (deleteAfter)
                pw->deleteLater();
            else
                pw->setGraphicsEffect(nullptr);
        });
        m_running << QPointer<QObject>(a);
        a->start(QAbstractAnimation::DeleteWhenStopped);
    };
    if (child) {
        child->setParent(this);
        // Sized before it is shown, because no resize of the switcher needs to follow; raised so
        // that it fades in above the old child.
        child->setGeometry(rect());
        child->show();
        child->raise();
        // Without an old child there is nothing to blend from, and while hidden nobody would see
        // it, so the child is simply there at full opacity.
        if (old && isVisible())
            fade(child, 0.0, 1.0, false);
    }
    if (old) {
        if (isVisible())
            fade(old, 1.0, 0.0, true);
        else
            old->deleteLater();
    }
    // The size hints come from the current child, so the parent layout has to ask again.
    updateGeometry();
}

QSize TesmorSoftSwitcher::sizeHint() const { return m_child ? m_child->sizeHint() : QSize(0, 0); }
QSize TesmorSoftSwitcher::minimumSizeHint() const { return m_child ? m_child->minimumSizeHint() : QSize(0, 0); }

void TesmorSoftSwitcher::resizeEvent(QResizeEvent *)
{
    // Goes over all child widgets, not just m_child, so one that is still fading out keeps filling
    // the area too.
    for (QObject *o : children())
        if (auto *w = qobject_cast<QWidget *>(o))
            w->setGeometry(rect());
}
