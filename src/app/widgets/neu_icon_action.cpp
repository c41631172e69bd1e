/*
 * A square push button that shows a single icon on a soft-shadow surface. The surface takes the
 * presses and gets its depth from targetDepth(), while a child widget on top paints the icon. That
 * child asks the button for icon and colour at each paint, so the setters only store a value and
 * request a repaint.
 */
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/tesmor_paint_util.h"

#include <QLineEdit>
#include <QPainter>

using namespace tesmor::ui;

namespace {
constexpr double kIconDepth = 2;

class IconFace : public QWidget
{
public:
    IconFace(NeuIconAction *owner, double size) : QWidget(owner), m_owner(owner), m_size(size)
    {
        // Lets presses through to the button underneath, which this face covers.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(int(size), int(size));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The icon of an icon box: 2 deep. Embossed as deep as the theme (6),
        // its light and dark copies stood a pixel apart and blurred it.
        NeuPaint::embossedIcon(p, rect(), m_owner->icon(), 20, m_owner->iconColor(), kIconDepth, 0.25, dark(this));
    }

private:
    NeuIconAction *m_owner;
    double m_size;
};
} // namespace

NeuIconAction::NeuIconAction(const QString &icon, const QString &tooltip, std::function<void()> onPressed, double size,
                             QWidget *parent)
    : NeuTapSurface(parent), m_icon(icon), m_size(size)
{
    setToolTip(tooltip);
    setShadowExtent(NeuPaint::shadowExtent(4));
    setChild(new IconFace(this, size));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setStateStyle([](const NeuTapSurface *s) {
        // The cast holds because the button installs this function on itself only.
        auto *self = static_cast<const NeuIconAction *>(s);
        return surfaceStyle(baseColor(s), self->targetDepth(), themeIntensity(s), 0.25, 14,
                            TesmorTokens::stroke(s), 1);
    });
    setOnTap(std::move(onPressed));
    adjustSize();
}

void NeuIconAction::setIcon(const QString &icon)
{
    m_icon = icon;
    if (child())
        child()->update();
}

// Sinks while pressed, as every soft-shadow push button does.
double NeuIconAction::targetDepth() const
{
    if (!active())
        return 0;
    return pressed() ? -4 * 0.5 : 4;
}

void NeuIconAction::setIconColor(ColorFn color)
{
    m_iconColor = std::move(color);
    update();
}

// The function is asked at each paint, so its colour can follow the theme; without one the
// secondary colour is used.
QColor NeuIconAction::iconColor() const { return m_iconColor ? m_iconColor(this) : secondary(this); }

void NeuIconAction::showOnlyWithText(QLineEdit *edit)
{
    // Keeps the button's place in the layout while it is hidden, so the text beside it does not
    // jump.
    QSizePolicy keep = sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    setSizePolicy(keep);
    setVisible(!edit->text().isEmpty());
    // textChanged also covers text set or cleared by code, which textEdited would miss.
    connect(edit, &QLineEdit::textChanged, this, [this](const QString &t) { setVisible(!t.isEmpty()); });
}
