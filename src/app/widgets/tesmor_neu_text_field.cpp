/*
 * Builds a text field from a soft-shadowed surface holding an icon anchor, a line edit and an
 * optional trailing widget, plus a password variant with a button that shows or hides the
 * characters. setParams() stores the parameters and runs apply(), which pushes them into the
 * children and ends in applyLook(); palette changes run applyLook() too. Hover and focus are two
 * flags, the second fed by an event filter on the line edit, and with the enabled state they
 * decide whether the hover shadow is painted. The password field translates its own parameters
 * into the base ones on each rebuild.
 */
#include "app/widgets/tesmor_neu_text_field.h"
#include "app/theme/tesmor_icons.h"
#include "app/widgets/neu_icon_box.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/shadow_overlay.h"
#include "app/widgets/tesmor_paint_util.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QToolButton>
#include <QVBoxLayout>

using namespace tesmor::ui;
using tesmor::over;
using tesmor::withAlpha;

namespace {
constexpr int kHoverMargin = 26; // room for the hover shadow (offset 8, blur 18)
constexpr double kBox = 34;

// Renders the shadow once per face size and brightness and keeps it in the pixmap cache, so
// repaints while hovered skip the blur. The pixmap is 52 wider and higher than the face, 26 on
// each side.
QPixmap hoverShadow(QSize face, bool dk)
{
    const QString key = QStringLiteral("tesmor-hover-%1x%2-%3").arg(face.width()).arg(face.height()).arg(dk);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    const int blur = dk ? 18 : 16;
    QImage img(face + QSize(2 * kHoverMargin, 2 * kHoverMargin), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(QColor(Qt::black), dk ? 90 : 25));
        p.drawRoundedRect(QRectF(kHoverMargin, kHoverMargin + 8, face.width(), face.height()), 16, 16);
    }
    NeuPaint::blur(img, blur / 2);
    pm = QPixmap::fromImage(img);
    QPixmapCache::insert(key, pm);
    return pm;
}
} // namespace

TesmorNeuTextField::TesmorNeuTextField(const TesmorNeuTextFieldParams &p, QWidget *parent) : QWidget(parent), m_p(p)
{
    auto *outer = new QVBoxLayout(this);
    // The shadow sits 8 lower than the face, so a blur of 18 reaches only 10 above it and half the
    // margin (13) is enough at the top.
    outer->setContentsMargins(kHoverMargin, kHoverMargin / 2, kHoverMargin, kHoverMargin);
    m_surface = new NeuSurface;
    // The style is read from the theme of the widget passed in, with nothing captured here, so
    // each call gives the theme's current values.
    m_surface->setStyleFunction([](const QWidget *w) {
        const NeuThemeData t = TesmorNeuTheme::of(w);
        NeuStyle s;
        s.color = t.baseColor;
        s.depth = t.depth;
        s.intensity = t.intensity;
        s.surfaceIntensity = t.intensity;
        s.border = t.border;
        s.setCorner(t.corner);
        return s;
    });
    m_surface->setShadowExtent(NeuPaint::shadowExtent(16));
    m_row = new QWidget;
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The anchor only reserves the 34 by 34 place in the row; the overlay below paints the outer
    // box there and carries the raised icon box.
    m_iconAnchor = new QWidget;
    m_iconAnchor->setFixedSize(int(kBox), int(kBox));
    row->addWidget(m_iconAnchor, 0, Qt::AlignVCenter);
    row->addSpacing(10);
    m_edit = new QLineEdit;
    m_edit->setFrame(false);
    // Keyboard focus goes to the line edit and not to this widget, so the filter is how the field
    // learns of it.
    m_edit->installEventFilter(this);
    row->addWidget(m_edit, 1);
    m_surface->setChild(m_row);
    outer->addWidget(m_surface);

    const int e = NeuPaint::shadowExtent(4);
    // Must exist before apply() runs at the end of the constructor, since the icon box is created
    // as its child.
    m_iconOverlay = new ShadowOverlay(m_iconAnchor, m_surface, e, [this](QPainter &pt, const QRectF &face, QWidget *self) {
        const bool dk = dark(self);
        // The outer box: surface colour, a faint edge and the primary wash while focused.
        QColor fill = scheme(self).surface;
        if (m_hasFocus)
            fill = over(withAlpha(scheme(self).primary, dk ? 12 : 10), fill);
        pt.setPen(QPen(dk ? withAlpha(Qt::white, 18) : withAlpha(Qt::black, 10), 1));
        pt.setBrush(fill);
        pt.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    });

    // textEdited fires for typing but not for setText(), so text set by the program does not call
    // onChanged.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (m_p.onChanged)
            m_p.onChanged(t);
    });
    // Focus moves or is dropped first, then the submit callback runs. The callback is copied
    // because it may call setParams(), which would replace the stored function while it is still
    // running.
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        if (m_p.textInputAction == TesmorInputAction::next && m_p.nextFocus)
            m_p.nextFocus->setFocus(Qt::TabFocusReason);
        else
            m_edit->clearFocus();
        if (m_p.onSubmitted) {
            auto cb = m_p.onSubmitted;
            cb(m_edit->text());
        }
    });
    // Without tracking, moves with no button held would not arrive, and event() could not forward
    // them from the shadow room.
    setMouseTracking(true);
    apply();
}

