/*
 * Builds the app's modal cards and turns the way they are closed into an answer. A NeuDialog only
 * lays out and paints its card and signals `closeRequested`; the show functions put it in a
 * NeuModalOverlay, and `awaitAnswer` suspends until that overlay finishes. Buttons exist before
 * their overlay does, so they call through a shared holder that is filled right after opening. The
 * delete question and the sign-out card bring their own widgets but use the same overlay.
 * `g_current` links these steps by naming the overlay opened last.
 */
#include "app/widgets/neu_dialog.h"
#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_icon_label.h"
#include "app/widgets/tesmor_paint_util.h"

#include <QTime>
#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

using tesmor::argb;
using tesmor::over;
using tesmor::withAlpha;

QString toString(NeuDialogType t)
{
    switch (t) {
    case NeuDialogType::info: return QStringLiteral("NeuDialogType.info");
    case NeuDialogType::success: return QStringLiteral("NeuDialogType.success");
    case NeuDialogType::warning: return QStringLiteral("NeuDialogType.warning");
    case NeuDialogType::destructive: return QStringLiteral("NeuDialogType.destructive");
    // confirm leaves the switch and shares the final return, which also serves a value outside the
    // enum.
    case NeuDialogType::confirm: break;
    }
    return QStringLiteral("NeuDialogType.confirm");
}

namespace {
constexpr double kDialogDepth = 8;
int dialogExtent() { return NeuPaint::shadowExtent(kDialogDepth); }
// The overlay opened last by the dialog functions here. As a QPointer it turns null when that
// overlay is destroyed, so it never dangles.
QPointer<NeuModalOverlay> g_current;

DsText *wrapText(const QString &t, const TesmorTextStyle &s, Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop)
{
    auto *text = new DsText(t, s, DsText::Box::padded);
    text->setMaxLines(0);
    text->setAlignment(align);
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Lets the layout ask how tall the text becomes at a given width, so wrapped lines get their
    // room.
    sp.setHeightForWidth(true);
    text->setSizePolicy(sp);
    return text;
}
} // namespace

QColor NeuDialog::accentFor(const QWidget *w, NeuDialogType t)
{
    switch (t) {
    case NeuDialogType::success: return argb(TesmorTokens::successGreen);
    case NeuDialogType::warning: return argb(TesmorTokens::warningAmber);
    case NeuDialogType::destructive: return TesmorMaterialTheme::scheme(TesmorTokens::isDark(w)).error;
    case NeuDialogType::info:
    case NeuDialogType::confirm: break;
    }
    // info and confirm have no colour of their own and take the theme's accent.
    return TesmorTokens::accent(w);
}

QString NeuDialog::iconFor(NeuDialogType t)
{
    switch (t) {
    case NeuDialogType::info: return TesmorIcon::infoOutline;
    case NeuDialogType::success: return TesmorIcon::checkCircleOutline;
    case NeuDialogType::warning: return TesmorIcon::warning;
    case NeuDialogType::destructive: return TesmorIcon::deleteOutline;
    case NeuDialogType::confirm: break;
    }
    return TesmorIcon::helpOutline;
}

