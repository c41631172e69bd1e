/*
 * Builds the card's widgets once in the constructor; afterwards sync() alone changes what they
 * show. It reads the view model and rewrites the counts, the total, the pill and the actions of
 * the five buttons. A press travels the other way: the button's action starts a coroutine on the
 * view model, and the new figures appear here at the next sync(). Both directions rely on index 0
 * being the morning and index 1 the afternoon in the count, minus and plus arrays.
 */
#include "features/daily_sales/widgets/unos/visitors_card.h"
#include "app/widgets/shared_press_work.h"
#include "utils/hr_format.h"

#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/neu_dialog.h"
#include "features/daily_sales/vm/daily_sales_vm.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_neu_button.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_pill.h"
#include "utils/coro_utils.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using tesmor::over;
using tesmor::withAlpha;

namespace {
// The value is read as alpha, red, green, blue, so the leading FF makes both colours opaque;
// E64F12 is red 230, green 79, blue 18.
const QColor kVisitorsOrange = QColor::fromRgba(0xFFE64F12);
const QColor kVisitorsRed = QColor::fromRgba(0xFFFF5252);

// The 34 x 34 minus and plus buttons of a counter.
DsNeuButton *miniIconBtn(const QString &icon, ColorFn tint, const QString &tooltip)
{
    DsNeuButton::Look l;
    l.icon = icon;
    l.fixedSize = QSize(40, 40); // the 34-pixel face and its shadow
    l.corner = 10;
    l.depths = {0, -3, 4, 3};
    // The colours are functions of the widget, so the theme is asked at each call and not frozen
    // when the button is made. They capture tint by value because they are called after this
    // function has returned.
    l.iconColor = [tint](const QWidget *w, bool active) {
        return active ? withAlpha(tint(w), 235) : withAlpha(TesmorTokens::text(w), TesmorTokens::isDark(w) ? 120 : 110);
    };
    l.border = [tint](const QWidget *w, bool active) {
        return active ? withAlpha(tint(w), TesmorTokens::isDark(w) ? 70 : 55) : withAlpha(TesmorTokens::stroke(w), 120);
    };
    auto *b = new DsNeuButton(l);
    b->setToolTip(tooltip);
    return b;
}

// One counter panel: icon and title, the count, and minus / plus.
QWidget *counterPanel(const QString &title, const QString &icon, ColorFn tint, DsText **count, DsNeuButton **minus,
                      DsNeuButton **plus)
{
    // The new widgets are handed back through the three pointer parameters, since sync() must
    // reach them later; the returned widget is only the frame around them.
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(dsIconTile(icon, 26, 16, tint, [](const QWidget *w) {
        return TesmorNeuPlus::style(w, NeuState::inset, 8);
    }));
    auto *t = new DsText(title, 12, 600, onSurface(220, 205));
    t->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The two panels share the card equally; neither title may be cut.
    t->setMinimumWidth(t->sizeHint().width());
    head->addWidget(t, 1);
    // The row has no parent widget until this call, which makes the tile and the title children of
    // body.
    col->addLayout(head);
    *count = new DsText(QStringLiteral("0"), 34, 600, onSurface(240, 230));
    (*count)->setAlignment(Qt::AlignCenter);
    col->addWidget(*count);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // Equal stretches on both sides keep the two buttons centred whatever width the panel gets.
    buttons->addStretch(1);
    *minus = miniIconBtn(QStringLiteral("remove"), [](const QWidget *) { return kVisitorsRed; }, QStringLiteral("Smanji"));
    *plus = miniIconBtn(QStringLiteral("add"), [](const QWidget *w) { return TesmorTokens::iconBrandBlue(w); },
                        QStringLiteral("Povećaj"));
    buttons->addWidget(*minus);
    buttons->addWidget(*plus);
    buttons->addStretch(1);
    col->addLayout(buttons);
    // The tint is laid over the neutral base colour, which gives each panel a faint wash of its
    // own colour, a little stronger in the dark theme.
    return dsSurface(body, QMargins(12, 12, 12, 10), [tint](const QWidget *w) {
        const bool dark = TesmorTokens::isDark(w);
        return dsStyle(w, 3, 0.85, 0.18, 16, over(withAlpha(tint(w), dark ? 14 : 10), neuBase(w)),
                       withAlpha(tint(w), dark ? 90 : 70));
    });
}
} // namespace

