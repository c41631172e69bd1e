#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/page_stack.h"
#include "utils/coro_utils.h"
#include "utils/work_group.h"
#include "app/widgets/neu_tap_surface.h"
#include "app/widgets/tesmor_pressable.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QScrollBar>
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <coroutine>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QResizeEvent>

namespace {
QPointer<QWidget> g_mainWindow;
// The layers not yet finished, oldest first: the last of a window is on top.
QList<QPointer<NeuModalOverlay>> g_openLayers;
const char *const kKeepsEnterProperty = "_tesmor_keeps_enter";

} // namespace

bool neuIsField(const QWidget *w)
{
    if (auto *line = qobject_cast<const QLineEdit *>(w))
        return !line->isReadOnly();
    if (auto *text = qobject_cast<const QTextEdit *>(w))
        return !text->isReadOnly();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return !plain->isReadOnly();
    // A value set with the arrows (a size slider) is a field as much as one typed.
    if (qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w) ||
        (qobject_cast<const QAbstractSlider *>(w) && !qobject_cast<const QScrollBar *>(w)))
        return true;
    // A calendar takes the keys through its table of days.
    const QWidget *parent = w->parentWidget();
    return parent && qobject_cast<const QCalendarWidget *>(parent) && parent->focusProxy() == w;
}

namespace {

bool takesTabFocus(const QWidget *w)
{
    return w && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisible() && w->isEnabled()
        && !w->focusProxy();
}

// Hands Enter to a marked field and stops it there, so that the field's own
// action runs and the dialog's does not as well.
class KeepsEnterFilter : public QObject
{
public:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress || !o->property(kKeepsEnterProperty).toBool())
            return false;
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        // Only a dialog's Enter is at stake; a screen's fields pass it on as ever.
        auto *field = qobject_cast<QWidget *>(o);
        NeuModalOverlay *layer = field ? NeuModalOverlay::topmost(field->window()) : nullptr;
        if (!layer || !layer->isAncestorOf(field))
            return false;
        o->event(e);
        // Accepted, or the key would still travel on to the field's parents.
        e->accept();
        return true;
    }
};

// The focus stays inside the window's topmost layer: a move out of it (Tab
// handled by a control of its own, a click that the barrier let through, a
// control that gave the focus up) is taken back into the layer.
void keepFocusInTopLayer(QWidget *old, QWidget *now)
{
    if (now) {
        NeuModalOverlay *top = NeuModalOverlay::topmost(now->window());
        if (top && top != now && !top->isAncestorOf(now))
            top->focusFirstField();
        return;
    }
    // The focus was dropped (a field done with Enter, a control turned
    // inactive): it goes back into the layer once the drop is over.
    if (!old)
        return;
    QPointer<NeuModalOverlay> top = NeuModalOverlay::topmost(old->window());
    if (!top || !top->isAncestorOf(old))
        return;
    QPointer<QWidget> was(old);
    QTimer::singleShot(0, top, [top, was] {
        if (!top || top->isFinished() || QApplication::focusWidget())
            return;
        if (was && top->isAncestorOf(was) && takesTabFocus(was))
            was->setFocus(Qt::OtherFocusReason);
        else
            top->setFocus(Qt::OtherFocusReason);
    });
}

void watchFocusOnce()
{
    static bool watching = false;
    if (watching || !qApp)
        return;
    watching = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, &keepFocusInTopLayer);
}
} // namespace

void neuKeepsEnter(QWidget *field, bool keeps)
{
    static KeepsEnterFilter *filter = new KeepsEnterFilter;
    field->setProperty(kKeepsEnterProperty, keeps);
    if (keeps)
        field->installEventFilter(filter);
}

bool neuPressControl(QWidget *control)
{
    // A hidden control is not there to press (a dialog's close button hidden
    // while its work must run on).
    if (!control || !control->isVisible())
        return false;
    if (auto *pressable = qobject_cast<TesmorPressable *>(control)) {
        if (!pressable->isActive())
            return false;
        pressable->click();
        return true;
    }
    if (auto *surface = qobject_cast<NeuTapSurface *>(control)) {
        if (!surface->active())
            return false;
        surface->tap();
        return true;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(control)) {
        if (!button->isEnabled())
            return false;
        button->click();
        return true;
    }
    return false;
}