// `m_p` has to be filled before the body runs: `accent()` and the choice of icon, texts and
// actions all read it. The layout margins begin with the shadow extent, so the content sits 18 and
// 16 inside the painted card rather than inside the widget.
NeuDialog::NeuDialog(Params p, QWidget *parent) : QWidget(parent), m_p(std::move(p))
{
    const QColor a = accent();
    const int e = dialogExtent();
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(e + 18, e + 16, e + 18, e + 16);
    col->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(0);
    auto *icon = new NeuIconLabel(m_p.icon.isEmpty() ? iconFor(m_p.type) : m_p.icon, 22, a);
    icon->setDepth(2);
    icon->setSurfaceIntensity(0.25);
    header->addWidget(icon, 0, Qt::AlignVCenter);
    header->addSpacing(10);
    header->addWidget(wrapText(m_p.title, {16, 600, tesmor::ui::onSurface(this, 235, 235)}, Qt::AlignLeft | Qt::AlignVCenter), 1);
    const std::optional<bool> closeResult = m_p.closeResult;
    // The button only reports the wish to close, together with the configured result. Whoever
    // opened the dialog decides whether that closes it at once or asks first.
    m_close = new NeuSoftButton({.icon = TesmorIcon::close, .iconSize = 16, .fgAlphaDark = 200, .fgAlphaLight = 200,
                                 .padding = QMargins(6, 6, 6, 6), .corner = 10, .depth = 2,
                                 .onPressed = [this, closeResult] { emit closeRequested(closeResult); }});
    header->addWidget(m_close, 0, Qt::AlignVCenter);
    col->addLayout(header);
    col->addSpacing(10);
    // A body takes the place of the message, which is then not shown at all. The body also takes
    // the spare height, while a message does not stretch.
    if (m_p.body) {
        col->addWidget(m_p.body, 1);
    } else {
        col->addWidget(wrapText(m_p.message, {13.5, 600, tesmor::ui::onSurface(this, 215, 215), 0, 1.35}));
        m_messageShown = true;
    }
    col->addSpacing(16);
    if (!m_p.actions.isEmpty()) {
        auto *row = new QWidget;
        auto *rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 0, 0, 0);
        rl->setSpacing(10);
        // The stretch pushes the buttons to the right; they keep the order of the list, left to
        // right.
        rl->addStretch(1);
        for (QWidget *w : m_p.actions)
            rl->addWidget(w, 0, Qt::AlignVCenter);
        col->addWidget(row);
        m_actionRow = row;
    }
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

// Picks the control in three steps: the one named by the caller, else the last primary button that
// is not hidden, else the only action. With several actions and no primary button there is no
// default, and the result is null.
QWidget *NeuDialog::defaultControl() const
{
    if (m_p.defaultAction)
        return m_p.defaultAction;
    // A dialog may swap its primary button for a busy one: the shown one.
    for (qsizetype i = m_p.actions.size() - 1; i >= 0; --i)
        if (qobject_cast<NeuPrimaryButton *>(m_p.actions[i]) && !m_p.actions[i]->isHidden())
            return m_p.actions[i];
    return m_p.actions.size() == 1 ? m_p.actions.first() : nullptr;
}

QRectF NeuDialog::cardRect() const
{
    // The same extent as in the constructor's margins, so the painted card and its content stay
    // aligned.
    const int e = dialogExtent();
    return QRectF(rect()).adjusted(e, e, -e, -e);
}

int NeuDialog::heightForWidth(int w) const
{
    return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(w) : layout()->totalSizeHint().height();
}

QSize NeuDialog::sizeHint() const
{
    // `maxWidth` is taken as the width of the whole widget, shadow room included; the height
    // follows from how the texts wrap at that width.
    const int w = int(m_p.maxWidth);
    return QSize(w, heightForWidth(w));
}

void NeuDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool dark = TesmorTokens::isDark(this);
    const QColor a = accent();
    // The accent is laid thinly over the theme's own stroke and base colours, so each dialog type
    // is tinted while still following light and dark.
    const QColor border = over(withAlpha(a, dark ? 60 : 48), TesmorTokens::stroke(this));
    const QColor fill = over(withAlpha(a, dark ? 12 : 9), TesmorNeuTheme::of(this).baseColor);
    NeuPaint::surface(p, cardRect(), NeuStyles::card(this, border, fill, 1.2, kDialogDepth, 18), dark);
}

// Null when no dialog has been opened or the last one is gone.
NeuModalOverlay *neuCurrentDialog() { return g_current; }

namespace {
QCoro::Task<std::optional<bool>> awaitAnswer(QPointer<NeuModalOverlay> overlay)
{
    // An overlay that is already gone counts as closed without an answer.
    if (!overlay)
        co_return std::nullopt;
    const int r = co_await neuAwaitOverlay(overlay);
    if (r == NeuModalOverlay::None)
        co_return std::nullopt;
    // None has become nullopt above, so here True gives true and whatever else the overlay
    // finished with gives false.
    co_return r == NeuModalOverlay::True;
}
} // namespace

