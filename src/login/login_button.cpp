/*
 * Draws the login button and moves it between its idle and busy looks. setBusy flips the state and
 * restarts m_fadeAnim, which blends the two captions, while onViewState sends m_depthAnim towards
 * the depth that targetDepth picks. Their ticks store m_fade and m_depth and ask for a repaint, so
 * paintEvent works from plain numbers. The running bar is a child widget that placeBar puts into
 * the gap paintContent leaves, so both have to measure the busy content in the same way.
 */
#include "login/login_button.h"

#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_progress_indeterminate.h"
#include "app/widgets/neu_surface.h"

#include <QPainterPath>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVariantAnimation>

using tesmor::over;
using tesmor::withAlpha;

namespace {
constexpr double kIcon = 18;
constexpr double kBar = 16;
constexpr double kGap = 8;
const char *const kIdleIcon = "login";

QFont captionFont() { return TesmorMaterialTheme::font(14, 600, 0.2); }
QString captionFor(bool busy) { return busy ? QStringLiteral("Provjeravam...") : QStringLiteral("Prijavi se"); }
} // namespace

LoginButton::LoginButton(std::function<void()> onPressed, QWidget *parent)
    : TesmorPressable(parent), m_depthAnim(new QVariantAnimation(this)), m_fadeAnim(new QVariantAnimation(this))
{
    m_depthAnim->setDuration(100);
    connect(m_depthAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_depth = v.toDouble();
        update();
    });
    m_fadeAnim->setDuration(fadeMs);
    m_fadeAnim->setStartValue(0.0);
    m_fadeAnim->setEndValue(1.0);
    connect(m_fadeAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_fade = v.toDouble();
        placeBar();
        update();
    });

    m_bar = new NeuProgressIndeterminate(this);
    m_bar->setBarHeight(kBar);
    m_bar->setCorner(kBar / 2);
    m_bar->setDepth(2);
    // The bar paints itself, so the painter's opacity in paintContent cannot reach it; this effect
    // fades it instead.
    m_barFx = new QGraphicsOpacityEffect(m_bar);
    m_bar->setGraphicsEffect(m_barFx);
    m_bar->hide();

    setOnPressed(std::move(onPressed));
    // Starts at the resting depth at once; otherwise the first paint would show a face of depth 0.
    m_depth = targetDepth();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(int(height) + 2 * shadowExtent());
}

void LoginButton::setBusy(bool busy)
{
    // Setting the same state again must not restart the cross-fade.
    if (busy == m_busy)
        return;
    m_busy = busy;
    refreshActive();
    m_fadeAnim->stop();
    // m_busy has just changed, so the incoming content begins at 0 even when an earlier fade was
    // cut short.
    m_fade = 0;
    m_fadeAnim->start();
    onViewState();
    placeBar();
}

QString LoginButton::label() const { return captionFor(m_busy); }

bool LoginButton::showsProgress() const { return m_busy; }

int LoginButton::shadowExtent() const { return NeuPaint::shadowExtent(10); }

QRectF LoginButton::faceRect() const
{
    const int e = shadowExtent();
    return QRectF(e, e, width() - 2 * e, height);
}

QColor LoginButton::accentColor() const { return TesmorMaterialTheme::scheme(TesmorTokens::isDark(this)).secondary; }

// Three quarters of the theme's depth, kept within 3 to 10: 8 gives 6, 2 gives 1.5 and so 3, 20
// gives 15 and so 10.
double LoginButton::restingDepth() const { return std::clamp(std::abs(TesmorNeuTheme::of(this).depth) * 0.75, 3.0, 10.0); }

// With a resting depth of 6, pressed or busy gives -3.6 and hover 7.5; a resting 9 would hover at
// 11.25 and is cut to 10.
double LoginButton::targetDepth() const
{
    const double d = restingDepth();
    // Busy: held down until the answer comes.
    if (m_busy || isPressed())
        return -d * 0.6;
    if (isHovered())
        return std::min(10.0, d * 1.25);
    return d;
}

void LoginButton::onViewState()
{
    m_depthAnim->stop();
    // Starts from the depth last drawn, so a change in mid-animation does not jump.
    m_depthAnim->setStartValue(m_depth);
    m_depthAnim->setEndValue(targetDepth());
    m_depthAnim->start();
    update();
}