void setNeuOverlayMainWindow(QWidget *window) { g_mainWindow = window; }

QWidget *neuOverlayHost(const QWidget *context)
{
    if (context)
        return const_cast<QWidget *>(context)->window();
    if (QWidget *main = g_mainWindow)
        return main;
    return QApplication::activeWindow();
}

QImage neuBlurredSnapshot(QWidget *host, int radius)
{
    if (!host)
        return {};
    QImage img = host->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    NeuPaint::blur(img, radius);
    return img;
}

NeuOverlayPlacer::NeuOverlayPlacer(QWidget *overlay, Place place)
    : QObject(overlay), m_overlay(overlay), m_place(std::move(place))
{
    if (QWidget *host = overlay->parentWidget())
        host->installEventFilter(this);
    placeNow();
}

void NeuOverlayPlacer::placeNow()
{
    if (QWidget *host = m_overlay->parentWidget())
        m_place(m_overlay, host->rect());
}

bool NeuOverlayPlacer::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_overlay->parentWidget() && (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest))
        placeNow();
    return false;
}

NeuModalOverlay *NeuModalOverlay::open(QWidget *host, QWidget *card, const QColor &barrier, double maxWidth, int edge,
                                       bool barrierDismissible)
{
    return new NeuModalOverlay(host, card, barrier, maxWidth, edge, barrierDismissible);
}

NeuModalOverlay::NeuModalOverlay(QWidget *host, QWidget *card, const QColor &barrier, double maxWidth, int edge,
                                 bool barrierDismissible)
    : QWidget(host), m_card(card), m_barrier(barrier), m_maxWidth(maxWidth), m_edge(edge),
      m_dismissible(barrierDismissible)
{
    m_prevFocus = FocusPlace::opener().outsideTheRail();
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    m_cardKeys = dynamic_cast<NeuModalCardKeys *>(card);
    card->setParent(this);
    if (host) {
        new NeuOverlayPlacer(this, [](QWidget *o, const QRect &r) { o->setGeometry(r); });
    } else {
        // No window to cover: stand alone.
        setWindowFlag(Qt::Window);
        resize(800, 600);
    }
    layoutCard();
    show();
    raise();
    g_openLayers.append(this);
    watchFocusOnce();
    focusFirstField();
}

NeuModalOverlay::~NeuModalOverlay()
{
    g_openLayers.removeAll(this);
    if (!m_done) {
        m_done = true;
        emit finished(None);
    }
}

NeuModalOverlay *NeuModalOverlay::topmost(const QWidget *window)
{
    for (qsizetype i = g_openLayers.size() - 1; i >= 0; --i) {
        NeuModalOverlay *o = g_openLayers[i];
        if (o && !o->m_done && (!window || o->window() == window))
            return o;
    }
    return nullptr;
}

void NeuModalOverlay::setDefaultControl(QWidget *control)
{
    m_default = control;
    // Told after opening: a card without fields starts on its default.
    QWidget *focus = QApplication::focusWidget();
    if (!m_done && !(focus && isAncestorOf(focus) && neuIsField(focus)))
        focusFirstField();
}
void NeuModalOverlay::setEscapeControl(QWidget *control) { m_escape = control; }
// A card may rebuild its buttons: it is asked each time.
QWidget *NeuModalOverlay::defaultControl() const
{
    return m_default ? m_default.data() : (m_cardKeys ? m_cardKeys->defaultControl() : nullptr);
}

QWidget *NeuModalOverlay::escapeControl() const
{
    return m_escape ? m_escape.data() : (m_cardKeys ? m_cardKeys->escapeControl() : nullptr);
}

QList<QWidget *> NeuModalOverlay::focusChain() const
{
    // The window's focus chain holds setTabOrder's order; the card's part of it
    // is its Tab order. The walk is bounded in case the chain were broken.
    QList<QWidget *> chain;
    int left = 200000;
    for (QWidget *w = m_card->nextInFocusChain(); w && w != m_card && left > 0; w = w->nextInFocusChain(), --left)
        if (m_card->isAncestorOf(w) && takesTabFocus(w))
            chain << w;
    return chain;
}