QCoro::Task<std::optional<bool>> showNeuDialogModal(const QWidget *context, NeuDialog *dialog)
{
    // The card's widget carries its shadow room beyond the 520 limit.
    const int e = dialogExtent();
    // Both sizes allow for the shadow room: with e = 20 the limit becomes 560 and the 24 becomes
    // 4, so the card's face can still reach 520.
    QPointer<NeuModalOverlay> overlay =
        NeuModalOverlay::open(neuOverlayHost(context), dialog, argb(0x8C000000), 520 + 2 * e, 24 - e, true);
    // Set before the first suspension. A QCoro task runs at once up to that point, so a caller
    // that has started this one can read the overlay from `neuCurrentDialog` straight away.
    g_current = overlay;
    // The close button closes as a press outside does: a form's leave check asks first.
    QObject::connect(dialog, &NeuDialog::closeRequested, overlay, [o = overlay.data()](std::optional<bool> r) {
        // The raw pointer is valid here because the overlay is the connection's context object:
        // the connection ends with it. An empty result maps to None, so closing without an answer
        // stays distinct from a "no".
        o->dismiss(r ? (*r ? NeuModalOverlay::True : NeuModalOverlay::False) : NeuModalOverlay::None);
    });
    co_return co_await awaitAnswer(overlay);
}

namespace {
// "Odustani" of the confirm dialog.
NeuSoftButton *cancelButton(std::function<void()> onPressed)
{
    return new NeuSoftButton({.label = QStringLiteral("Odustani"), .fgAlphaDark = 200, .fgAlphaLight = 200,
                              .labelSize = 14, .labelWeight = 600, .padding = QMargins(12, 10, 12, 10), .corner = 12,
                              .depth = 0, .surfaceIntensity = 0.25, .onPressed = std::move(onPressed)});
}
} // namespace

// The strings are taken by value because the coroutine outlives the call that started it.
// `context` is used only until the dialog is open, so it need not survive the wait.
QCoro::Task<std::optional<bool>> showNeuConfirmDialog(const QWidget *context, QString title, QString message,
                                                      QString confirmLabel, NeuDialogType type)
{
    const QColor a = NeuDialog::accentFor(context, type);
    // Shared by both buttons and this coroutine. It stays empty until the overlay is known, and a
    // press before then is ignored.
    auto finish = std::make_shared<std::function<void(int)>>();
    auto *cancel = cancelButton([finish] {
        if (*finish)
            (*finish)(NeuModalOverlay::False);
    });
    auto *confirm = new NeuPrimaryButton(
        {.label = confirmLabel,
         .onPressed = [finish] {
             if (*finish)
                 (*finish)(NeuModalOverlay::True);
         },
         .icon = type == NeuDialogType::destructive ? TesmorIcon::deleteOutline : TesmorIcon::check,
         .accent = a});
    const bool destroys = type == NeuDialogType::destructive;
    // The close button answers false, just as "Odustani" does. A destructive question names
    // `cancel` as its default; otherwise none is named and `defaultControl` finds `confirm`, the
    // primary button.
    auto *dialog = new NeuDialog({.title = title, .message = message, .type = type, .actions = {cancel, confirm},
                                  .maxWidth = 520, .closeResult = false,
                                  .defaultAction = destroys ? cancel : nullptr});
    // Taken before the dialog opens, and held weakly because the control may be destroyed while
    // the question stands.
    const QPointer<QWidget> opener = FocusPlace::openerControl();
    // Started but not yet awaited. Awaiting here would suspend before `finish` is filled, and the
    // two buttons would then do nothing.
    auto task = showNeuDialogModal(context, dialog);
    // Must come right after the start: another dialog opened in between would replace the current
    // overlay.
    QPointer<NeuModalOverlay> overlay = neuCurrentDialog();
    *finish = [overlay](int r) {
        if (overlay)
            overlay->finish(r);
    };
    const std::optional<bool> answer = co_await std::move(task);
    // Only an explicit yes marks the record as destroyed; a "no" and a close without an answer
    // both leave the opener alone.
    if (destroys && answer == std::optional<bool>(true))
        destroysItsRecord(opener);
    co_return answer;
}