void TesmorNeuTextField::setParams(const TesmorNeuTextFieldParams &p)
{
    // A replaced suffix is deleted later and not at once, as this call may come from that widget's
    // own signal. Passing the same pointer again keeps it.
    if (m_suffix && m_suffix != p.suffix)
        m_suffix->deleteLater();
    m_p = p;
    apply();
}

QString TesmorNeuTextField::text() const { return m_edit->text(); }
void TesmorNeuTextField::setText(const QString &t) { m_edit->setText(t); }

void TesmorNeuTextField::apply()
{
    auto *row = static_cast<QHBoxLayout *>(m_row->layout());
    // A suffix that is already in the row is not added a second time, so repeated calls with the
    // same one leave the layout alone.
    if (m_p.suffix && m_suffix != m_p.suffix) {
        m_suffix = m_p.suffix;
        row->addSpacing(8);
        row->addWidget(m_p.suffix, 0, Qt::AlignVCenter);
    }
    // Enter that moves on or submits is the field's own, not a dialog's.
    neuKeepsEnter(m_edit, bool(m_p.onSubmitted)
                              || (m_p.textInputAction == TesmorInputAction::next && bool(m_p.nextFocus)));
    m_edit->setPlaceholderText(m_p.hint);
    m_edit->setEchoMode(m_p.obscureText ? QLineEdit::Password : QLineEdit::Normal);
    m_edit->setEnabled(m_p.enabled);
    m_edit->setFont(typeface(14.5, 500));
    setCursor(m_p.enabled ? Qt::IBeamCursor : Qt::ArrowCursor);
    // enterEvent() sets the flag only while enabled, so a field disabled under the pointer must
    // drop it here; after enabling, the shadow waits for the next enter.
    if (!m_p.enabled)
        m_hovered = false;
    applyLook();
    update();
}

void TesmorNeuTextField::placeIconBox()
{
    // The raised icon box inside the outer box, its face over the anchor.
    delete m_iconBox;
    NeuIconBox::Params ib;
    ib.icon = m_p.icon;
    ib.size = kBox;
    ib.iconSize = 18;
    ib.corner = 12;
    ib.tinted = false;
    ib.iconColor = TesmorTokens::iconBrandBlue(this);
    ib.borderWidth = 0;
    m_iconBox = new NeuIconBox(ib, m_iconOverlay);
    // Both widgets keep shadow room around their face. Shifting by the difference puts one face on
    // the other: with extents of 12 and 10 the box moves to (2, 2).
    const int off = NeuPaint::shadowExtent(4) - m_iconBox->shadowExtent();
    // Presses on the icon fall through to the field, where event() turns them into focus for the
    // line edit.
    m_iconBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_iconBox->move(off, off);
    m_iconBox->resize(m_iconBox->sizeHint());
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    m_iconBox->show();
}

// Rebuilds the icon box only when its icon or colour differs, as that means deleting and creating
// a widget. Setting the line edit's palette does not loop back here, because the change event goes
// to the line edit and not to this field.
void TesmorNeuTextField::applyLook()
{
    if (m_iconOverlay && (!m_iconBox || m_iconBox->params().icon != m_p.icon ||
                          m_iconBox->params().iconColor != TesmorTokens::iconBrandBlue(this)))
        placeIconBox();
    const bool dk = dark(this);
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Window, TesmorTokens::bg(this));
    const QColor text = dk ? QColor(Qt::white) : QColor(Qt::black);
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::Disabled, QPalette::Text, text);
    pal.setColor(QPalette::PlaceholderText, dk ? withAlpha(Qt::white, 140) : withAlpha(Qt::black, 120));
    m_edit->setPalette(pal);
    // The obscuring character is a bullet whatever the style prefers.
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; background: transparent; }"));
}

// The surface reports its face in its own coordinates; adding its position gives this widget's,
// which event() and paintEvent() need.
QRectF TesmorNeuTextField::faceRect() const { return m_surface->faceRect().translated(m_surface->pos()); }

bool TesmorNeuTextField::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        // Events reach this widget from its face outside the line edit (the
        // icon box, the padding) and from the shadow room around the face.
        auto *me = static_cast<QMouseEvent *>(e);
        if (faceRect().contains(me->position())) {
            // The press is the field's: it must not go on to a parent that
            // takes the focus for clicks beside the fields.
            if (e->type() == QEvent::MouseButtonPress && m_p.enabled) {
                m_edit->setFocus(Qt::MouseFocusReason);
                e->accept();
                return true;
            }
        } else if (m_through.forward(this, me)) {
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::event(e);
}

