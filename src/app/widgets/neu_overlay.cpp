#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/page_stack.h"
#include "utils/coro_utils.h"
#include "utils/work_group.h"

#include <QApplication>
#include <QCoro/QCoroTask>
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

NeuModalOverlay::NeuModalOverlay(QWidget *host, QWidget *card, const QColor &barrier, double maxWidth, int edge,
                                 bool barrierDismissible)
    : QWidget(host), m_card(card), m_barrier(barrier), m_maxWidth(maxWidth), m_edge(edge),
      m_dismissible(barrierDismissible)
{
    m_prevFocus = QApplication::focusWidget();
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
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
    setFocus(Qt::OtherFocusReason);
}

NeuModalOverlay::~NeuModalOverlay()
{
    if (!m_done) {
        m_done = true;
        emit finished(None);
    }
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

void NeuModalOverlay::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && m_dismissible) {
        dismiss(None);
        return;
    }
    QWidget::keyPressEvent(e);
}

bool NeuModalOverlay::focusNextPrevChild(bool next)
{
    QList<QWidget *> chain;
    for (QWidget *w : m_card->findChildren<QWidget *>())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled())
            chain << w;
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
    hide();
    if (m_prevFocus)
        m_prevFocus->setFocus(Qt::OtherFocusReason);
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