QCoro::Task<void> showNeuInfoDialog(const QWidget *context, QString title, QString message, NeuDialogType type)
{
    auto finish = std::make_shared<std::function<void()>>();
    // The only action and a primary button, so `defaultControl` picks it without a default being
    // named.
    auto *ok = new NeuPrimaryButton({.label = QStringLiteral("U redu"),
                                     .onPressed = [finish] {
                                         if (*finish)
                                             (*finish)();
                                     },
                                     .icon = TesmorIcon::check,
                                     .accent = NeuDialog::accentFor(context, type)});
    auto *dialog = new NeuDialog({.title = title, .message = message, .type = type, .actions = {ok}, .maxWidth = 520});
    auto task = showNeuDialogModal(context, dialog);
    QPointer<NeuModalOverlay> overlay = neuCurrentDialog();
    *finish = [overlay] {
        // There is nothing to answer, so the button finishes with None, and the awaited result is
        // dropped. However the overlay ends, the caller resumes in the same way.
        if (overlay)
            overlay->finish(NeuModalOverlay::None);
    };
    co_await std::move(task);
}

// ---------------------------------------------------------------------------

namespace {
constexpr double kDeleteCardDepth = 10;

// The card of the delete question: a plain widget that paints its own surface. It relies on a
// layout being set before its height is asked for, since `heightForWidth` uses the layout
// unchecked.
class DeleteCard : public QWidget
{
public:
    explicit DeleteCard(QWidget *parent = nullptr) : QWidget(parent) {}
    // Reported by the widget itself, so its height follows the wrapped title and message without a
    // size policy having to say so.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return layout()->totalHeightForWidth(w); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const bool dark = TesmorTokens::isDark(this);
        // `show` adds this same extent to the layout margins; a change of depth moves both
        // together through the constant.
        const int e = NeuPaint::shadowExtent(kDeleteCardDepth);
        NeuStyle s;
        s.color = TesmorNeuTheme::of(this).baseColor;
        s.setCorner(20);
        s.border = {true, TesmorTokens::stroke(this), 1};
        s.depth = kDeleteCardDepth;
        s.intensity = 0.85;
        s.surfaceIntensity = 0.25;
        s.shadowLightColor = withAlpha(TesmorMaterialTheme::scheme(dark).secondary, dark ? 55 : 40);
        s.shadowDarkColor = dark ? withAlpha(argb(0xFF05070C), 120) : withAlpha(argb(0xFF9AA7BC), 60);
        NeuPaint::surface(p, QRectF(rect()).adjusted(e, e, -e, -e), s, dark);
    }
};
} // namespace