VisitorsCard::VisitorsCard(DailySalesVM *vm, QWidget *parent) : QWidget(parent), m_vm(vm)
{
    setObjectName(QStringLiteral("VisitorsCard"));
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    auto *header = dsCardHeader(QStringLiteral("directions_walk"), QStringLiteral("Brojač ulazaka"),
                                [](const QWidget *) { return kVisitorsOrange; });
    // Starts without text or icon; sync() fills both in from the view model's state.
    m_pill = new NeuPill(QString(), QString(), fixedColor(kVisitorsOrange));
    // The cast is unchecked: it relies on the header's layout being a horizontal box. The pill
    // lands after whatever the header already holds.
    static_cast<QHBoxLayout *>(header->layout())->addWidget(m_pill);
    col->addWidget(header);

    // Total strip.
    auto *strip = new QWidget;
    auto *srow = new QHBoxLayout(strip);
    srow->setContentsMargins(0, 0, 0, 0);
    srow->setSpacing(10);
    srow->addWidget(new DsText(QStringLiteral("UKUPNO"), 12.5, 700, onSurface(190, 175)));
    m_total = new DsText(QStringLiteral("0"), 36, 600, onSurface(240, 230));
    m_total->setAlignment(Qt::AlignCenter);
    // Only the total has a stretch, so it takes the spare width between the two labels and its
    // number is centred there.
    srow->addWidget(m_total, 1);
    srow->addWidget(new DsText(QStringLiteral("posjetitelja"), 12.5, 600, onSurface(190, 175)));
    col->addWidget(dsInset(strip, QMargins(14, 8, 14, 8), 14));

    auto *panels = new QHBoxLayout;
    panels->setSpacing(10);
    // The morning panel fills index 0 of the three arrays and the afternoon panel index 1. sync()
    // pairs the same indexes with the parts of the day, so swapping them here would make the
    // buttons change the other count.
    panels->addWidget(counterPanel(QStringLiteral("Jutro (do 13h)"), QStringLiteral("wb_sunny"),
                                   [](const QWidget *w) { return TesmorTokens::shift1(w); }, &m_count[0], &m_minus[0],
                                   &m_plus[0]),
                      1);
    panels->addWidget(counterPanel(QStringLiteral("Poslijepodne (13–19h)"), QStringLiteral("nights_stay"),
                                   [](const QWidget *w) { return TesmorTokens::shift2(w); }, &m_count[1], &m_minus[1],
                                   &m_plus[1]),
                      1);
    col->addLayout(panels);

    DsNeuButton::Look resetLook;
    resetLook.icon = QStringLiteral("restart_alt");
    resetLook.label = QStringLiteral("Resetiraj");
    resetLook.depths = {0, -3.2, 4.5, 3.5};
    resetLook.fill = [](const QWidget *w, bool) { return over(withAlpha(kVisitorsRed, TesmorTokens::isDark(w) ? 18 : 12), neuBase(w)); };
    resetLook.border = [](const QWidget *w, bool) { return withAlpha(kVisitorsRed, TesmorTokens::isDark(w) ? 85 : 70); };
    resetLook.iconColor = [](const QWidget *, bool) { return kVisitorsRed; };
    m_reset = new DsNeuButton(resetLook);
    m_reset->setObjectName(QStringLiteral("ResetVisitorsButton"));
    auto *resetRow = new QHBoxLayout;
    resetRow->addStretch(1);
    resetRow->addWidget(m_reset);
    // The group needs all five pointers, so it is made after both panels and the reset button
    // exist. Once is enough, as sync() replaces the actions and keeps the buttons.
    sharePressWork({m_minus[0], m_plus[0], m_minus[1], m_plus[1], m_reset});
    col->addLayout(resetRow);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(dsCard(body));
    // Must come last, because sync() writes to the labels, the pill and the buttons made above.
    // Without a view model it returns at once, and the counts stay at 0 and the pill empty.
    sync();
}

QString VisitorsCard::totalText() const { return m_total->text(); }
// The part is used directly as an array index, so it must be 0 or 1.
QString VisitorsCard::countText(int part) const { return m_count[part]->text(); }

void VisitorsCard::sync()
{
    if (!m_vm)
        return;
    // One copy is taken, so the two counts and their sum come from the same reading.
    const Visitors v = m_vm->visitors();
    m_count[0]->setText(tesmor::formatIntHr(v.jutro));
    m_count[1]->setText(tesmor::formatIntHr(v.poslijepodne));
    // The sum is computed here: 12 in the morning and 30 in the afternoon show 42.
    m_total->setText(tesmor::formatIntHr(v.jutro + v.poslijepodne));
    // busy() decides the pill only. The buttons follow loading() further down, so the pill can
    // read "Zaključano" while they still have their actions.
    if (m_vm->busy())
        m_pill->set(QStringLiteral("Zaključano"), QStringLiteral("lock"), onSurface(170, 155));
    else
        m_pill->set(QStringLiteral("Aktivno"), QStringLiteral("flash_on"), fixedColor(kVisitorsOrange));

    // Every counter button writes the same day's figures: they share one
    // work group (made in the constructor), so no two writes overlap; only
    // a load of the day locks them.
    const bool busy = m_vm->loading();
    // The actions stay in the buttons after this call, and the view model may be gone when one
    // runs; the guarded pointer is then null and the press does nothing.
    QPointer<DailySalesVM> vm(m_vm);
    const VisitorPart parts[2] = {VisitorPart::jutro, VisitorPart::poslijepodne};
    for (int i = 0; i < 2; ++i) {
        // Copied into each lambda, so every button keeps its own part after the loop ends.
        const VisitorPart part = parts[i];
        // During a load the action is an empty function, so a press has nothing to start. The next
        // sync() after the load puts the real action back.
        m_minus[i]->setAction(busy ? std::function<void()>() : [vm, part] {
            if (vm)
                tesmor::fireAndForget(vm->decVisitor(part), "daily sales: decVisitor");
        });
        m_plus[i]->setAction(busy ? std::function<void()>() : [vm, part] {
            if (vm)
                tesmor::fireAndForget(vm->incVisitor(part), "daily sales: incVisitor");
        });
    }
    // The question comes up later, inside a coroutine. If the card has been destroyed by then, the
    // dialog gets a null parent and not a dangling pointer.
    QPointer<VisitorsCard> self(this);
    m_reset->setAction(busy ? std::function<void()>() : [vm, self] {
        if (!vm)
            return;
        // The view model supplies the texts of the question and the card only shows it. A dialog
        // that ends without an answer counts as a no.
        tesmor::fireAndForget(vm->resetVisitors([self](QString title, QString text, QString cancel,
                                 QString confirm) -> QCoro::Task<bool> {
            Q_UNUSED(cancel); // the dialog's own cancel button reads "Odustani"
            const std::optional<bool> answer = co_await showNeuConfirmDialog(self.data(), title, text, confirm);
            co_return answer.value_or(false);
        }), "daily sales: resetVisitors");
    });
}
