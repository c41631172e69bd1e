/*
 * Shows two overlays on the host that neuOverlayHost finds: a message card at the bottom and an
 * update banner at the top. showNeuSnackBar keeps the current card in a property of the host, so a
 * new message can remove the one before it, and a timer or a click ends the card. The banner runs
 * on one progress value, m_value: the animation moves it, place() turns it into position and
 * opacity, and dismiss() runs it back to 0 before the widget is deleted. Both widgets include room
 * for their shadow, which the placing code subtracts again so that margins are measured from the
 * visible card.
 */
#include "app/widgets/neu_snack_bar.h"
#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_icon_box.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "app/widgets/ds_text.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>

using tesmor::argb;
using tesmor::over;
using tesmor::withAlpha;

QString toString(NeuSnackType t)
{
    switch (t) {
    case NeuSnackType::info: return QStringLiteral("NeuSnackType.info");
    case NeuSnackType::success: return QStringLiteral("NeuSnackType.success");
    case NeuSnackType::warning: return QStringLiteral("NeuSnackType.warning");
    // `error` leaves the switch for the last return, which also serves a value outside the enum.
    // With no default label, compilers can warn when an enumerator is added. accentFor and iconFor
    // work the same way.
    case NeuSnackType::error: break;
    }
    return QStringLiteral("NeuSnackType.error");
}

namespace {
// Used for both the shadow margin and the painted depth, which have to agree or the shadow would
// be cut off or the card misplaced.
constexpr double kSnackDepth = 6;
int snackExtent() { return NeuPaint::shadowExtent(kSnackDepth); }

DsText *messageText(const QString &t, double size, int weight, int alpha, double lineHeight, int maxLines)
{
    auto *text = new DsText(t, {size, weight, QColor(), 0, lineHeight}, DsText::Box::padded);
    text->setColor(onSurface(alpha, alpha));
    text->setMaxLines(maxLines);
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A new QSizePolicy does not have this flag. The layout needs it to give a message that wraps
    // the height of all its lines.
    sp.setHeightForWidth(true);
    text->setSizePolicy(sp);
    return text;
}

// Lays a diagonal wash, which fades into the plain fill by the middle of the card, and then the
// stripe at the left edge over it. Both are clipped to the rounded card; save and restore keep
// that clip away from the border the callers draw afterwards.
void paintWashAndStripe(QPainter &p, const QRectF &card, double corner, const QColor &washFrom, const QColor &fill,
                        double stripeW, const QColor &stripeTop, const QColor &stripeBottom)
{
    p.save();
    p.setClipPath(NeuPaint::shapePath(card, NeuCorners::all(corner)));
    QLinearGradient wash(card.topLeft(), card.bottomRight());
    wash.setColorAt(0, washFrom);
    wash.setColorAt(0.5, fill);
    wash.setColorAt(1, fill);
    p.fillRect(card, wash);
    QLinearGradient stripe(card.topLeft(), card.bottomLeft());
    stripe.setColorAt(0, stripeTop);
    stripe.setColorAt(1, stripeBottom);
    p.fillRect(QRectF(card.left(), card.top(), stripeW, card.height()), stripe);
    p.restore();
}
} // namespace

QColor NeuSnackBar::accentFor(const QWidget *w, NeuSnackType t)
{
    switch (t) {
    case NeuSnackType::info: return argb(TesmorTokens::infoBlue);
    case NeuSnackType::success: return argb(TesmorTokens::successGreen);
    case NeuSnackType::warning: return argb(TesmorTokens::warningAmber);
    case NeuSnackType::error: break;
    }
    // The error colour comes from the scheme and so differs with the widget's dark or light theme;
    // the other three are fixed tokens.
    return TesmorMaterialTheme::scheme(TesmorTokens::isDark(w)).error;
}

