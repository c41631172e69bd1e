/*
 * Puts a given widget into a rounded popup surface and gives it the popup's text colours. The
 * child sits in m_clip and m_clip in m_surface; each resize of m_clip rebuilds its mask, and a
 * palette change recolours the child.
 */
#include "app/widgets/neu_type_ahead_popup.h"
#include "app/theme/tesmor_neu_plus.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_paint_util.h"

#include <QEvent>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace tesmor::ui;

NeuTypeAheadPopup::NeuTypeAheadPopup(QWidget *child, double corner, std::optional<QColor> accent, QWidget *parent)
    : QWidget(parent), m_child(child), m_corner(corner), m_accent(accent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 6, 0, 0);
    outer->setSpacing(0);
    m_clip = new QWidget;
    auto *cl = new QVBoxLayout(m_clip);
    cl->setContentsMargins(0, 0, 0, 0);
    if (child)
        cl->addWidget(child);
    m_surface = new NeuSurface;
    m_surface->setStyleFunction([this](const QWidget *w) { return NeuStyles::popup(w, m_accent); });
    m_surface->setChild(m_clip);
    outer->addWidget(m_surface);
    // The mask depends on the size of m_clip, a plain QWidget, so its resizes are watched from
    // here.
    m_clip->installEventFilter(this);
    applyColors();
}

QColor NeuTypeAheadPopup::textColor(const QWidget *w) { return onSurface(w, 235, 225); }
QColor NeuTypeAheadPopup::iconColor(const QWidget *w) { return onSurface(w, 190, 175); }
QColor NeuTypeAheadPopup::secondaryTextColor(const QWidget *w) { return onSurface(w, 165, 150); }

void NeuTypeAheadPopup::applyColors()
{
    // The popup may be built without a child; then there is nothing to colour.
    if (!m_child)
        return;
    QPalette pal = m_child->palette();
    const QColor text = textColor(this);
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        pal.setColor(role, text);
    pal.setColor(QPalette::PlaceholderText, secondaryTextColor(this));
    m_child->setPalette(pal);
    QFont f = m_child->font();
    f.setWeight(QFont::DemiBold);
    m_child->setFont(f);
}

void NeuTypeAheadPopup::applyMask()
{
    // Long lists are cut at the rounded corners instead of running over them.
    QPainterPath path;
    path.addRoundedRect(QRectF(m_clip->rect()), m_corner, m_corner);
    // The curve becomes a polygon in whole pixels, since a mask either shows a pixel or hides it.
    // It also cuts whatever the child paints.
    m_clip->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

bool NeuTypeAheadPopup::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_clip && e->type() == QEvent::Resize)
        applyMask();
    return QWidget::eventFilter(o, e);
}

void NeuTypeAheadPopup::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::PaletteChange)
        applyColors();
    QWidget::changeEvent(e);
}