void TesmorNeuTextField::paintEvent(QPaintEvent *)
{
    if (!showsHoverShadow())
        return;
    QPainter p(this);
    const QRectF face = faceRect();
    // Starting 26 left of and above the face lines up the pixmap's inner area with it: a face at
    // (40, 30) puts the pixmap at (14, 4).
    p.drawPixmap(QPointF(face.left() - kHoverMargin, face.top() - kHoverMargin),
                 hoverShadow(face.size().toSize(), dark(this)));
}

void TesmorNeuTextField::enterEvent(QEnterEvent *e)
{
    if (m_p.enabled && !m_hovered) {
        m_hovered = true;
        update();
    }
    QWidget::enterEvent(e);
}

void TesmorNeuTextField::leaveEvent(QEvent *e)
{
    if (m_hovered) {
        m_hovered = false;
        update();
    }
    QWidget::leaveEvent(e);
}

// Only observes: the base result lets the line edit handle its focus event as usual. The overlays
// are updated too, since the one behind the icon paints the focus wash.
bool TesmorNeuTextField::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_edit && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) {
        m_hasFocus = e->type() == QEvent::FocusIn;
        update();
        for (auto *ov : m_surface->findChildren<ShadowOverlay *>())
            ov->update();
    }
    return QWidget::eventFilter(o, e);
}

void TesmorNeuTextField::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::PaletteChange)
        applyLook();
    QWidget::changeEvent(e);
}

// ---------------------------------------------------------------------------

TesmorNeuPasswordField::TesmorNeuPasswordField(const TesmorNeuPasswordFieldParams &p, QWidget *parent)
    : TesmorNeuTextField(TesmorNeuTextFieldParams{}, parent), m_pp(p)
{
    // The base was constructed with empty parameters because the button did not exist yet;
    // rebuild() below supplies the real ones and places the button in the row.
    m_eye = new QToolButton;
    m_eye->setAutoRaise(true);
    m_eye->setFixedSize(36, 36);
    m_eye->setIconSize(QSize(20, 20));
    m_eye->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(m_eye, &QToolButton::clicked, this, [this] {
        if (!m_pp.enabled)
            return;
        m_obscured = !m_obscured;
        rebuild();
    });
    rebuild();
}

void TesmorNeuPasswordField::setPasswordParams(const TesmorNeuPasswordFieldParams &p)
{
    // m_obscured is left as it is, so new parameters do not hide characters the user has chosen to
    // show.
    m_pp = p;
    rebuild();
}

void TesmorNeuPasswordField::rebuild()
{
    // Starts from a fresh set, so nextFocus stays null and Enter clears the focus even when the
    // action is next.
    TesmorNeuTextFieldParams t;
    t.hint = m_pp.hint;
    t.icon = QStringLiteral("lock");
    t.textInputAction = m_pp.textInputAction;
    t.onSubmitted = m_pp.onSubmitted;
    t.autofillHints = m_pp.autofillHints;
    t.enabled = m_pp.enabled;
    t.onChanged = m_pp.onChanged;
    t.obscureText = m_obscured;
    // The same button is passed each time, which is why setParams() neither deletes it nor adds it
    // again.
    t.suffix = m_eye;
    setParams(t);
    m_eye->setEnabled(m_pp.enabled);
    paintEye();
}

void TesmorNeuPasswordField::paintEye()
{
    const bool dk = dark(this);
    const QColor c = m_obscured ? (dk ? withAlpha(Qt::white, 180) : withAlpha(Qt::black, 160))
                                : withAlpha(scheme(this).primary, 220);
    const QString name = m_obscured ? QStringLiteral("visibility_off") : QStringLiteral("visibility");
    QIcon icon;
    const QPixmap pm = TesmorIcons::pixmap(name, c, 20, devicePixelRatioF());
    icon.addPixmap(pm, QIcon::Normal);
    icon.addPixmap(pm, QIcon::Disabled); // the icon still tells the state when inactive
    m_eye->setIcon(icon);
    m_eye->setProperty("iconName", name);
}

void TesmorNeuPasswordField::changeEvent(QEvent *e)
{
    // The icon is a pixmap already painted in a scheme colour, so it has to be rendered again when
    // the palette changes.
    if (e->type() == QEvent::PaletteChange && m_eye)
        paintEye();
    TesmorNeuTextField::changeEvent(e);
}

TesmorNeuTextField::~TesmorNeuTextField()
{
    // The children are deleted later, in QWidget's destructor, so the line edit still exists at
    // this point.
    if (m_edit)
        m_edit->removeEventFilter(this);
}