QString NeuSnackBar::iconFor(NeuSnackType t)
{
    switch (t) {
    case NeuSnackType::info: return TesmorIcon::infoOutline;
    case NeuSnackType::success: return TesmorIcon::checkCircleOutline;
    case NeuSnackType::warning: return TesmorIcon::warning;
    case NeuSnackType::error: break;
    }
    return TesmorIcon::errorOutline;
}

NeuSnackBar::NeuSnackBar(const QString &message, NeuSnackType type, QWidget *parent)
    : QWidget(parent), m_message(message), m_type(type)
{
    const QColor a = accentFor(this, type);
    auto *row = new QHBoxLayout(this);
    const int e = snackExtent();
    row->setContentsMargins(e + 14, e + 12, e + 14, e + 12);
    row->setSpacing(10);
    row->addWidget(new NeuIconBox({.icon = iconFor(type), .size = 32, .iconSize = 16, .corner = 12, .tinted = true,
                                   .tintColor = a, .iconColor = a, .borderWidth = 0}),
                   0, Qt::AlignVCenter);
    auto *text = messageText(message, 13.5, 600, 235, 0, 4);
    m_text = text;
    row->addWidget(text, 1);
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

QColor NeuSnackBar::fillColor() const
{
    const bool dark = TesmorTokens::isDark(this);
    return over(withAlpha(accentFor(this, m_type), dark ? 22 : 16), TesmorTokens::surface2(this));
}

QColor NeuSnackBar::borderColor() const
{
    const bool dark = TesmorTokens::isDark(this);
    return over(withAlpha(accentFor(this, m_type), dark ? 70 : 55), TesmorTokens::stroke(this));
}

QRectF NeuSnackBar::cardRect() const
{
    const int e = snackExtent();
    return QRectF(rect()).adjusted(e, e, -e, -e);
}

// Repeats the constructor's layout in numbers, so the two have to change together: 28 and 24 are
// the side and vertical margins, 32 the icon box, 10 the spacing. With an extent of 20, a width of
// 480 leaves 370 for the text, and a text 40 high gives 40 + 24 + 40 = 104.
int NeuSnackBar::heightForWidth(int w) const
{
    const int e = snackExtent();
    const int textW = std::max(10, w - 2 * e - 28 - 32 - 10);
    const int th = m_text->heightForWidth(textW);
    return std::max(32, th) + 24 + 2 * e;
}

QSize NeuSnackBar::sizeHint() const { return QSize(480, heightForWidth(480)); }

void NeuSnackBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = TesmorTokens::isDark(this);
    const QColor a = accentFor(this, m_type);
    const QColor fill = fillColor();
    const QRectF card = cardRect();
    NeuPaint::surface(p, card, NeuStyles::card(this, borderColor(), fill, 1.1, kSnackDepth, 16), dark);
    paintWashAndStripe(p, card, 16, withAlpha(a, dark ? 20 : 16), fill, 4, withAlpha(a, dark ? 110 : 90),
                       withAlpha(a, dark ? 60 : 50));
    // The border again over the wash.
    p.setPen(QPen(borderColor(), 1.1));
    // Inset by half the pen width, with the corner reduced by the same 0.55, so the stroke's outer
    // edge meets the card's edge.
    p.drawPath(NeuPaint::shapePath(card.adjusted(0.55, 0.55, -0.55, -0.55), NeuCorners::all(15.45)));
}

namespace {
const char *kSnackProperty = "tesmorNeuSnackBar";
constexpr int kReadingStartMs = 1500;
constexpr int kReadingPerCharMs = 60;
constexpr int kReadingMaxMs = 20000;
constexpr int kErrorMinMs = 8000;
} // namespace