QSize LoginButton::sizeHint() const
{
    const QFontMetricsF fm(captionFont());
    // The wider caption sets the width, so going busy does not ask for another size; the 28 is the
    // 14 px that paintContent keeps free on both sides.
    const double w = std::max(fm.horizontalAdvance(captionFor(false)), fm.horizontalAdvance(captionFor(true)));
    return QSize(int(std::ceil(w + kIcon + kGap + 28)) + 2 * shadowExtent(), int(height) + 2 * shadowExtent());
}

QSize LoginButton::minimumSizeHint() const { return QSize(48 + 2 * shadowExtent(), sizeHint().height()); }

void LoginButton::resizeEvent(QResizeEvent *) { placeBar(); }

// With m_fade at 0.25 the bar has opacity 0.25 when going busy and 0.75 when leaving.
void LoginButton::placeBar()
{
    // The bar belongs to the busy content: it shows while that content is
    // shown or still fading out.
    const double busyOpacity = m_busy ? m_fade : 1.0 - m_fade;
    if (busyOpacity <= 0.0) {
        m_bar->hide();
        return;
    }
    const QRectF face = faceRect();
    const QFontMetricsF fm(captionFont());
    const double w = kBar + kGap + fm.horizontalAdvance(captionFor(true));
    const double x = face.center().x() - w / 2;
    m_bar->setGeometry(QRect(int(std::round(x)), int(std::round(face.center().y() - kBar / 2)), int(kBar), int(kBar)));
    m_bar->setAccent(accentColor());
    m_barFx->setOpacity(busyOpacity);
    m_bar->show();
}

void LoginButton::paintContent(QPainter &p, const QRectF &face, bool busy, double opacity)
{
    if (opacity <= 0.0)
        return;
    const bool dark = TesmorTokens::isDark(this);
    const QColor on = TesmorMaterialTheme::scheme(dark).onSurface;
    const QColor c = withAlpha(on, busy ? (dark ? 200 : 190) : (dark ? 240 : 230));
    const QFont f = captionFont();
    const QFontMetricsF fm(f);
    const QRectF inner = face.adjusted(14, 0, -14, 0);
    const double lead = (busy ? kBar : kIcon) + kGap;
    // On a narrow face the caption is cut with an ellipsis; the max keeps the room for it from
    // going negative.
    const QString text = fm.elidedText(captionFor(busy), Qt::ElideRight, std::max(0.0, inner.width() - lead));
    const double w = lead + fm.horizontalAdvance(text);
    double x = inner.center().x() - w / 2;
    p.save();
    p.setOpacity(opacity);
    if (!busy)
        TesmorIcons::paint(p, QRectF(x, face.center().y() - kIcon / 2, kIcon, kIcon), QString::fromLatin1(kIdleIcon),
                           c, kIcon);
    x += lead; // the running bar is a child placed in the same spot
    p.setFont(f);
    p.setPen(c);
    p.drawText(QRectF(x, face.top(), w - lead + 1, face.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    p.restore();
}

void LoginButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const NeuThemeData theme = TesmorNeuTheme::of(this);
    const bool dark = theme.dark;
    const QColor accent = accentColor();
    NeuStyle s;
    s.color = over(withAlpha(accent, dark ? 26 : 18), theme.baseColor);
    s.border = {true, withAlpha(accent, m_busy ? (dark ? 110 : 100) : (dark ? 160 : 150)), 1.1};
    s.setCorner(16);
    s.depth = m_depth;
    s.intensity = std::clamp(theme.intensity * 0.95, 0.1, 1.0);
    s.surfaceIntensity = s.intensity;
    const QRectF face = faceRect();
    NeuPaint::surface(p, face, s, dark);
    if (hasFocus()) {
        p.setPen(QPen(withAlpha(accent, 200), 1.6));
        // The ring lies 2 px inside the face, so its corner radius is 16 - 2 = 14 to run parallel
        // to the edge.
        p.drawPath(NeuPaint::shapePath(face.adjusted(2, 2, -2, -2), NeuCorners::all(14)));
    }
    // Ease out for what comes in, ease in for what goes.
    const double in = QEasingCurve(QEasingCurve::OutQuad).valueForProgress(m_fade);
    // Halfway, at 0.5, the incoming content has 0.75 and the outgoing 1 - 0.25 = 0.75, so the two
    // overlap well.
    const double out = 1.0 - QEasingCurve(QEasingCurve::InQuad).valueForProgress(m_fade);
    paintContent(p, face, m_busy, in);
    paintContent(p, face, !m_busy, m_fade < 1.0 ? out : 0.0);
}