void NeuModalOverlay::focusFirstField()
{
    const QList<QWidget *> chain = focusChain();
    QWidget *to = nullptr;
    for (QWidget *w : chain)
        if (neuIsField(w)) {
            to = w;
            break;
        }
    QWidget *fallback = defaultControl();
    if (!to && fallback && takesTabFocus(fallback))
        to = fallback;
    if (!to && !chain.isEmpty())
        to = chain.first();
    if (to)
        to->setFocus(Qt::TabFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void NeuModalOverlay::layoutCard()
{
    const int avail = std::max(0, width() - 2 * m_edge);
    const int w = std::min(int(m_maxWidth), avail);
    int h = m_card->hasHeightForWidth() ? m_card->heightForWidth(w) : m_card->sizeHint().height();
    h = std::min(h, std::max(0, height() - 2 * m_edge));
    m_card->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void NeuModalOverlay::resizeEvent(QResizeEvent *) { layoutCard(); }

bool NeuModalOverlay::event(QEvent *e)
{
    // The card posts its size wishes to its parent, this layer, which has no
    // layout of its own to take them.
    if (e->type() == QEvent::LayoutRequest)
        layoutCard();
    return QWidget::event(e);
}

void NeuModalOverlay::setBackdrop(const QImage &backdrop)
{
    m_backdrop = backdrop;
    update();
}

void NeuModalOverlay::animateIn(int ms, double fromScale)
{
    // The card's picture is drawn scaled by the layer while the card itself
    // stays invisible under an opacity effect: widgets cannot be scaled.
    if (m_card->layout())
        m_card->layout()->activate();
    // Only the card's own painting: its shadow's surroundings stay see-through.
    const qreal dpr = m_card->devicePixelRatioF();
    m_cardShot = QPixmap(m_card->size() * dpr);
    m_cardShot.setDevicePixelRatio(dpr);
    m_cardShot.fill(Qt::transparent);
    m_card->render(&m_cardShot, QPoint(), QRegion(), QWidget::DrawChildren);
    m_fromScale = fromScale;
    m_enter = 0.0;
    auto *hide = new QGraphicsOpacityEffect(m_card);
    hide->setOpacity(0.0);
    m_card->setGraphicsEffect(hide);
    auto *anim = new QVariantAnimation(this);
    anim->setDuration(ms);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_enter = v.toDouble();
        update();
    });
    connect(anim, &QVariantAnimation::finished, this, [this] {
        m_enter = 1.0;
        m_cardShot = QPixmap();
        m_card->setGraphicsEffect(nullptr);
        update();
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void NeuModalOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setOpacity(m_enter);
    if (!m_backdrop.isNull())
        p.drawImage(rect(), m_backdrop);
    p.fillRect(rect(), m_barrier);
    if (m_enter < 1.0 && !m_cardShot.isNull()) {
        const QRectF box = m_card->geometry();
        const double scale = m_fromScale + (1.0 - m_fromScale) * m_enter;
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(box.center());
        p.scale(scale, scale);
        p.translate(-box.width() / 2.0, -box.height() / 2.0);
        p.drawPixmap(QRectF(QPointF(0, 0), box.size()), m_cardShot, QRectF(m_cardShot.rect()));
    }
}

void NeuModalOverlay::mousePressEvent(QMouseEvent *e)
{
    if (!m_card->geometry().contains(e->position().toPoint()) && m_dismissible)
        dismiss(None);
    e->accept();
}

void NeuModalOverlay::mouseDoubleClickEvent(QMouseEvent *e)
{
    // The second click of the double click that opened the layer lands on
    // it: it is no press outside the card, and the layer stays.
    e->accept();
}

bool NeuModalOverlay::pressKeyControl(QWidget *control)
{
    // The control may finish this layer; its answer is read before that.
    return !m_done && neuPressControl(control);
}

void NeuModalOverlay::keyPressEvent(QKeyEvent *e)
{
    const bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    switch (e->key()) {
    case Qt::Key_Escape:
        if (m_dismissible)
            dismiss(None); // asks a form with typed work first
        else
            pressKeyControl(escapeControl());
        e->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A field whose Enter does something of its own keeps it (neuKeepsEnter).
        if (plain) {
            pressKeyControl(defaultControl());
            e->accept();
            return;
        }
        break;
    default: break;
    }
    QWidget::keyPressEvent(e);
}

bool NeuModalOverlay::focusNextPrevChild(bool next)
{
    const QList<QWidget *> chain = focusChain();
    if (chain.isEmpty())
        return true;
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    const qsizetype n = chain.size();
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void NeuModalOverlay::finish(int result)
{
    if (m_done)
        return;
    m_done = true;
    g_openLayers.removeAll(this);
    // The keyboard goes back to the control that opened the layer (its twin
    // when a reload rebuilt it), before the layer hides: hiding first would
    // hand the focus on along the window's chain, scrolling whatever lay
    // there into view. A layer under this one keeps the focus inside it.
    NeuModalOverlay *under = topmost(window());
    if (!m_prevFocus.restore(under ? under->card() : nullptr) && under)
        under->focusFirstField();
    hide();
    emit finished(result);
    deleteLater();
}

namespace {
// The card and the widgets inside it that carry a leave check (a form's).
QList<QPointer<QWidget>> leaveChecksIn(QWidget *card)
{
    QList<QPointer<QWidget>> out;
    if (PageStack::hasLeaveCheck(card))
        out << card;
    for (QWidget *w : card->findChildren<QWidget *>())
        if (PageStack::hasLeaveCheck(w))
            out << w;
    return out;
}

// The pointers are parameters: they live in the task, not in a caller's lambda.
QCoro::Task<bool> askForms(QList<QPointer<QWidget>> forms)
{
    for (const QPointer<QWidget> &form : forms) {
        if (!form)
            continue;
        const bool leave = co_await PageStack::mayLeave(form);
        if (!leave)
            co_return false;
    }
    co_return true;
}
} // namespace

QCoro::Task<bool> NeuModalOverlay::askToLeave()
{
    if (m_done)
        co_return true;
    const bool leave = co_await askForms(leaveChecksIn(m_card));
    co_return leave;
}

QCoro::Task<void> NeuModalOverlay::askThenFinish(QPointer<NeuModalOverlay> layer, QList<QPointer<QWidget>> forms,
                                                 int result)
{
    const bool leave = co_await askForms(std::move(forms));
    if (!layer)
        co_return;
    layer->m_askingLeave = false;
    if (leave)
        layer->finish(result);
}

void NeuModalOverlay::dismiss(int result)
{
    if (m_done || m_askingLeave)
        return;
    const QList<QPointer<QWidget>> forms = leaveChecksIn(m_card);
    if (forms.isEmpty()) {
        finish(result);
        return;
    }
    m_askingLeave = true;
    tesmor::fireAndForget(askThenFinish(this, forms, result), "dialog: leave check");
}

NeuModalAnswer::NeuModalAnswer(NeuModalOverlay *overlay)
{
    connect(overlay, &NeuModalOverlay::finished, this, &NeuModalAnswer::answered, Qt::DirectConnection);
}

namespace {

// The answer of a layer, awaited. The caller goes on (from the event loop,
// as a queued signal would) inside the WorkGroup of the press that opened the
// layer: what the caller starts on the answer ("Obriši" confirmed: the
// deletion) belongs to that press, whose control stays inert until it ends.
struct OverlayAnswered
{
    NeuModalAnswer *answer;
    std::shared_ptr<tesmor::WorkGroup> group;
    // Shared: the compiler may await a copy of this awaiter.
    std::shared_ptr<int> result = std::make_shared<int>(NeuModalOverlay::None);

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting) const
    {
        QObject::connect(
            answer, &NeuModalAnswer::answered, answer,
            [result = result, group = group, awaiting, done = std::make_shared<bool>(false)](int r) {
                // One answer resumes the caller once, however often it comes.
                if (*done)
                    return;
                *done = true;
                *result = r;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [awaiting, group] {
                        tesmor::WorkGroup::Scope scope(group);
                        awaiting.resume();
                    },
                    Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    }
    int await_resume() const noexcept { return *result; }
};

OverlayAnswered answeredIn(NeuModalAnswer *answer, std::shared_ptr<tesmor::WorkGroup> group)
{
    return OverlayAnswered{answer, std::move(group)};
}

} // namespace

QCoro::Task<int> neuAwaitOverlay(NeuModalOverlay *overlay)
{
    if (!overlay || overlay->isFinished())
        co_return NeuModalOverlay::None;
    auto *answer = new NeuModalAnswer(overlay);
    const int r = co_await answeredIn(answer, tesmor::WorkGroup::current());
    answer->deleteLater();
    co_return r;
}