// The cap limits the reading time, not what the caller asks for. 50 characters give 4500 ms, which
// beats an asked 3000; 400 characters would give 25500 and are cut to 20000; an asked 30000 stays.
// An error of 10 characters with 3000 asked is raised to 8000.
int neuSnackDurationMs(const QString &message, NeuSnackType type, int askedMs)
{
    const int reading = std::min(kReadingMaxMs, kReadingStartMs + kReadingPerCharMs * int(message.size()));
    int ms = std::max(askedMs, reading);
    if (type == NeuSnackType::error)
        ms = std::max(ms, kErrorMinMs);
    return ms;
}

void NeuSnackBar::mousePressEvent(QMouseEvent *e)
{
    e->accept();
    hide();
    // Deletion waits for the event loop because this handler still runs on the object. The timer
    // set in showNeuSnackBar has the bar as its context, so it does not fire once the bar is gone.
    deleteLater();
}

NeuSnackBar *showNeuSnackBar(const QWidget *context, const QString &message, NeuSnackType type, int durationMs)
{
    QWidget *host = neuOverlayHost(context);
    if (host) {
        // Only the latest message stays: the current one goes at once.
        if (auto *old = qvariant_cast<QWidget *>(host->property(kSnackProperty))) {
            // Hidden explicitly, since deleteLater acts only when control returns to the event
            // loop and both cards would show until then.
            old->hide();
            old->deleteLater();
        }
    }
    auto *bar = new NeuSnackBar(message, type, host);
    if (host) {
        host->setProperty(kSnackProperty, QVariant::fromValue<QWidget *>(bar));
        QPointer<QWidget> h(host);
        // A replaced bar is destroyed after its successor has been stored, so the property is
        // cleared only if it still names this bar. The pointer is just compared here, never
        // dereferenced.
        QObject::connect(bar, &QObject::destroyed, host, [h, bar] {
            if (h && qvariant_cast<QWidget *>(h->property(kSnackProperty)) == bar)
                h->setProperty(kSnackProperty, QVariant());
        });
        new NeuOverlayPlacer(bar, [](QWidget *o, const QRect &r) {
            // Margin 16 around the card, right of a side rail that shows; the
            // widget also holds the shadow room.
            int left = 0;
            QWidget *host = o->parentWidget();
            const auto *rail = host ? host->findChild<QWidget *>(QLatin1String(kNeuSnackKeepClear)) : nullptr;
            // The rail's right edge in host coordinates, limited to half the width so that a wide
            // rail still leaves room for the message.
            if (rail && rail->isVisible())
                left = std::clamp(rail->mapTo(host, QPoint(rail->width(), 0)).x(), 0, r.width() / 2);
            const int e = snackExtent();
            // With a host 1000 wide, a rail of 200 and an extent of 20, the widget is 808 wide at
            // x = 196. Its card then spans 216 to 984, 16 away from the rail and from the right
            // edge.
            const int w = std::max(0, r.width() - left - 32 + 2 * e);
            const int h = o->heightForWidth(w);
            o->setGeometry(left + 16 - e, r.height() - 16 - h + e, w, h);
        });
    } else {
        // Without a host the bar becomes a frameless window of its own, and its size has to be set
        // here because no placer does it.
        bar->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
        bar->resize(480, bar->heightForWidth(480));
    }
    bar->show();
    bar->raise();
    // Precise: Qt makes a timer of 2 s or more coarse, and a 6 s message
    // would then go up to 5 % early.
    bar->setShownForMs(neuSnackDurationMs(message, type, durationMs));
    QTimer::singleShot(bar->shownForMs(), Qt::PreciseTimer, bar, [bar] {
        bar->hide();
        bar->deleteLater();
    });
    return bar;
}

// ---------------------------------------------------------------------------

namespace {
constexpr double kBannerDepth = 12;
int bannerExtent() { return NeuPaint::shadowExtent(kBannerDepth); }
const QColor kWarn = argb(TesmorTokens::warningAmber);
} // namespace

