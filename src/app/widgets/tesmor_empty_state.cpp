/*
 * Builds a centred message panel once, in the constructor: a sunken icon disc, a title, and a
 * message and a button when they are given, stacked in a column inside a raised frame. The texts
 * and the icon are fixed from then on; a different message needs a new widget. Colours do follow
 * the theme, because the labels rewrite their palette when it changes and the disc looks its
 * colours up while painting. A part that is left out keeps its member null, and the accessors
 * report it that way.
 */
#include "app/widgets/tesmor_empty_state.h"

#include "app/theme/tesmor_neu_plus.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_paint_util.h"
#include "utils/text_utils.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

using namespace tesmor::ui;
using tesmor::withAlpha;

namespace {
// The widest the panel's texts run (the panel's 520 less its padding).
constexpr int kPanelTextWidth = 520 - 2 * 22;

class Text : public QLabel
{
public:
    Text(const QString &t, double px, int weight, double lh, int alpha) : QLabel(t), m_alpha(alpha)
    {
        setFont(typeface(px, weight));
        setAlignment(Qt::AlignHCenter);
        setWordWrap(true);
        Q_UNUSED(lh);
        recolour();
    }
    // As wide as the text on one line, up to the panel's text width: a
    // word-wrapped label's own hint is a narrow guess that squeezed the
    // panel and cut its lines.
    QSize sizeHint() const override
    {
        // Two spare pixels keep a text measured at its exact width from wrapping. A text 100 wide
        // asks for 102; one 600 wide asks for 476 and wraps there.
        const int oneLine = fontMetrics().horizontalAdvance(text()) + 2;
        const int w = std::min(oneLine, kPanelTextWidth);
        return QSize(w, heightForWidth(w));
    }
    void recolour()
    {
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, onSurface(this, m_alpha));
        setPalette(pal);
    }

protected:
    void changeEvent(QEvent *e) override
    {
        if (e->type() == QEvent::PaletteChange) {
            // Our own setPalette also lands here; recolour only on theme switches.
            const QColor want = onSurface(this, m_alpha);
            // The comparison ends the recursion: recolour() changes the palette, which re-enters
            // this handler, and the nested call finds the colour already right.
            if (palette().color(QPalette::WindowText) != want)
                recolour();
        }
        QLabel::changeEvent(e);
    }

private:
    int m_alpha;
};

class Disc : public QWidget
{
public:
    explicit Disc(QString icon) : m_icon(std::move(icon))
    {
        // The face is 50 across, the 26 icon plus 12 on either side, and the shadow needs its
        // extent around that. paintEvent() takes the same extent off again to find the face.
        const int e = NeuPaint::shadowExtent(TesmorNeuTheme::of(nullptr).depth);
        setFixedSize(26 + 24 + 2 * e, 26 + 24 + 2 * e);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int e = NeuPaint::shadowExtent(TesmorNeuTheme::of(nullptr).depth);
        const QRectF face = QRectF(rect()).adjusted(e, e, -e, -e);
        NeuPaint::surface(p, face, TesmorNeuPlus::style(this, NeuState::inset, 999), dark(this));
        drawIcon(p, face, m_icon, 26, withAlpha(TesmorTokens::accent(this), 220));
    }

private:
    QString m_icon;
};
} // namespace

TesmorEmptyState::TesmorEmptyState(const TesmorEmptyStateParams &p, QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);
    // The column and its children are made without a parent; the layouts and the frame take them
    // over as they are added.
    auto *col = new QWidget;
    auto *l = new QVBoxLayout(col);
    l->setContentsMargins(22, 20, 22, 20);
    l->setSpacing(0);
    l->addWidget(new Disc(p.icon), 0, Qt::AlignHCenter);
    l->addSpacing(12);
    l->addWidget(new Text(p.title, 16, 600, 0, 235));
    if (!tesmor::isBlank(p.message)) {
        l->addSpacing(8);
        m_message = new Text(p.message, 13.5, 400, 1.3, 160);
        l->addWidget(m_message);
    }
    if (p.actionLabel && p.onAction) {
        l->addSpacing(14);
        NeuPrimaryButton::Params bp;
        bp.label = *p.actionLabel;
        bp.onPressed = p.onAction;
        bp.icon = QStringLiteral("refresh");
        m_button = new NeuPrimaryButton(bp);
        l->addWidget(m_button);
    }
    auto *frame = TesmorNeuPlus::frame(col, this, QMargins(), NeuState::raised, 18);
    // The limit applies to the face, so the shadow on both sides is added to it. Less the column's
    // 22 px margins, 520 leaves the texts their 476.
    frame->setMaximumWidth(520 + 2 * frame->shadowExtent());
    outer->addWidget(frame, 0, Qt::AlignCenter);
}
