#include "app/widgets/neu_overlay.h"
#include "app/tesmor_app.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>

QWidget *neuOverlayHost(const QWidget *context)
{
    if (context)
        return const_cast<QWidget *>(context)->window();
    if (TesmorApp *app = TesmorApp::instance())
        return app;
    return QApplication::activeWindow();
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

void NeuModalOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_barrier);
}

void NeuModalOverlay::mousePressEvent(QMouseEvent *e)
{
    if (!m_card->geometry().contains(e->position().toPoint()) && m_dismissible)
        finish(None);
    e->accept();
}

void NeuModalOverlay::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && m_dismissible) {
        finish(None);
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

NeuModalAnswer::NeuModalAnswer(NeuModalOverlay *overlay)
{
    connect(overlay, &NeuModalOverlay::finished, this, &NeuModalAnswer::answered, Qt::DirectConnection);
}