NeuTopBannerOverlay::NeuTopBannerOverlay(QWidget *host, const QString &message, std::function<void()> action,
                                         int displayMs)
    : QWidget(host), m_message(message), m_action(std::move(action))
{
    const bool dark = TesmorTokens::isDark(this);
    const int e = bannerExtent();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(e + 16, e + 14, e + 10, e + 14);
    row->setSpacing(0);
    row->addWidget(new NeuIconBox({.icon = TesmorIcon::systemUpdate, .size = 42, .iconSize = 22, .corner = 13,
                                   .tinted = true, .tintColor = kWarn, .iconColor = kWarn, .borderWidth = 0}),
                   0, Qt::AlignVCenter);
    row->addSpacing(12);
    auto *text = messageText(message, 14.5, 700, 240, 1.35, 3);
    row->addWidget(text, 1);
    row->addSpacing(8);
    auto *act = new NeuSoftButton({.label = QStringLiteral("Ažuriraj"), .fg = kWarn, .labelSize = 13.5,
                                   .labelWeight = 800, .letterSpacing = 0.3, .padding = QMargins(14, 10, 14, 10),
                                   .corner = 12, .depth = 0, .fill = withAlpha(kWarn, dark ? 55 : 40),
                                   .onPressed = [this] {
                                       // The button can still be clicked while the banner slides
                                       // out; such a click must not run the action again.
                                       if (m_dismissing)
                                           return;
                                       if (m_action)
                                           m_action();
                                       dismiss();
                                   }});
    m_actionButton = act;
    row->addWidget(act, 0, Qt::AlignVCenter);
    row->addSpacing(4);
    auto *close = new NeuSoftButton({.icon = QStringLiteral("close"), .iconSize = 20, .fgAlphaDark = 160,
                                     .fgAlphaLight = 160, .padding = QMargins(6, 6, 6, 6), .corner = 10,
                                     .fill = QColor(0, 0, 0, 0), .tooltip = QStringLiteral("Zatvori"),
                                     .onPressed = [this] { dismiss(); }});
    m_closeButton = close;
    row->addWidget(close, 0, Qt::AlignVCenter);

    m_fade = new QGraphicsOpacityEffect(this);
    // Transparent before show(), so the banner does not flash at full strength ahead of the first
    // animation step.
    m_fade->setOpacity(0);
    setGraphicsEffect(m_fade);
    // Runs linearly from 0 to 1; place() applies the easing curves, a separate one each for slide
    // and fade.
    m_ctrl = new QVariantAnimation(this);
    m_ctrl->setStartValue(0.0);
    m_ctrl->setEndValue(1.0);
    m_ctrl->setDuration(380);
    connect(m_ctrl, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_value = v.toDouble();
        place();
    });
    if (host)
        new NeuOverlayPlacer(this, [this](QWidget *, const QRect &) { place(); });
    show();
    raise();
    m_ctrl->start();
    // The timer is not cancelled by a manual dismissal; it finds the banner
    // gone (or going) and does nothing.
    QPointer<NeuTopBannerOverlay> self(this);
    QTimer::singleShot(displayMs, this, [self] {
        if (self)
            self->dismiss();
    });
}

QRectF NeuTopBannerOverlay::cardRect() const
{
    const int e = bannerExtent();
    return QRectF(rect()).adjusted(e, e, -e, -e);
}

