/*
 * Drives a busy layer from setState: the first visible call takes a blurred picture of the parent,
 * starts the entrance and spinner animations and takes the focus, and later ones only change the
 * text and progress. The painting, the progress bar and the cancel button take their places from
 * cardRect, which depends on the message, on whether progress is known and on whether a cancel
 * action is set. A change to one of these therefore has to be followed by placeCancel. Hiding
 * stops both animations and hands the focus back if the layer still holds it.
 */
#include "app/widgets/neu_upload_overlay.h"
#include "utils/hr_format.h"

#include "app/theme/tesmor_neu_plus.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_paint_util.h"
#include "utils/live_pointer.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

using namespace tesmor::ui;
using tesmor::withAlpha;

NeuUploadOverlay *NeuUploadOverlay::create(QWidget *parent) { return new NeuUploadOverlay(parent); }

NeuUploadOverlay::NeuUploadOverlay(QWidget *parent)
    : QWidget(parent), m_enter(new QVariantAnimation(this)), m_spinner(new QVariantAnimation(this))
{
    m_enter->setDuration(260);
    m_enter->setEasingCurve(QEasingCurve::OutCubic);
    m_enter->setStartValue(0.0);
    m_enter->setEndValue(1.0);
    connect(m_enter, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_entrance = v.toDouble();
        update();
    });
    m_spinner->setDuration(1000);
    m_spinner->setStartValue(0.0);
    m_spinner->setEndValue(1.0);
    m_spinner->setLoopCount(-1);
    connect(m_spinner, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_spin = v.toDouble();
        // Each spinner frame repaints only the card; the backdrop around it does not change
        // between frames.
        update(cardRect().toAlignedRect());
    });
    setFocusPolicy(Qt::StrongFocus);
    if (parent)
        parent->installEventFilter(this);
    // While it shows, nothing beneath takes the focus: a screen that renders
    // meanwhile (an answer, a progress tick) and focuses a part of its own
    // gives it back to the layer, so keys never reach the covered screen.
    // (The focus also moves while its children are deleted, after its own
    // destructor: then it takes nothing.)
    connect(qApp, &QApplication::focusChanged, this, [self = tesmor::LivePointer<NeuUploadOverlay>(this)](QWidget *, QWidget *now) {
        if (!self || !self->m_visible || !now || !self->parentWidget())
            return;
        // Focus outside the parent, such as in another window, is left alone; only widgets the
        // layer covers lose it again.
        if (self->isAncestorOf(now) || now == self.get() || !self->parentWidget()->isAncestorOf(now))
            return;
        self->setFocus(Qt::OtherFocusReason);
    });
    hide();
}

QString NeuUploadOverlay::percentText(std::optional<double> progress)
{
    if (!progress)
        return {};
    // Halves round up to a whole percent: 0.125 gives 12.5 + 0.5, floored to 13.
    return tesmor::formatPercentHr(std::floor(fraction(progress) * 100 + 0.5), 0);
}

double NeuUploadOverlay::fraction(std::optional<double> progress)
{
    // Clamping would let NaN through, so it is caught here; infinities also count as 0, not as a
    // full bar.
    if (!progress || !std::isfinite(*progress))
        return 0;
    return std::clamp(*progress, 0.0, 1.0);
}

void NeuUploadOverlay::setState(bool visible, const QString &message, std::optional<double> progress)
{
    const bool appearing = visible && !m_visible;
    // Set before the focus is restored below: the focusChanged handler tests this flag and would
    // otherwise pull the focus straight back to the layer.
    m_visible = visible;
    m_message = message;
    m_progress = progress;
    if (!visible) {
        m_enter->stop();
        m_spinner->stop();
        // The keyboard goes back to where the job was started from before the
        // layer hides, which would hand it on along the window's chain (to
        // sign-out, past the last control).
        QWidget *focus = QApplication::focusWidget();
        if (focus && (focus == this || isAncestorOf(focus)))
            m_return.restore();
        hide();
        return;
    }
    // Resizes of the parent are not followed while hidden, so the size is caught up here; it also
    // moves the button when a new message or progress resizes the card.
    fitParent();
    if (appearing) {
        QWidget *focus = FocusPlace::openerControl();
        // A control inside the layer is not remembered, as it would be hidden when the focus is
        // due to return.
        m_return = focus && focus != this && !isAncestorOf(focus) ? FocusPlace::of(focus) : FocusPlace();
        grabBackdrop();
        m_entrance = 0;
        m_enter->start();
        m_spinner->start();
        show();
        raise();
        setFocus();
    }
    update();
}