// Builds the card by hand instead of through NeuDialog, so there is no `closeRequested` to
// connect: the close button, "Odustani" and "Obriši" each finish the overlay directly. As in the
// other questions, `context` is needed only until the overlay is open.
QCoro::Task<std::optional<bool>> TesmorNeuConfirmDialog::show(const QWidget *context, QString title, QString message)
{
    const QColor R = argb(TesmorTokens::deleteRed);
    const bool dark = TesmorTokens::isDark(context);
    auto finish = std::make_shared<std::function<void(int)>>();
    // Makes one handler per result. The handlers share `finish`, so filling it once after opening
    // brings all three buttons to life.
    auto fire = [finish](int r) {
        return [finish, r] {
            if (*finish)
                (*finish)(r);
        };
    };
    auto *card = new DeleteCard;
    const int e = NeuPaint::shadowExtent(kDeleteCardDepth);
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(e + 18, e + 18, e + 18, e + 18);
    col->setSpacing(0);
    auto *header = new QHBoxLayout;
    auto *icon = new NeuIconLabel(TesmorIcon::warning, 22, R);
    header->addWidget(icon, 0, Qt::AlignVCenter);
    header->addSpacing(10);
    header->addWidget(wrapText(title, {16.5, 600, tesmor::ui::onSurface(context, 235, 230), 0.2}, Qt::AlignLeft | Qt::AlignVCenter), 1);
    header->addWidget(new NeuSoftButton({.icon = TesmorIcon::close, .iconSize = 18, .fgAlphaDark = 210,
                                         .fgAlphaLight = 190, .padding = QMargins(8, 8, 8, 8), .corner = 12,
                                         .depth = 3, .strokeBorder = true, .onPressed = fire(NeuModalOverlay::False)}),
                      0, Qt::AlignVCenter);
    col->addLayout(header);
    col->addSpacing(12);
    col->addWidget(wrapText(message, {14, 400, tesmor::ui::onSurface(context, 190, 180), 0, 1.25}, Qt::AlignHCenter | Qt::AlignTop));
    col->addSpacing(16);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    auto *cancel = new NeuSoftButton({.label = QStringLiteral("Odustani"), .fgAlphaDark = 200, .fgAlphaLight = 190,
                                      .labelWeight = 600, .padding = QMargins(14, 10, 14, 10), .corner = 12,
                                      .depth = 0, .strokeBorder = true, .onPressed = fire(NeuModalOverlay::False)});
    row->addWidget(cancel);
    const QColor darkShadow = dark ? withAlpha(argb(0xFF05070C), 120) : withAlpha(argb(0xFF9AA7BC), 60);
    auto *remove = new NeuSoftButton({.label = QStringLiteral("Obriši"), .icon = TesmorIcon::deleteForever,
                                      .iconSize = 18, .fg = std::nullopt, .fgAlphaDark = 235, .fgAlphaLight = 230,
                                      .labelSize = 14.5, .labelWeight = 600, .padding = QMargins(16, 10, 16, 10),
                                      .corner = 12, .depth = 5,
                                      .border = NeuBorder{true, withAlpha(R, dark ? 70 : 55), 1},
                                      .fill = over(withAlpha(R, dark ? 18 : 14), TesmorTokens::surface(context)),
                                      .shadowLight = withAlpha(R, dark ? 70 : 55), .shadowDark = darkShadow,
                                      .onPressed = fire(NeuModalOverlay::True)});
    row->addWidget(remove);
    col->addLayout(row);
    // Remembered before opening, for the step after a yes; it turns null if the control goes away
    // meanwhile.
    const QPointer<QWidget> opener = FocusPlace::openerControl();
    QPointer<NeuModalOverlay> overlay =
        NeuModalOverlay::open(neuOverlayHost(context), card, argb(0x6E000000), 520 + 2 * e, 24 - e, true);
    // It destroys: "Odustani" is where it starts and what Enter presses.
    overlay->setDefaultControl(cancel);
    // Makes this overlay the current one as well, so `neuCurrentDialog` also finds a delete
    // question.
    g_current = overlay;
    *finish = [overlay](int r) {
        if (overlay)
            overlay->finish(r);
    };
    const std::optional<bool> answer = co_await awaitAnswer(overlay);
    // nullopt and false both fail this test, so closing the question in another way never counts
    // as a deletion.
    if (answer == std::optional<bool>(true))
        destroysItsRecord(opener);
    co_return answer;
}

// ---------------------------------------------------------------------------

namespace {

// Puts a view in front of a still picture of the window. The snapshot is taken once, while the
// guard is being constructed and is not yet part of the window, so it does not contain the guard
// and does not follow later changes behind it.
class BlurGuard : public QWidget
{
public:
    explicit BlurGuard(QWidget *view) : m_backdrop(neuBlurredSnapshot(neuOverlayHost(nullptr)))
    {
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(view);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_backdrop.isNull())
            return;
        QPainter p(this);
        QWidget *host = neuOverlayHost(nullptr);
        // `mapTo` needs an ancestor to map to, so a guard that is not inside the host falls back
        // to the origin.
        const QPoint at = host && host->isAncestorOf(this) ? mapTo(host, QPoint(0, 0)) : QPoint(0, 0);
        p.drawImage(QPoint(0, 0), m_backdrop, QRect(at * m_backdrop.devicePixelRatio(), size()));
    }

private:
    QImage m_backdrop;
};
} // namespace

// Returned without a parent, so the caller has to place or own it. The view becomes the guard's
// child through its layout.
QWidget *blurGuard(QWidget *view) { return new BlurGuard(view); }

// Two clocks drive the card: an animation that takes `m_value` from 0 to 1 once for the entrance,
// and a timer that keeps repainting so the ring turns for as long as the card lives.
NeuLogoutDialog::NeuLogoutDialog(QWidget *parent) : QWidget(parent)
{
    auto *anim = new QVariantAnimation(this);
    anim->setDuration(420);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_value = v.toDouble();
        update();
    });
    // Starts from the event loop, after the code that is building the card has returned. With
    // `anim` as the context the call is dropped if the card is destroyed first.
    QTimer::singleShot(0, anim, [anim] { anim->start(QAbstractAnimation::DeleteWhenStopped); });
    auto *spin = new QTimer(this);
    // About 60 repaints a second. The ring's angle comes from the time of day and not from
    // counting ticks, so a late tick does not slow it down.
    spin->setInterval(16);
    connect(spin, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    spin->start();
}