// Computes the whole geometry anew on each call, so animation steps and the placer can share it,
// and a rail or top bar that appears or goes is taken into account at the next call.
void NeuTopBannerOverlay::place()
{
    QWidget *host = parentWidget();
    if (!host)
        return;
    const int e = bannerExtent();
    // The banner leaves free what a user needs while it shows: the rail's
    // name and sign-out (the keep-clear column the snack bars leave free
    // too) and the shown screen's top bar with its title and buttons.
    int left = 0;
    if (const auto *rail = host->findChild<QWidget *>(QLatin1String(kNeuSnackKeepClear)); rail && rail->isVisible())
        left = std::clamp(rail->mapTo(host, QPoint(rail->width(), 0)).x(), 0, host->width() / 2);
    int top = 0;
    const auto keepBelow = [&](const QWidget *bar) {
        if (!bar->isVisible() || bar->window() != host->window())
            return;
        const QRect r(bar->mapTo(host, QPoint(0, 0)), bar->size());
        // Counts only a bar that starts within 24 of the host's top and ends in its upper third.
        // In a host 900 high, a bar at 0 with height 56 has bottom() 55, since QRect's bottom is
        // the last row inside, so top becomes 56.
        if (r.top() <= 24 && r.bottom() < host->height() / 3)
            top = std::max(top, r.bottom() + 1);
    };
    for (const TesmorNeuAppBar *bar : host->findChildren<TesmorNeuAppBar *>())
        keepBelow(bar);
    for (const TesmorTopBar *bar : host->findChildren<TesmorTopBar *>())
        keepBelow(bar);
    const int w = std::max(0, host->width() - left - 28 + 2 * e);
    const int h = std::max(sizeHint().height(), heightForWidth(w));
    // Slide from 1.2 banner heights above (ease-out cubic) and fade (ease-out).
    const bool in = !m_dismissing;
    const double t = m_value;
    const double slideT = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
    const double fadeT = QEasingCurve(QEasingCurve::OutQuad).valueForProgress(t);
    Q_UNUSED(in);
    // At the end the card stands 10 below the kept-clear bars; at the start `top` cancels out and
    // the banner lies above the host. With top 56, height 100 and extent 20, y goes from -130 to
    // 46.
    const int y = int(std::round(top + 10 - e + (-1.2 * h - top) * (1.0 - slideT)));
    setGeometry(left + 14 - e, y, w, h);
    m_fade->setOpacity(fadeT);
}

void NeuTopBannerOverlay::dismiss()
{
    // The close button, the action button and the display timer can each call this; only the first
    // call starts the slide-out.
    if (m_dismissing)
        return;
    m_dismissing = true;
    m_ctrl->stop();
    m_ctrl->setDuration(260);
    // Starts from the current value, so a banner dismissed halfway in turns back from where it is.
    // The way out still takes the full 260 ms.
    m_ctrl->setStartValue(m_value);
    m_ctrl->setEndValue(0.0);
    QPointer<NeuTopBannerOverlay> self(this);
    // Connected only now, so the end of the slide-in does not remove the banner. removed() is
    // emitted first, while the object is still alive and shown to its receivers.
    connect(m_ctrl, &QVariantAnimation::finished, this, [self] {
        if (!self)
            return;
        emit self->removed();
        self->hide();
        self->deleteLater();
    });
    m_ctrl->start();
}

void NeuTopBannerOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = TesmorTokens::isDark(this);
    const QColor fill = over(withAlpha(kWarn, dark ? 40 : 30), TesmorTokens::surface2(this));
    const QColor border = over(withAlpha(kWarn, dark ? 140 : 110), TesmorTokens::stroke(this));
    const QRectF card = cardRect();
    NeuPaint::surface(p, card, NeuStyles::card(this, border, fill, 1.8, kBannerDepth, 20), dark);
    paintWashAndStripe(p, card, 20, withAlpha(kWarn, dark ? 28 : 20), fill, 7, withAlpha(kWarn, dark ? 200 : 170),
                       withAlpha(kWarn, dark ? 70 : 55));
    p.setPen(QPen(border, 1.8));
    // As on the snack bar, the inset is half the pen: 0.9 of 1.8, which turns the corner of 20
    // into 19.1.
    p.drawPath(NeuPaint::shapePath(card.adjusted(0.9, 0.9, -0.9, -0.9), NeuCorners::all(19.1)));
}

NeuTopBannerOverlay *showNeuTopBanner(const QWidget *context, const QString &message, std::function<void()> action)
{
    return new NeuTopBannerOverlay(neuOverlayHost(context), message, std::move(action));
}