void NeuUploadOverlay::setCancel(std::function<void()> onCancel)
{
    m_onCancel = std::move(onCancel);
    // The button is made once and then shown or hidden. It looks up m_onCancel at the moment of
    // the press, so a later call swaps the action without rebuilding it.
    if (m_onCancel && !m_cancel) {
        NeuSoftButton::Params p;
        p.label = QStringLiteral("Odustani");
        p.icon = QStringLiteral("close");
        p.strokeBorder = true;
        p.onPressed = [this] {
            if (m_onCancel)
                m_onCancel();
        };
        m_cancel = new NeuSoftButton(p, this);
        m_cancel->setObjectName(QStringLiteral("overlayCancel"));
    }
    if (m_cancel)
        m_cancel->setVisible(bool(m_onCancel));
    placeCancel();
    update();
}

void NeuUploadOverlay::placeCancel()
{
    if (!m_cancel || !m_onCancel)
        return;
    const QSize s = m_cancel->sizeHint();
    const QRectF card = cardRect();
    // With a 36 px high button, cardRect adds 36 + 14 = 50 px; the button ends 14 px above the
    // card's bottom and the bar ends 16 px above the button.
    m_cancel->setGeometry(QRect(int(card.center().x() - s.width() / 2.0), int(card.bottom() - 14 - s.height()),
                                s.width(), s.height()));
    m_cancel->raise();
}

void NeuUploadOverlay::fitParent()
{
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    placeCancel();
}

void NeuUploadOverlay::grabBackdrop()
{
    // What lies below, blurred (sigma 6) once when the overlay appears.
    QWidget *p = parentWidget();
    if (!p || p->size().isEmpty()) {
        m_backdrop = QImage();
        return;
    }
    // grab() also renders child widgets, so the layer must be hidden or it would appear in its own
    // backdrop.
    const bool wasVisible = isVisible();
    if (wasVisible)
        hide();
    QImage img = p->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    NeuPaint::blur(img, 6);
    m_backdrop = img;
    if (wasVisible)
        show();
}

bool NeuUploadOverlay::eventFilter(QObject *o, QEvent *e)
{
    if (o == parentWidget() && e->type() == QEvent::Resize && m_visible)
        fitParent();
    return QWidget::eventFilter(o, e);
}

QRectF NeuUploadOverlay::cardRect() const
{
    const QFont mf = typeface(13.5, 600);
    const double textW = QFontMetricsF(mf).horizontalAdvance(m_message);
    // The message is never wrapped: a 400 px text widens the column to 400 and the card to 436,
    // while a short one leaves the card at 316.
    const double colW = std::max({280.0, textW, m_progress ? 260.0 : 0.0});
    // These heights mirror paintEvent: 42 px spinner well, 12 px gap, message line, then
    // percentage and bar. Change both together, since barRect measures from the bottom and the
    // text is laid out from the top.
    double h = 22 + 20 + 12 + QFontMetricsF(mf).height() * 1.15;
    if (m_progress)
        h += 10 + QFontMetricsF(typeface(12.5, 400)).height() + 10 + 12;
    const double cancelH = m_cancel && m_onCancel ? m_cancel->sizeHint().height() + 14 : 0;
    const double w = colW + 36, hh = h + 32 + cancelH;
    return QRectF((width() - w) / 2, (height() - hh) / 2, w, hh);
}

QRectF NeuUploadOverlay::barRect() const
{
    const QRectF c = cardRect();
    const double cancelH = m_cancel && m_onCancel ? m_cancel->sizeHint().height() + 14 : 0;
    return QRectF(c.center().x() - 130, c.bottom() - 16 - 12 - cancelH, 260, 12);
}