// Adds up to 200 and mirrors `paintEvent` from top to bottom: margin, ring holder, gap, title,
// gap, second line, margin. A change to one of these there needs the same change here.
QSize NeuLogoutDialog::sizeHint() const { return QSize(360, 30 + 66 + 18 + 26 + 8 + 22 + 30); }

void NeuLogoutDialog::showEvent(QShowEvent *) {}

void NeuLogoutDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = TesmorTokens::isDark(this);
    p.setOpacity(m_value);
    const double scale = 0.96 + 0.04 * m_value;
    // Moves the origin to the centre, scales, and moves it back, so the card grows about its
    // middle. At `m_value` 0.5 it is drawn at 0.98 of its size and at half opacity.
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(scale, scale);
    p.translate(-width() / 2.0, -height() / 2.0);
    const QRectF card = QRectF(rect()).adjusted(2, 2, -2, -2);
    const QPainterPath clip = NeuPaint::shapePath(card, NeuCorners::all(22));
    if (!m_backdrop.isNull() && parentWidget()) {
        // The clip is saved and restored around the backdrop, so it does not cut the ring and
        // texts drawn later.
        p.save();
        p.setClipPath(clip);
        const QPoint at = mapTo(window(), QPoint(0, 0));
        p.drawImage(QPoint(0, 0), m_backdrop, QRect(at, size()));
        p.restore();
    }
    NeuPlusOptions o;
    o.color = withAlpha(TesmorMaterialTheme::scheme(dark).surface, dark ? 28 : 210);
    NeuStyle s = TesmorNeuPlus::style(this, NeuState::raised, 22, o);
    s.depth = 0; // the clip keeps the card's own shape; no shadow outside it
    p.save();
    p.setClipPath(clip);
    NeuPaint::surface(p, card, s, dark);
    p.restore();
    // Inset ring holder: the controller's corner replaces the circle.
    const NeuStyle inset = TesmorNeuPlus::style(this, NeuState::inset, 999);
    // 66 wide and centred, 30 below the card's top; the ring and both texts are placed from it.
    const QRectF holder(card.center().x() - 33, card.top() + 30, 66, 66);
    NeuPaint::surface(p, holder, inset, dark);
    const QRectF ring = holder.adjusted(16, 16, -16, -16);
    // One degree every 3 ms, so a full turn takes 1080 ms; 540 ms into a turn the phase is 180.
    const int phase = int((QTime::currentTime().msecsSinceStartOfDay() / 3) % 360);
    p.setPen(QPen(TesmorTokens::accent(this), 4, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles in sixteenths of a degree, anticlockwise. The negative start turns the ring
    // clockwise, and 270 degrees leave a quarter open so the motion can be seen. The inset of 2 is
    // half the pen's width and keeps the stroke inside `ring`.
    p.drawArc(ring.adjusted(2, 2, -2, -2), -phase * 16, 270 * 16);
    const QColor on = TesmorMaterialTheme::scheme(dark).onSurface;
    double y = holder.bottom() + 18;
    p.setFont(TesmorMaterialTheme::font(17, 600, 0.2));
    p.setPen(withAlpha(on, 230));
    p.drawText(QRectF(card.left(), y, card.width(), 26), Qt::AlignCenter, QStringLiteral("Odjava u tijeku..."));
    // Steps past the title's height and the gap, the same 26 and 8 as in `sizeHint`.
    y += 26 + 8;
    p.setFont(TesmorMaterialTheme::font(13.5));
    p.setPen(withAlpha(on, 160));
    p.drawText(QRectF(card.left(), y, card.width(), 22), Qt::AlignCenter, QStringLiteral("Molimo pričekajte trenutak"));
}

// Opens the card and returns at once, without waiting for an answer. The card has no buttons, so
// the returned overlay is what the caller uses to end it.
QWidget *NeuLogoutDialog::showOver(const QWidget *context)
{
    QWidget *host = neuOverlayHost(context);
    auto *card = new NeuLogoutDialog;
    // What lies behind the card, blurred, taken before the card covers it.
    card->m_backdrop = neuBlurredSnapshot(host);
    auto *overlay = NeuModalOverlay::open(host, card, argb(0x6E000000), 360, 40, false);
    return overlay;
}
