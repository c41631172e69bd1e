/*
 * Builds one card of the service form list and routes its presses to the callbacks in Actions. The
 * constructor lays out the texts and icons once from the form; afterwards setBusy switches the
 * spinner and the tap handler. A tap on the card runs the details callback, while the menu button
 * and the keys lead to openMenu, where the chosen entry decides which callback runs. The handlers
 * hold the card through a QPointer, so one that fires after the card is deleted does nothing.
 */
#include "servisni_obrazac/widgets/neu_servis_doc_card.h"

#include "app/widgets/shared_press_work.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_spinner.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/ds_wrap.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_popup_menu.h"
#include "servisni_obrazac/utils/servis_texts.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The line comes back without a parent, so the caller has to add it to something that takes it
// over.
QWidget *infoLine(const QString &icon, const QString &text)
{
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    h->addWidget(new DsIcon(icon, 14, onSurface(170, 160)));
    auto *t = new DsText(text, 12.6, 500, onSurface(200, 190));
    h->addWidget(t);
    return w;
}

} // namespace

// Both parameters are moved into members, so the body has to read m_form and m_actions; `form` and
// `actions` no longer hold their values there.
NeuServisDocCard::NeuServisDocCard(ServisForm form, Actions actions, bool busy, QWidget *parent)
    : NeuTapSurface(parent), m_form(std::move(form)), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("NeuServisDocCard"));
    // The style is a function of the surface, so the depth follows the hover state: 2 at rest, -5
    // under the pointer.
    setStateStyle([](const NeuTapSurface *s) {
        return dsStyle(s, s->hovered() ? -5 : 2, 0.65, 0.25, 16, neuBase(s), TesmorTokens::stroke(s));
    });
    setPadding(QMargins(14, 12, 10, 12));

    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const bool pdf = m_form.hasPdf();
    // The colour is passed as a function of the widget, so it is looked up for that widget instead
    // of being fixed here.
    ColorFn iconColor = pdf ? ColorFn([](const QWidget *w) { return TesmorTokens::iconDanger(w); }) : onSurface(160, 160);
    auto tileStyle = [](const QWidget *w) {
        return dsStyle(w, 2, 0.65, 0.25, 12, neuBase(w), TesmorTokens::stroke(w));
    };
    row->addWidget(dsIconTile(pdf ? QStringLiteral("picture_as_pdf") : QStringLiteral("description"), 40, 24,
                              iconColor, tileStyle),
                   0, Qt::AlignTop);

    auto *text = new QVBoxLayout;
    text->setSpacing(4);
    auto *title = new DsText(servis::cardTitle(m_form), 15.8, 600, onSurface(235, 225));
    title->setObjectName(QStringLiteral("cardTitle"));
    text->addWidget(title);
    const QString subtitle = servis::cardSubtitle(m_form);
    // An empty subtitle adds no label at all, which also saves the 4 px gap the layout would put
    // around it.
    if (!subtitle.isEmpty()) {
        auto *sub = new DsText(subtitle, 13.6, 400, onSurface(200, 190));
        sub->setObjectName(QStringLiteral("cardSubtitle"));
        text->addWidget(sub);
    }
    const QString place = m_form.prodajnoMjesto.isEmpty() ? servis::kDash : m_form.prodajnoMjesto;
    // The order is fixed: date, place, warranty. The lines below index into this list, so
    // infoTexts() returns exactly the texts they were given.
    m_info = {servis::listDate(m_form), place, servis::warrantyText(m_form)};
    auto *wrap = new DsWrap(14, 4);
    wrap->addWidget(infoLine(QStringLiteral("calendar_today"), m_info[0]));
    wrap->addWidget(infoLine(QStringLiteral("store"), m_info[1]));
    wrap->addWidget(infoLine(QStringLiteral("verified_user"), m_info[2]));
    text->addWidget(wrap);
    // The stretch of 1 gives the texts the spare width and keeps the menu button and the spinner
    // at the right edge.
    row->addLayout(text, 1);

    QPointer<NeuServisDocCard> self(this);
    m_menu = new NeuIconAction(QStringLiteral("more_vert"), QStringLiteral("Opcije"), [self] {
        if (self)
            self->openMenu();
    });
    // What its menu starts (a deletion) keeps it inert, on this card and on
    // one a later render makes for the same form.
    joinPressWork(m_menu, QStringLiteral("service forms: menu %1").arg(m_form.id));
    m_spinner = new DsSpinner(18);
    row->addWidget(m_menu, 0, Qt::AlignTop);
    row->addWidget(m_spinner, 0, Qt::AlignTop);
    setChild(content);
    // Has to come after the spinner is made, because setBusy uses m_spinner without a check; it
    // also sets the first tap handler.
    setBusy(busy);
    // The keys press the menu button, so they wait for its work as a click does.
    openMenuOnKeys(this, [self] {
        if (self)
            self->m_menu->tap();
    });
}

QWidget *NeuServisDocCard::menuButton() const { return m_menu; }

// Busy removes the tap handler and shows the spinner; not busy installs the handler again. The
// menu button is left as it is.
void NeuServisDocCard::setBusy(bool busy)
{
    m_busy = busy;
    m_spinner->setVisible(busy);
    if (busy) {
        setOnTap({});
    } else {
        QPointer<NeuServisDocCard> self(this);
        setOnTap([self] {
            // Busy is tested again when the tap arrives, and a card without a details callback
            // ignores it.
            if (self && !self->m_busy && self->m_actions.details)
                self->m_actions.details();
        });
    }
    setDimWhenInactive(false);
    restyle();
}

// The first text of each item is the value handed to the callback below, so it must match the
// comparisons there. An item with std::nullopt brings no colour of its own.
void NeuServisDocCard::openMenu()
{
    QList<NeuPopupMenu::Item> items{
        {QStringLiteral("details"), QStringLiteral("Detalji"), QStringLiteral("info"), std::nullopt}};
    // Without a PDF the entry is shown greyed and does nothing.
    QColor muted = TesmorTokens::textMuted(this);
    muted.setAlpha(120);
    items.push_back({QStringLiteral("pdf"), QStringLiteral("Otvori PDF"), QStringLiteral("picture_as_pdf"),
                     m_form.hasPdf() ? std::nullopt : std::optional<QColor>(muted)});
    items.push_back({QStringLiteral("delete"), QStringLiteral("Obrisi"), QStringLiteral("delete"),
                     TesmorTokens::iconDanger(this)});
    QPointer<NeuServisDocCard> self(this);
    // The grey of the PDF entry is only a colour; the hasPdf() test in here is what makes choosing
    // it do nothing.
    NeuPopupMenu::openBelow(m_menu, items, [self](const QString &value) {
        if (!self)
            return;
        if (value == u"details" && self->m_actions.details)
            self->m_actions.details();
        else if (value == u"pdf" && self->m_form.hasPdf() && self->m_actions.pdf)
            self->m_actions.pdf();
        else if (value == u"delete" && self->m_actions.remove)
            self->m_actions.remove();
    });
}
