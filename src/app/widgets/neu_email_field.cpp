/*
 * Draws a soft frame around a borderless line edit and turns Enter into the submit callback. The
 * look depends on three things: the enabled flag, the hover flag and the line edit's focus. The
 * event handlers only record a change and ask for a repaint; paintEvent() then works out depth and
 * colours afresh. When a limit note is showing, the frame gives up the space at the bottom to it.
 */
#include "app/widgets/neu_email_field.h"
#include "app/widgets/field_limit_note.h"
#include "app/widgets/focus_ring.h"
#include "app/widgets/neu_overlay.h"

#include "app/theme/neu_style.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/neu_surface.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QPainter>

using tesmor::over;
using tesmor::withAlpha;

// The accent is fixed here for the field's lifetime, while the other colours are looked up at each
// paint.
NeuEmailField::NeuEmailField(const NeuFieldParams &p, QWidget *parent)
    : QWidget(parent), m_accent(p.accent.value_or(TesmorTokens::accent(this))), m_edit(new QLineEdit(this)),
      m_onSubmit(p.onEditingComplete)
{
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(46);
    ringsFocusInside(this);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *lay = new QHBoxLayout;
    lay->setContentsMargins(14, 6, 14, 6);
    lay->addWidget(m_edit);
    col->addLayout(lay);
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(p.hint);
    m_edit->setFont(TesmorMaterialTheme::font(12.5, 600));
    m_edit->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    // Focus lands on the line edit, not on this widget, so the filter is how the frame learns that
    // it must repaint.
    m_edit->installEventFilter(this);
    if (p.limit) {
        m_note = new FieldLimitNote(m_edit, *p.limit, this);
        m_note->setContentsMargins(14, 0, 0, 2);
        col->addWidget(m_note);
    }
    if (m_onSubmit)
        neuKeepsEnter(m_edit);
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        if (m_enabled && m_onSubmit) {
            // Submitting may delete this field, and the handler with it; the local copy stays
            // alive until the call returns.
            auto submit = m_onSubmit;
            submit();
        }
    });
}

QString NeuEmailField::limitText() const { return m_note && !m_note->isHidden() ? m_note->text() : QString(); }

// The frame around the line, above the limit's note.
QRectF NeuEmailField::frameRect() const
{
    // With the note's top at 46 the frame runs from y 4 to 42, the same as in a 46 px field
    // without a note.
    const int bottom = m_note && !m_note->isHidden() ? m_note->geometry().top() : height();
    return QRectF(0, 0, width(), bottom).adjusted(4, 4, -4, -4);
}

void NeuEmailField::setFieldEnabled(bool enabled)
{
    // A new focus policy does not take away focus the line already holds, so depth(), paintEvent()
    // and the Enter handler test this flag themselves.
    m_enabled = enabled;
    m_edit->setReadOnly(!enabled);
    m_edit->setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    m_edit->setCursor(enabled ? Qt::IBeamCursor : Qt::ArrowCursor);
    update();
}

// Negative is sunk. Disabled wins over focus and focus over hover: a focused field under the mouse
// gives -3.2, not 3.8.
double NeuEmailField::depth() const
{
    if (!m_enabled)
        return 0;
    if (m_edit->hasFocus())
        return -3.2;
    return m_hovered ? 3.8 : 2.8;
}

bool NeuEmailField::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_edit && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(o, e);
}

void NeuEmailField::enterEvent(QEnterEvent *e)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(e);
}

void NeuEmailField::leaveEvent(QEvent *e)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(e);
}

void NeuEmailField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = TesmorTokens::isDark(this);
    const bool focused = m_edit->hasFocus() && m_enabled;
    NeuStyle s;
    s.setCorner(10);
    s.intensity = 0.85;
    s.surfaceIntensity = 0.18;
    s.depth = depth();
    s.color = focused ? over(withAlpha(m_accent, dark ? 12 : 9), neuBase(this)) : neuBase(this);
    s.border = {true, focused ? withAlpha(m_accent, dark ? 90 : 75) : TesmorTokens::stroke(this), 1.0};
    NeuPaint::surface(p, frameRect(), s, dark);
    // The caret and hint follow the accent and the muted text colour.
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::PlaceholderText, withAlpha(TesmorTokens::text(this), dark ? 120 : 110));
    pal.setColor(QPalette::Text, TesmorTokens::text(this));
    // Setting a palette triggers another repaint, so it is done only when a colour really changed.
    if (pal != m_edit->palette())
        m_edit->setPalette(pal);
}
