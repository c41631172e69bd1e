/*
 * Builds the card of one offer: a tappable face holding a status icon, a column of texts and a
 * menu button. The constructor makes the whole widget tree from the offer it is given and nothing
 * here refills the texts later, so other figures need a new card. Taps and menu requests leave
 * through the onOpen and onMenu callbacks, which are looked up when the tap comes; they may be set
 * after construction or left empty. An event filter on the face keeps the card's own hover flag.
 */
#include "ponude/widgets/neu_ponuda_card.h"

#include "app/widgets/shared_press_work.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/ds_wrap.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_icon_box.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/neu_popup_menu.h"
#include "app/widgets/neu_tap_surface.h"
#include "ponude/vm/pregled_ponuda_vm.h"
#include "utils/date_range.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

const QColor kAcceptedGreen = QColor::fromRgba(TesmorTokens::successGreen);

// The widget comes back without a parent, so the caller has to place it in one; addLine below
// hands it to the wrap.
QWidget *infoLine(const QString &icon, const QString &text)
{
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    h->addWidget(new DsIcon(icon, 14, textAlpha(170)));
    h->addWidget(new DsText(text, 12.6, 500, textAlpha(200)));
    return w;
}

} // namespace

NeuPonudaCard::NeuPonudaCard(const Ponuda &offer, QWidget *parent) : QWidget(parent), m_offer(offer)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 6, 0, 6);
    auto *face = new NeuTapSurface;
    m_face = face;
    face->setStateStyle([](const NeuTapSurface *s) {
        return dsStyle(s, s->hovered() ? -5 : 2, 0.65, 0.25, 16, neuBase(s), TesmorTokens::stroke(s));
    });
    // Matches the larger depth of the style above, 5 when hovered against 2 at rest; raise both
    // together or the hover shadow outgrows its room.
    face->setShadowExtent(NeuPaint::shadowExtent(5));
    face->setPadding(QMargins(14, 12, 10, 12));
    face->setOnTap([this] {
        if (onOpen)
            onOpen();
    });
    face->installEventFilter(this);
    outer->addWidget(face);

    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    NeuIconBox::Params ip;
    ip.icon = statusIcon();
    ip.size = 40;
    ip.iconSize = 24;
    ip.corner = 12;
    ip.shape = NeuShape::flat;
    ip.iconColor = offer.prihvacena ? kAcceptedGreen : TesmorTokens::iconDanger(this);
    auto *status = new NeuIconBox(ip);
    status->setObjectName(QStringLiteral("statusIcon"));
    // Mouse events pass through the icon, and likewise through the text column, to the face behind
    // them, so a click there still opens the offer. The menu button is left without this attribute
    // because it takes its own clicks.
    status->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(status, 0, Qt::AlignTop);

    auto *col = new QWidget;
    col->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *cv = new QVBoxLayout(col);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(4);
    cv->addWidget(new DsText(QStringLiteral("Ponuda ") + offer.brojPonude, 15.8, 700, textAlpha(235)));
    cv->addWidget(new DsText(offer.kupac, 13.8, 500, textAlpha(200)));
    auto *wrap = new DsWrap(6, 10);
    const auto addLine = [&](const QString &icon, const QString &text) {
        m_infoLines << text;
        wrap->addWidget(infoLine(icon, text));
    };
    addLine(QStringLiteral("calendar_today"), tesmor::formatDateHr(offer.datum));
    addLine(QStringLiteral("timer"), PregledPonudaVM::validityText(offer));
    // The optional is tested before it is read, and an empty string counts as absent. With the
    // date and validity lines always there, a card shows two to five lines.
    if (offer.createdByName && !offer.createdByName->isEmpty())
        addLine(QStringLiteral("person"), QStringLiteral("Izradio: ") + *offer.createdByName);
    if (offer.dobavljacNaziv && !offer.dobavljacNaziv->isEmpty())
        addLine(QStringLiteral("local_shipping"), QStringLiteral("Dobavljač: ") + *offer.dobavljacNaziv);
    if (offer.vezaDokument && !offer.vezaDokument->isEmpty())
        addLine(QStringLiteral("link"), QStringLiteral("Veza: ") + *offer.vezaDokument);
    cv->addWidget(wrap);
    auto *totals = new QHBoxLayout;
    totals->setSpacing(12);
    auto *total = new DsText(QStringLiteral("Ukupno: ") + PregledPonudaVM::moneyText(offer.ukupno), 14, 700,
                             [](const QWidget *w) { return TesmorTokens::accent(w); });
    // The stretch of 1 gives the total all spare width and pushes the RUC figure to the right
    // edge.
    totals->addWidget(total, 1);
    totals->addWidget(new DsText(QStringLiteral("RUC: ") + PregledPonudaVM::moneyText(offer.ukupniRuc), 13, 600,
                                 textAlpha(200)));
    cv->addLayout(totals);
    row->addWidget(col, 1);

    auto *menu = new NeuIconAction(QStringLiteral("more_vert"), QStringLiteral("Opcije"), {}, 36);
    menu->setObjectName(QStringLiteral("cardMenu"));
    // Set after construction because the lambda needs the button's own pointer. The menu point is
    // the middle of the button's lower edge in global coordinates: a button 36 by 36 gives the
    // local point (18, 36).
    menu->setOnTap([this, menu] {
        if (onMenu)
            onMenu(menu->mapToGlobal(QPoint(menu->width() / 2, menu->height())));
    });
    m_menuButton = menu;
    // What its menu starts (a deletion) keeps it inert, on this card and on
    // one a later render makes for the same offer.
    if (m_offer.id)
        joinPressWork(menu, QStringLiteral("offers: menu %1").arg(*m_offer.id));
    row->addWidget(menu, 0, Qt::AlignTop);
    // Uses the same point as a click, so the menu opens in the same place from the keyboard.
    openMenuOnKeys(this, [this, menu] {
        if (onMenu)
            onMenu(menu->mapToGlobal(QPoint(menu->width() / 2, menu->height())));
    });
    face->setChild(body);
}

// The constructor already calls this, which works because m_offer is set in the initialiser list.
QString NeuPonudaCard::statusIcon() const
{
    return m_offer.prihvacena ? QStringLiteral("verified") : QStringLiteral("pending_actions");
}

// Only watches: the event goes on to the base class, so the face still gets its own Enter and
// Leave.
bool NeuPonudaCard::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_face && (e->type() == QEvent::Enter || e->type() == QEvent::Leave))
        m_hover = e->type() == QEvent::Enter;
    return QWidget::eventFilter(o, e);
}

