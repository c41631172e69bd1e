/*
 * Builds a one-row error notice: a red icon tile, the message and an info icon, all on a raised
 * surface. The constructor assembles everything once; afterwards only the text changes.
 */
#include "app/widgets/neu_error_strip.h"

#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_surface.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using tesmor::withAlpha;

NeuErrorStrip::NeuErrorStrip(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("NeuErrorStrip"));
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const QColor red = QColor::fromRgba(0xFFFF5252);
    // The style callback captures the red by value, so it stays valid if called after the
    // constructor has returned.
    row->addWidget(dsIconTile(QStringLiteral("error_outline"), 34, 20, fixedColor(red), [red](const QWidget *w) {
        return dsStyle(w, 3, 0.85, 0.18, 12, neuBase(w), withAlpha(red, 120));
    }));
    m_text = new DsText(QString(), 13, 500, onSurface(230, 220));
    m_text->setMaxLines(2);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The stretch gives the message all spare width, which keeps the info icon at the right edge.
    row->addWidget(m_text, 1);
    row->addWidget(new DsIcon(QStringLiteral("info_outline"), 20, [](const QWidget *w) { return TesmorTokens::accent(w); }));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    // The body was created without a parent; it is handed to the surface, which the layout places
    // in this strip.
    lay->addWidget(dsSurface(body, QMargins(12, 10, 12, 10), [](const QWidget *w) {
        NeuStyle s = TesmorNeuPlus::style(w, NeuState::raised, 16);
        s.setCorner(16);
        s.depth = 3.2;
        return s;
    }));
}

void NeuErrorStrip::setMessage(const QString &message) { m_text->setText(message); }
// Read back from the label, which holds the only copy of the message kept here.
QString NeuErrorStrip::message() const { return m_text->text(); }