void NeuUploadOverlay::paintEvent(QPaintEvent *)
{
    if (!m_visible)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_backdrop.isNull())
        p.drawImage(rect(), m_backdrop);
    p.fillRect(rect(), withAlpha(QColor(Qt::black), 110));

    const bool dk = dark(this);
    const QRectF card = cardRect();
    p.save();
    // Only what this painter draws for the card fades in and grows, from 98% to full size around
    // its centre; the backdrop and darkening are there at once, and the cancel button, a child
    // widget, paints itself.
    p.setOpacity(m_entrance);
    const double scale = 0.98 + 0.02 * m_entrance;
    p.translate(card.center());
    p.scale(scale, scale);
    p.translate(-card.center());
    NeuPlusOptions o;
    o.color = withAlpha(scheme(this).surface, dk ? 28 : 230);
    NeuPaint::surface(p, card, TesmorNeuPlus::style(this, NeuState::raised, 20, o), dk);
    // Spinner well.
    const QRectF well(card.center().x() - 21, card.top() + 16, 42, 42);
    NeuPaint::surface(p, well, TesmorNeuPlus::style(this, NeuState::inset, 999), dk);
    const QRectF spin = well.adjusted(10, 10, -10, -10);
    p.setPen(QPen(TesmorTokens::accent(this), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts sixteenths of a degree anticlockwise, so the minus turns the arc clockwise: m_spin
    // 0.25 starts it at -1440, a quarter turn. The 1.3 inset is half the pen width and keeps the
    // stroke inside the square.
    p.drawArc(spin.adjusted(1.3, 1.3, -1.3, -1.3), int(-m_spin * 360 * 16), 270 * 16);
    // Message.
    const QFont mf = typeface(13.5, 600);
    const double mh = QFontMetricsF(mf).height() * 1.15;
    QRectF text(card.left() + 18, well.bottom() + 12, card.width() - 36, mh);
    p.setFont(mf);
    p.setPen(onSurface(this, 230));
    p.drawText(text, Qt::AlignCenter, m_message);
    if (m_progress) {
        const QFont pf = typeface(12.5, 400);
        const QRectF pct(card.left(), text.bottom() + 10, card.width(), QFontMetricsF(pf).height());
        p.setFont(pf);
        p.setPen(onSurface(this, 170));
        p.drawText(pct, Qt::AlignCenter, percentText(m_progress));
        const QRectF bar = barRect();
        NeuPaint::surface(p, bar, TesmorNeuPlus::style(this, NeuState::inset, 14), dk);
        // The fill is a plain rectangle, 65 px wide at 0.25, so the clip rounds its ends;
        // restore() below lifts it.
        QPainterPath clip;
        clip.addRoundedRect(bar, 6, 6);
        p.setClipPath(clip);
        p.fillRect(bar, onSurface(this, dk ? 16 : 10));
        p.fillRect(QRectF(bar.left(), bar.top(), bar.width() * fraction(m_progress), bar.height()),
                   withAlpha(TesmorTokens::accent(this), 180));
    }
    p.restore();
}

// Everything aimed at the screen below is swallowed while shown.
void NeuUploadOverlay::mousePressEvent(QMouseEvent *e) { e->accept(); }
void NeuUploadOverlay::wheelEvent(QWheelEvent *e) { e->accept(); }
bool NeuUploadOverlay::focusNextPrevChild(bool next)
{
    if (!m_visible)
        return QWidget::focusNextPrevChild(next);
    // With a usable cancel button the focus alternates between it and the layer, so both
    // directions do the same. Returning true stops Qt from searching further along the chain.
    QWidget *target = this;
    if (m_cancel && m_cancel->isVisible() && !m_cancel->hasFocus() && m_cancel->focusPolicy() != Qt::NoFocus)
        target = m_cancel;
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void NeuUploadOverlay::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && m_onCancel)
        m_onCancel();
    // Accepted whatever the key, since an ignored key event would travel on to the parent.
    e->accept();
}
