/*
 * Shows the form for a goods return and passes what the user does to PovratRobeState, which holds
 * the data. Typing, picks and button presses call the state; its changed signal runs mirror, which
 * copies the values back into the widgets. Added and removed items arrive through itemInserted and
 * itemRemoving, so that their rows can be animated. The input widgets are made once in
 * buildWidgets, and arrange moves them between a wide and a narrow layout. Work that may finish
 * late holds a QPointer and checks it before touching the screen.
 */
#include "povrat_robe/screens/povrat_robe_screen.h"

#include "app/widgets/focus_in_view.h"

#include "app/theme/tesmor_tokens.h"
#include "app/widgets/shared_press_work.h"
#include "app/widgets/width_switch.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_neu_button.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/leave_guard.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/tesmor_date_pickers.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_pressable.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "app/widgets/type_ahead_field.h"
#include "povrat_robe/widgets/povrat_platform.h"
#include "utils/coro_utils.h"
#include "utils/hr_format.h"
#include "utils/text_utils.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <algorithm>

using tesmor::trim;

namespace povrat_robe {

namespace {

constexpr int kRemoveMs = 240;
constexpr int kInsertMs = 200;

DsText *sectionTitle(const QString &t) { return new DsText(t, 15, 700, plainText()); }

// Grows or shrinks `w` between no height and its natural one.
void animateHeight(QWidget *w, bool in, int ms, std::function<void()> done = {})
{
    // The natural height is measured before the cap is set. It is at least 1, so a widget with no
    // useful size hint (-1 or 0) still has two different ends to animate between.
    const int full = std::max(1, w->sizeHint().height());
    auto *anim = new QVariantAnimation(w);
    anim->setDuration(ms);
    anim->setStartValue(in ? 0 : full);
    anim->setEndValue(in ? full : 0);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    // Only the maximum height moves; the layout then gives the widget less room, and its contents
    // keep their own sizes.
    QObject::connect(anim, &QVariantAnimation::valueChanged, w, [w](const QVariant &v) { w->setMaximumHeight(v.toInt()); });
    // After growing, the cap is lifted altogether; left at the measured height, it would cut off a
    // row that later needs more. The animation is a child of `w`, so if the widget is destroyed
    // first, `done` is not called.
    QObject::connect(anim, &QVariantAnimation::finished, w, [w, in, done] {
        if (in)
            w->setMaximumHeight(QWIDGETSIZE_MAX);
        if (done)
            done();
    });
    // The cap is in place before the animation starts, so a new row does not flash at full height.
    w->setMaximumHeight(in ? 0 : full);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// One row of the item list: its face, which a long press deletes, and its
// delete button, the keyboard's way (Tab reaches it; the face hands it the
// focus). The button stands beside the face, not in it: Tab takes a face
// holding its proxy for a compound control and left its button out.
class ItemFace : public TesmorPressable
{
public:
    ItemFace(QWidget *focusTo, std::function<void()> onHeld)
    {
        setTakesFocus(false);
        setFocusProxy(focusTo);
        setOnHeld(std::move(onHeld));
    }
};

class StavkaRow : public QWidget
{
public:
    // Shows one item as it is at this moment; a row has no way to update, so a changed item needs
    // a new row. `position` counts from 1 for the badge. The button and the face end up as
    // children of the row, so their callbacks may hold `this`.
    StavkaRow(int position, const PovratStavka &s, std::function<void()> onDelete)
        : m_onDelete(std::move(onDelete))
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // Made before the face, which needs it as its focus target, but added to the layout after
        // it and so shown on its right.
        auto *del = new NeuIconAction(QStringLiteral("delete"), QStringLiteral("Obriši"), [this] {
            if (m_onDelete)
                m_onDelete();
        }, 34);
        del->setObjectName(QStringLiteral("deleteItem"));
        auto *face = new ItemFace(del, [this] {
            if (m_onDelete)
                m_onDelete();
        });
        auto *h = new QHBoxLayout(face);
        h->setContentsMargins(6, 6, 12, 6);
        h->setSpacing(12);
        auto *badgeText = new DsText(tesmor::formatIntHr(position), 13, 700, plainText());
        badgeText->setAlignment(Qt::AlignCenter);
        auto *badge = dsInset(badgeText, QMargins(8, 4, 8, 4), 10);
        badge->setMinimumWidth(40);
        h->addWidget(badge, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_name = new DsText(s.naziv, 14.5, 600, plainText());
        m_name->setMaxLines(1);
        // An item without a code shows a dash, so the second line is never just the label.
        m_code = new DsText(QStringLiteral("Šifra: ") + (s.sifra.isEmpty() ? QStringLiteral("—") : s.sifra), 12.5,
                            400, mutedTextColor());
        m_code->setMaxLines(1);
        texts->addWidget(m_name);
        texts->addWidget(m_code);
        h->addLayout(texts, 1);
        // An absent quantity is shown like 0.
        m_qty = new DsText(tesmor::formatMoneyHr(s.kolicina.value_or(0.0)), 14.5, 700, accentColor());
        h->addWidget(m_qty, 0, Qt::AlignVCenter);
        row->addWidget(face, 1);
        row->addWidget(del, 0, Qt::AlignVCenter);
    }
    // The three shown texts in one string, in the form name|Šifra: code|quantity, exactly as they
    // are on the screen.
    QString summary() const { return m_name->text() + u'|' + m_code->text() + u'|' + m_qty->text(); }

private:
    std::function<void()> m_onDelete;
    DsText *m_name, *m_code, *m_qty;
};

} // namespace

// The items, one row each in order, animated in and out.
class StavkeList : public QWidget
{
public:
    // The list keeps no items of its own, only rows. A delete is reported by index, and the rows
    // change when show is called again.
    explicit StavkeList(std::function<void(int)> onDelete) : m_onDelete(std::move(onDelete))
    {
        m_rows = new QVBoxLayout(this);
        m_rows->setContentsMargins(0, 0, 0, 0);
        m_rows->setSpacing(6);
    }
    // Rows for `items`; the row at `animateAt` grows in.
    void show(const QList<PovratStavka> &items, int animateAt = -1)
    {
        // Old rows are hidden at once, since deleteLater leaves them alive until control returns
        // to the event loop. They cannot be deleted on the spot: the rebuild may have been started
        // by a row's own delete button, whose handler is still running.
        for (StavkaRow *r : m_current) {
            r->hide();
            r->deleteLater();
        }
        m_current.clear();
        for (int i = 0; i < items.size(); ++i) {
            // The row reports the index it was built with. That holds because a change in the
            // number of items rebuilds the rows, so after a removal the next item's row carries
            // the lower index. The badge shows i + 1, so index 0 reads as 1.
            auto *row = new StavkaRow(i + 1, items[i], [this, i] {
                if (m_onDelete)
                    m_onDelete(i);
            });
            m_rows->addWidget(row);
            m_current << row;
            if (i == animateAt)
                animateHeight(row, true, kInsertMs);
        }
    }
    // A card with the bin and the removed item's name shrinks away.
    void leave(int index, const PovratStavka &item)
    {
        // The card is built from the removed item's name alone and needs nothing from its row,
        // which is already on its way out.
        auto *body = new QWidget;
        auto *h = new QHBoxLayout(body);
        h->setContentsMargins(10, 6, 10, 6);
        h->setSpacing(10);
        h->addWidget(new DsIcon(QStringLiteral("delete"), 20, [](const QWidget *w) { return TesmorTokens::iconDanger(w); }));
        auto *name = new DsText(item.naziv, 14, 600, mutedTextColor());
        name->setMaxLines(1);
        h->addWidget(name, 1);
        auto *ghost = dsInset(body, QMargins(4, 4, 4, 4), 12);
        ghost->setObjectName(QStringLiteral("leavingItem"));
        m_rows->insertWidget(std::min<int>(index, m_rows->count()), ghost);
        m_leaving << ghost;
        QPointer<QWidget> g(ghost);
        // When the height has reached 0 the card goes. It is deleted later and not at once,
        // because this callback is run by an animation that is the card's own child.
        animateHeight(ghost, false, kRemoveMs, [this, g] {
            m_leaving.removeAll(g.data());
            if (g)
                g->deleteLater();
        });
    }
    // Counts and describes the current rows only; a card that is still shrinking away is not among
    // them. mirror relies on this when it compares the number of rows with the number of items.
    QStringList summaries() const
    {
        QStringList out;
        for (StavkaRow *r : m_current)
            out << r->summary();
        return out;
    }

private:
    std::function<void(int)> m_onDelete;
    QVBoxLayout *m_rows;
    QList<StavkaRow *> m_current;
    QList<QWidget *> m_leaving;
};

} // namespace povrat_robe

using namespace povrat_robe;

// The state must exist before buildWidgets, which reads its date and ends in a mirror call. The
// signal is connected only after the widgets are built, so mirror never runs from it on missing
// ones. Whatever loadUser changed before the connection is picked up by the explicit mirror call.
PovratRobeScreen::PovratRobeScreen(PovratServices services, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PovratRobeScreen"));
    m_state = new PovratRobeState(povrat_robe::withPlatformDefaults(std::move(services), this), this, this);
    m_state->loadUser();
    buildWidgets();
    QPointer<PovratRobeScreen> self(this);
    connect(m_state, &SafeChangeNotifier::changed, this, [self] {
        if (self)
            self->mirror();
    });
    mirror();
    // A rail click, signing out or closing the window asks before typed work goes.
    QPointer<PovratRobeState> state(m_state);
    leave_guard::guardPage(this, {.hasUnsavedWork = [state] { return state && state->hasUnsavedWork(); },
                                  .message = [state] { return state ? state->unsavedWorkText() : QString(); },
                                  .save = {}});
}

// dispose runs here, while the screen's members are still intact. As a child object the state
// itself is deleted only later, by QObject's destructor.
PovratRobeScreen::~PovratRobeScreen()
{
    // A save still running finishes on its own; it touches nothing of this screen.
    m_state->dispose();
}

// The opening is logged once in the screen's life. Later show events, such as a return to this
// page, stop at the flag. The call is put off to the event loop so that the show event finishes
// first.
void PovratRobeScreen::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (m_loggedOpening)
        return;
    m_loggedOpening = true;
    QPointer<PovratRobeScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            tesmor::fireAndForget(self->m_state->logOpened(), "goods return: opened");
    });
}

// Moves the focus once the current handler has returned, so that what the handler still does, such
// as closing a suggestion list, does not take it away again. The target may have been destroyed by
// then, hence the QPointer.
void PovratRobeScreen::focusLater(QWidget *w)
{
    QPointer<QWidget> target(w);
    QTimer::singleShot(0, this, [target] {
        if (target)
            target->setFocus(Qt::OtherFocusReason);
    });
}

// Ends the choice of an article in two queued steps. The first closes the suggestion list and
// takes the focus from its field; the second puts it in the quantity. With the focus still in the
// article field, its list could open again, because these fields search on focus.
void PovratRobeScreen::afterArticlePick(TypeAheadField *field)
{
    QPointer<PovratRobeScreen> self(this);
    QPointer<TypeAheadField> f(field);
    QTimer::singleShot(0, this, [f] {
        if (f) {
            f->closeList();
            f->field()->editor()->clearFocus();
        }
    });
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->m_kolicina->editor()->setFocus(Qt::OtherFocusReason);
        // The old quantity is selected so that typing replaces it. lineEdit() may be null, so it
        // is tested first.
        if (QLineEdit *line = self->m_kolicina->lineEdit())
            line->selectAll();
    });
}

// Creates the widgets that live as long as the screen and wires them to the state; where they
// stand is decided by arrange. Most callbacks look the members up when they run, so they may name
// fields that are created further down.
void PovratRobeScreen::buildWidgets()
{
    QPointer<PovratRobeScreen> self(this);
    TesmorNeuAppBar::Params bar;
    bar.title = QStringLiteral("Povrat robe");
    bar.icon = QStringLiteral("assignment_return");
    auto *appBar = new TesmorNeuAppBar(bar);

    // Header block: icon tile, title, issuer, date button. In a narrow column
    // the date goes under the title, which wraps instead of losing its end.
    auto *hh = new QGridLayout;
    // The date button is in one of two cells: row 0, column 2 when wide, row 1, column 1 when
    // narrow. The callback looks in both, takes the button out and puts it where the new width
    // wants it. While the header is still being built both cells are empty, and it returns without
    // doing anything.
    auto *header = new WidthSwitch(420, [hh](bool wide) {
        QWidget *date = hh->itemAtPosition(0, 2) ? hh->itemAtPosition(0, 2)->widget()
                                                 : (hh->itemAtPosition(1, 1) ? hh->itemAtPosition(1, 1)->widget() : nullptr);
        if (!date)
            return;
        hh->removeWidget(date);
        if (wide)
            hh->addWidget(date, 0, 2, Qt::AlignVCenter);
        else
            hh->addWidget(date, 1, 1, Qt::AlignLeft);
    });
    header->setLayout(hh);
    m_header = header;
    hh->setContentsMargins(0, 0, 0, 0);
    hh->setHorizontalSpacing(12);
    hh->setVerticalSpacing(8);
    hh->addWidget(dsIconTile(QStringLiteral("assignment_return"), 44, 22, accentColor(), [](const QWidget *w) {
        return dsStyle(w, 3, 0.8, 0.2, 12, TesmorTokens::surface(w), TesmorTokens::stroke(w));
    }), 0, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new DsText(QStringLiteral("Podaci o povratu robe"), 16.5, 700, plainText());
    title->setMaxLines(2);
    titles->addWidget(title);
    m_izdao = new DsText(QStringLiteral("Izdao: Nepoznato"), 13, 400, mutedTextColor());
    m_izdao->setMaxLines(2);
    titles->addWidget(m_izdao);
    hh->addLayout(titles, 0, 1);
    hh->setColumnStretch(1, 1);
    DsNeuButton::Look dateLook;
    dateLook.icon = QStringLiteral("calendar_today");
    dateLook.label = m_state->datum().toString(QStringLiteral("dd.MM.yyyy"));
    m_dateButton = new DsNeuButton(dateLook);
    m_dateButton->setObjectName(QStringLiteral("dateButton"));
    // The picker runs as a coroutine, and the press does not wait for it.
    m_dateButton->setAction([self] {
        if (self)
            tesmor::fireAndForget(self->pickDate(), "goods return: date");
    });
    hh->addWidget(m_dateButton, 0, 2, Qt::AlignVCenter);

    // Supplier.
    auto *clearSupplier = new NeuIconAction(QStringLiteral("close"), QStringLiteral("Očisti"), [self] {
        if (!self)
            return;
        self->m_state->clearDobavljac();
        self->m_dobavljac->setText(QString());
        self->m_dobavljac->field()->editor()->setFocus(Qt::OtherFocusReason);
    }, 26);
    clearSupplier->setObjectName(QStringLiteral("clearSupplier"));
    TypeAheadFieldParams dp;
    dp.field.label = QStringLiteral("Dobavljač");
    dp.field.icon = QStringLiteral("local_shipping");
    dp.field.suffix = clearSupplier;
    // A supplier not in the list is added under the name typed here.
    dp.field.limit = &tesmor::limits::catalogue::naziv;
    dp.field.textInputAction = TesmorInputAction::next;
    dp.field.onChanged = [self](const QString &t) {
        if (self)
            self->m_state->setDobavljac(t);
    };
    // Enter takes the first hit if the state accepts one; otherwise the typed name stays. The
    // focus goes on to the article code in both cases.
    dp.field.onEditingComplete = [self] {
        if (!self)
            return;
        if (self->m_state->acceptFirstDobavljac()) {
            self->m_dobavljac->setText(self->m_state->dobavljac());
            self->m_dobavljac->closeList();
        }
        self->focusLater(self->m_sifra->field()->editor());
    };
    dp.emptyText = QStringLiteral("Nema pronađenih dobavljača");
    dp.searchOnFocus = true;
    // The state is held by its own QPointer across the search. After the co_await only the result
    // is used, neither the screen nor the state, since both may be gone by then. No result at all
    // (nullopt) is passed on as such and kept apart from an empty list, which means that nothing
    // matched.
    dp.search = [self](QString q) -> QCoro::Task<std::optional<QList<TypeAheadSuggestion>>> {
        if (!self)
            co_return std::nullopt;
        QPointer<PovratRobeState> st(self->m_state);
        const std::optional<QList<DobavljacHit>> found = co_await st->searchDobavljaci(q);
        if (!found)
            co_return std::nullopt;
        QList<TypeAheadSuggestion> out;
        // The last value is true for suppliers that are not from the local catalogue.
        for (const DobavljacHit &h : *found)
            out.append({h.naziv, h.subtitle(), QStringLiteral("local_shipping"), !h.local});
        co_return out;
    };
    // The index refers to the hits the state holds now. These may have been replaced by a shorter
    // list since the suggestions were drawn, so the size is checked before the hit is read.
    dp.onSelected = [self](int i) {
        if (!self || i >= self->m_state->dobavljacHits().size())
            return;
        self->m_state->pickDobavljac(self->m_state->dobavljacHits()[i]);
        self->m_dobavljac->setText(self->m_state->dobavljac());
        QPointer<TypeAheadField> f(self->m_dobavljac);
        // The list is closed in one queued step and the code field gets the focus in the next, the
        // same order as in afterArticlePick.
        QTimer::singleShot(0, self, [f] {
            if (f) {
                f->closeList();
                f->field()->editor()->clearFocus();
            }
        });
        self->focusLater(self->m_sifra->field()->editor());
    };
    m_dobavljac = new TypeAheadField(dp);
    m_dobavljac->setObjectName(QStringLiteral("dobavljacField"));
    // The clear button is hidden while the supplier field is empty.
    clearSupplier->showOnlyWithText(m_dobavljac->field()->lineEdit());

    // Note.
    NeuFieldParams np;
    np.label = QStringLiteral("Napomena");
    np.icon = QStringLiteral("sticky_note_2");
    np.maxLines = 4;
    np.limit = &tesmor::limits::povrat::napomena;
    np.onChanged = [self](const QString &t) {
        if (self)
            self->m_state->setNapomena(t);
    };
    m_napomena = new NeuField(np);
    m_napomena->setObjectName(QStringLiteral("napomenaField"));

    // Article code and name.
    auto articleSearch = [self](bool byCode) {
        return [self, byCode](QString q) -> QCoro::Task<std::optional<QList<TypeAheadSuggestion>>> {
            if (!self)
                co_return std::nullopt;
            QPointer<PovratRobeState> st(self->m_state);
            std::optional<QList<ArtiklHit>> found;
            if (byCode)
                found = co_await st->searchSifra(q);
            else
                found = co_await st->searchNaziv(q);
            if (!found)
                co_return std::nullopt;
            QList<TypeAheadSuggestion> out;
            for (const ArtiklHit &h : *found) {
                const QString sifra = h.sifra.value_or(QString());
                const QString naziv = h.naziv.value_or(QString());
                if (byCode)
                    out.append({sifra.isEmpty() ? QStringLiteral("-") : sifra, naziv, QStringLiteral("qr_code"), false});
                else
                    out.append({naziv, QStringLiteral("Šifra: ") + (sifra.isEmpty() ? QStringLiteral("-") : sifra),
                                QStringLiteral("shopping_bag"), false});
            }
            co_return out;
        };
    };
    // Builds the code field and the name field from one recipe, so they behave alike. The
    // callbacks keep `byCode` by value and find the field through m_sifra or m_naziv when they
    // run, because the field does not exist yet while its parameters are being filled.
    auto articleField = [&](bool byCode) {
        auto *clear = new NeuIconAction(QStringLiteral("close"), QStringLiteral("Očisti"), [self, byCode] {
            if (!self)
                return;
            TypeAheadField *f = byCode ? self->m_sifra : self->m_naziv;
            // As with the supplier, the state is cleared separately from the text. The list is
            // closed in a queued step, after the button's handler has returned.
            if (byCode)
                self->m_state->setSifra(QString());
            else
                self->m_state->setNaziv(QString());
            f->setText(QString());
            QPointer<TypeAheadField> fp(f);
            QTimer::singleShot(0, self, [fp] {
                if (fp)
                    fp->closeList();
            });
        }, 26);
        clear->setObjectName(byCode ? QStringLiteral("clearSifra") : QStringLiteral("clearNaziv"));
        TypeAheadFieldParams ap;
        ap.field.label = byCode ? QStringLiteral("Šifra") : QStringLiteral("Naziv artikla");
        ap.field.icon = byCode ? QStringLiteral("qr_code") : QStringLiteral("shopping_bag");
        ap.field.suffix = clear;
        ap.field.limit = byCode ? &tesmor::limits::povrat::sifra : &tesmor::limits::povrat::naziv;
        ap.field.textInputAction = TesmorInputAction::next;
        ap.field.onChanged = [self, byCode](const QString &t) {
            if (!self)
                return;
            if (byCode)
                self->m_state->setSifra(t);
            else
                self->m_state->setNaziv(t);
        };
        // A hit that is taken completes the article, so the focus skips to the quantity. Without
        // one it goes to the next field in order: from the code to the name, from the name to the
        // quantity.
        ap.field.onEditingComplete = [self, byCode] {
            if (!self)
                return;
            TypeAheadField *f = byCode ? self->m_sifra : self->m_naziv;
            const bool took = byCode ? self->m_state->acceptFirstSifra() : self->m_state->acceptFirstNaziv();
            if (took) {
                self->afterArticlePick(f);
                return;
            }
            self->focusLater(byCode ? self->m_naziv->field()->editor() : self->m_kolicina->editor());
        };
        ap.emptyText = QStringLiteral("Nema pronađenih artikala");
        ap.searchOnFocus = true;
        ap.search = articleSearch(byCode);
        ap.onSelected = [self, byCode](int i) {
            if (!self)
                return;
            // Each field has its own hits in the state, so the index must be read against the list
            // that belongs to it, and only after the size check.
            const QList<ArtiklHit> &hits = byCode ? self->m_state->sifraHits() : self->m_state->nazivHits();
            if (i >= hits.size())
                return;
            // The texts are not set here: mirror copies the code and the name from the state into
            // both fields.
            self->m_state->pickArtikl(hits[i]);
            self->afterArticlePick(byCode ? self->m_sifra : self->m_naziv);
        };
        auto *field = new TypeAheadField(ap);
        field->setObjectName(byCode ? QStringLiteral("sifraField") : QStringLiteral("nazivField"));
        clear->showOnlyWithText(field->field()->lineEdit());
        return field;
    };
    m_sifra = articleField(true);
    m_naziv = articleField(false);

    // Quantity.
    NeuFieldParams kp;
    kp.label = QStringLiteral("Količina");
    kp.icon = QStringLiteral("numbers");
    kp.keyboard = TesmorKeyboard::decimal;
    kp.textInputAction = TesmorInputAction::done;
    kp.onChanged = [self](const QString &t) {
        if (self)
            self->m_state->setKolicina(t);
    };
    // Enter in the quantity adds the item just as the button does. If the state refuses, the focus
    // stays here so that the entry can be corrected; otherwise it returns to the code for the next
    // item.
    kp.onEditingComplete = [self] {
        if (self && self->m_state->dodajStavku())
            self->focusLater(self->m_sifra->field()->editor());
    };
    m_kolicina = new NeuField(kp);
    m_kolicina->setObjectName(QStringLiteral("kolicinaField"));

    // The hosts are permanent, while the buttons in them are made by refreshButtons. The stretch
    // keeps each button at the right end.
    m_addHost = new QWidget;
    auto *ah = new QHBoxLayout(m_addHost);
    ah->setContentsMargins(0, 0, 0, 0);
    ah->addStretch(1);
    m_saveHost = new QWidget;
    auto *sh = new QHBoxLayout(m_saveHost);
    sh->setContentsMargins(0, 0, 0, 0);
    sh->addStretch(1);

    // A delete goes to the state only. The row disappears when the state reports the removal, so
    // the list cannot run ahead of the data.
    m_list = new StavkeList([self](int i) {
        if (self)
            self->m_state->obrisiStavku(i);
    });
    m_list->setObjectName(QStringLiteral("stavkeList"));
    auto *emptyText = new DsText(QStringLiteral("Nema stavki. Dodajte stavku desno gore."), 13.5, 400, mutedTextColor());
    emptyText->setObjectName(QStringLiteral("emptyItemsText"));
    m_emptyText = emptyText;

    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("povratPage"));
    m_pageLayout = new QVBoxLayout(m_page);
    // The bottom margin of 120 px exceeds the 58 + 18 = 76 px that the floating button takes from
    // the lower edge, so the last card can be scrolled clear of it.
    m_pageLayout->setContentsMargins(16, 12, 16, 120);
    m_pageLayout->setSpacing(14);
    m_scroll = new QScrollArea;
    m_scroll->setWidget(m_page);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));

    TesmorScreenShell::Params shellParams;
    shellParams.appBar = appBar;
    shellParams.body = m_scroll;
    auto *shell = new TesmorScreenShell(shellParams);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(shell);

    DsNeuButton::Look fab;
    fab.icon = QStringLiteral("save");
    fab.iconSize = 24;
    fab.corner = 28;
    fab.fixedSize = QSize(58, 58);
    fab.padding = QMargins(0, 0, 0, 0);
    fab.iconColor = [](const QWidget *w, bool) { return TesmorTokens::accent(w); };
    // The button is a direct child of the screen and in no layout, so it stays put while the page
    // scrolls. resizeEvent places it, and refreshButtons gives it its action.
    m_fab = new DsNeuButton(fab, this);
    m_fab->setObjectName(QStringLiteral("floatingSave"));
    m_fab->setToolTip(QStringLiteral("Spremi dokument"));
    // Starts wide without knowing the width; the first resize event switches to the narrow layout
    // if needed. This must come last, as it places the widgets made above.
    arrange(true);
}

// Rebuilds the frames around the permanent widgets for one of the two layouts. The widgets
// themselves are moved, not made again, so texts already typed survive a change of width.
void PovratRobeScreen::arrange(bool wide)
{
    m_wide = wide;
    m_arranged = true;
    // Whatever must survive the switch belongs in this list. The widgets are taken out of their
    // cards first, because deleting a card deletes the children still inside it.
    QList<QWidget *> keep{m_header,   m_dobavljac, m_napomena, m_saveHost, m_sifra,
                          m_naziv,    m_kolicina,  m_addHost,  m_list,     m_emptyText};
    for (QWidget *w : keep)
        w->setParent(nullptr);
    // One frame may stand inside another, as the cards do in the wide row. The QPointers turn null
    // for frames that went with their parent, so nothing is deleted twice.
    for (const QPointer<QWidget> &f : m_frames)
        if (f)
            delete f.data();
    m_frames.clear();
    clearLayout(m_pageLayout);

    // The floating save button stands at the page's right edge: the action
    // rows and the items' quantities and delete buttons that end there keep
    // out of its lane (its 58 + 18 less the page's and the card's 32, and a
    // gap), so no scroll hides "Dodaj stavku", "Spremi dokument" or an item's
    // quantity under it.
    constexpr int fabLane = 56;
    // Worked out: 58 + 18 - 32 = 44, and a gap of 12 makes 56. In the wide layout the save row
    // stands in the left column, away from the floating button, and needs no margin.
    m_addHost->layout()->setContentsMargins(0, 0, fabLane, 0);
    m_list->setContentsMargins(0, 0, fabLane, 0);
    m_saveHost->layout()->setContentsMargins(0, 0, wide ? 0 : fabLane, 0);

    // The current parameters are copied and only the line count is changed, so the label, the
    // limit and the callback stay.
    NeuFieldParams np = m_napomena->params();
    np.maxLines = wide ? 4 : 2;
    m_napomena->setParams(np);

    // A column is not recorded in m_frames: it is placed in a card or a row that is, and is
    // deleted together with it.
    auto column = [](std::initializer_list<QWidget *> ws, int spacing = 10) {
        auto *w = new QWidget;
        auto *v = new QVBoxLayout(w);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(spacing);
        for (QWidget *x : ws)
            v->addWidget(x);
        return w;
    };
    // Each card is recorded so that the next arrange can delete it. A card made without this would
    // stay behind in the page.
    auto card = [this](QWidget *body) {
        auto *c = dsCard(body, nullptr, 16);
        m_frames << c;
        return c;
    };
    auto entryFields = [&]() -> QWidget * {
        auto *w = new QWidget;
        if (wide) {
            // The code and the name on one line, the quantity and "Dodaj
            // stavku" under them: three fields on one line left the code too
            // narrow to show "PV-12345" beside a column of 300 px.
            auto *g = new QGridLayout(w);
            g->setContentsMargins(0, 0, 0, 0);
            g->setHorizontalSpacing(10);
            g->setVerticalSpacing(10);
            g->addWidget(m_sifra, 0, 0);
            g->addWidget(m_naziv, 0, 1);
            g->addWidget(m_kolicina, 1, 0);
            g->addWidget(m_addHost, 1, 1, Qt::AlignVCenter);
            g->setColumnStretch(0, 2);
            g->setColumnStretch(1, 3);
        } else {
            auto *v = new QVBoxLayout(w);
            v->setContentsMargins(0, 0, 0, 0);
            v->setSpacing(10);
            v->addWidget(m_sifra);
            v->addWidget(m_naziv);
            v->addWidget(m_kolicina);
        }
        return w;
    };
    // In the wide layout entryFields has already placed m_addHost beside the quantity; in the
    // narrow one it leaves it out, and the host goes under the fields here.
    QWidget *entryCard = wide ? card(column({sectionTitle(QStringLiteral("Stavka povrata")), entryFields()}, 12))
                              : card(column({sectionTitle(QStringLiteral("Stavka povrata")), entryFields(), m_addHost}, 12));
    m_itemsCard = card(column({m_list}));
    m_itemsCard->setObjectName(QStringLiteral("itemsCard"));
    if (wide) {
        QWidget *left = card(column({m_header, sectionTitle(QStringLiteral("Dobavljač")), m_dobavljac,
                                     sectionTitle(QStringLiteral("Napomena")), m_napomena, m_saveHost},
                                    12));
        // Only the wide layout has a card for the empty text. The narrow one sets the pointer to
        // null, which mirror and showsEmptyText test before using it.
        m_emptyCard = card(column({m_emptyText}));
        m_emptyCard->setObjectName(QStringLiteral("emptyCard"));
        auto *right = column({entryCard, m_itemsCard, m_emptyCard}, 14);
        auto *row = new QWidget;
        m_frames << row;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(14);
        // The columns share the width 3 to 6: of 900 px, about 300 go to the left and 600 to the
        // right. Aligned to the top, the shorter column is not stretched to the height of the
        // other.
        h->addWidget(left, 3, Qt::AlignTop);
        h->addWidget(right, 6, Qt::AlignTop);
        m_pageLayout->addWidget(row);
    } else {
        m_emptyCard = nullptr;
        m_pageLayout->addWidget(card(m_header));
        m_pageLayout->addWidget(card(column({sectionTitle(QStringLiteral("Dobavljač")), m_dobavljac}, 12)));
        m_pageLayout->addWidget(entryCard);
        m_pageLayout->addWidget(m_itemsCard);
        m_pageLayout->addWidget(card(column({m_napomena, m_saveHost}, 12)));
    }
    m_pageLayout->addStretch(1);
    if (!wide)
        m_emptyText->setParent(m_page); // kept for the wide layout, not shown here
    // Taking a widget from its parent hides it, and adding it to a layout does not undo that, so
    // each one has to be shown again.
    for (QWidget *w : keep)
        if (w != m_emptyText || wide)
            w->show();
    m_emptyText->setVisible(wide);
    // The item cards are new and do not know yet whether there are items; mirror sets their
    // visibility.
    mirror();
}

// The layout is rebuilt only when the width crosses kWideFrom, not on each resize. The floating
// button is placed every time, 18 px from the right and lower edges: in a screen of 1000 x 700 a
// 58 px button starts at 924, 624. It is raised so that the page does not cover it.
void PovratRobeScreen::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    const bool wide = width() >= kWideFrom;
    if (wide != m_wide)
        arrange(wide);
    const QSize fs = m_fab->sizeHint();
    m_fab->setGeometry(width() - 18 - fs.width(), height() - 18 - fs.height(), fs.width(), fs.height());
    m_fab->raise();
}

// Copies the state into the widgets, never the other way, and may run at any time. A text is set
// only when it differs, so the field being typed in keeps its cursor. The supplier is compared
// without outer spaces as well: a space just typed at the end of a name is not taken away while
// the user goes on to the next word.
void PovratRobeScreen::mirror()
{
    const PovratRobeState &st = *m_state;
    m_izdao->setText(QStringLiteral("Izdao: ") + st.izdavateljText());
    const QString date = st.datum().toString(QStringLiteral("dd.MM.yyyy"));
    if (m_dateButton->label() != date)
        m_dateButton->setLabel(date);
    // setText is no edit: the fields follow resets and picks without a search.
    if (m_dobavljac->text() != st.dobavljac() && trim(m_dobavljac->text()) != trim(st.dobavljac()))
        m_dobavljac->setText(st.dobavljac());
    if (m_napomena->text() != st.napomena())
        m_napomena->setText(st.napomena());
    if (m_sifra->text() != st.sifra())
        m_sifra->setText(st.sifra());
    if (m_naziv->text() != st.naziv())
        m_naziv->setText(st.naziv());
    st.kolicina().showIn(m_kolicina);
    const bool any = !st.stavke().isEmpty();
    // The rows are rebuilt only when their number is wrong or there are no items. After
    // itemInserted has drawn 3 rows for 3 items the numbers agree, and the row that is growing in
    // is left alone; a rebuild here would cut its animation short.
    if (m_list->summaries().size() != st.stavke().size() || !any)
        m_list->show(st.stavke());
    m_itemsCard->setVisible(any);
    if (m_emptyCard)
        m_emptyCard->setVisible(!any);
    refreshButtons();
}

// Runs at the end of each mirror call, so it has to be cheap when nothing has changed: the add
// button is replaced only when canAddItem flips, and the save button is made on the first call.
void PovratRobeScreen::refreshButtons()
{
    QPointer<PovratRobeScreen> self(this);
    const bool canAdd = m_state->canAddItem();
    const QString addKey = canAdd ? QStringLiteral("on") : QStringLiteral("off");
    if (addKey != m_addKey) {
        m_addKey = addKey;
        // The old button may be the one being pressed right now, since adding an item changes the
        // state and leads back here. It is therefore hidden at once and deleted only after its
        // handler has returned.
        if (m_addButton) {
            m_addButton->hide();
            m_addButton->deleteLater();
        }
        NeuPrimaryButton::Params p;
        p.label = QStringLiteral("Dodaj stavku");
        p.icon = QStringLiteral("add");
        // Without a complete item the button gets no handler. A press that adds one sends the
        // focus back to the code, like Enter in the quantity field.
        if (canAdd)
            p.onPressed = [self] {
                if (self && self->m_state->dodajStavku())
                    self->focusLater(self->m_sifra->field()->editor());
            };
        m_addButton = new NeuPrimaryButton(p);
        m_addButton->setObjectName(QStringLiteral("addButton"));
        m_addHost->layout()->addWidget(m_addButton);
    }
    if (!m_saveButton) {
        // Made once: the button and its floating twin share one work group,
        // so a press of either keeps both inert (and turning) until the save
        // it started has ended; no render replaces them meanwhile.
        auto save = [self] {
            if (self)
                tesmor::fireAndForget(self->m_state->spremi(), "goods return: save");
        };
        NeuPrimaryButton::Params p;
        p.label = QStringLiteral("Spremi dokument");
        p.runningLabel = QStringLiteral("Spremanje…");
        p.icon = QStringLiteral("save");
        p.onPressed = save;
        m_saveButton = new NeuPrimaryButton(p);
        m_saveButton->setObjectName(QStringLiteral("saveButton"));
        m_saveHost->layout()->addWidget(m_saveButton);
        // The floating button gets its action here and not where it is made, because both buttons
        // must run the same save before they are joined.
        m_fab->setAction(save);
        sharePressWork({m_saveButton, m_fab});
    }
}

// Offers dates from 1 January 2020 to 1 January 2100, starting from the state's current one. The
// screen may be closed while the picker is open, so `self` is checked before the state is touched.
// A picker closed without a choice leaves the date as it was.
QCoro::Task<void> PovratRobeScreen::pickDate()
{
    QPointer<PovratRobeScreen> self(this);
    const QDateTime first(QDate(2020, 1, 1), QTime(0, 0));
    const QDateTime last(QDate(2100, 1, 1), QTime(0, 0));
    const QDateTime initial(m_state->datum(), QTime(0, 0));
    const std::optional<QDateTime> chosen = co_await showTesmorNeuDatePicker(this, first, initial, last);
    if (self && chosen)
        self->m_state->setDatum(chosen->date());
}

// Translates the state's field name into the widget that shows it. The casts give the branches one
// common pointer type, which the conditional needs. A name that matches none of the five yields
// null.
void PovratRobeScreen::pointAt(const QString &field)
{
    QWidget *w = field == povrat_form::dobavljac ? static_cast<QWidget *>(m_dobavljac)
                 : field == povrat_form::sifra   ? static_cast<QWidget *>(m_sifra)
                 : field == povrat_form::naziv   ? static_cast<QWidget *>(m_naziv)
                 : field == povrat_form::kolicina ? static_cast<QWidget *>(m_kolicina)
                 : field == povrat_form::napomena ? static_cast<QWidget *>(m_napomena)
                                                  : nullptr;
    pointAtField(w);
}

// The time grows by 60 ms for each character, within 3 to 10 seconds: 20 characters give 1200 ms
// and are raised to 3000, 100 give 6000, and 200 give 12000 and are cut to 10000. Any kind other
// than success is shown as an error.
void PovratRobeScreen::showSnack(const QString &message, PovratSnack kind)
{
    // A message that names a file stays long enough to read its path.
    const int readingMs = std::clamp(int(message.size()) * 60, 3000, 10000);
    showNeuSnackBar(this, message, kind == PovratSnack::success ? NeuSnackType::success : NeuSnackType::error,
                    readingMs);
}

// The new item must already be in the state's list at `index`. The rows are all rebuilt, but only
// the new one grows in.
void PovratRobeScreen::itemInserted(int index)
{
    m_list->show(m_state->stavke(), index);
}

// `item` is handed over separately because the state's list no longer has it, and the leaving card
// still needs its name.
void PovratRobeScreen::itemRemoving(int index, const PovratStavka &item)
{
    // The state has already dropped it: the rows are rebuilt without it.
    QList<PovratStavka> rest = m_state->stavke();
    m_list->show(rest);
    m_list->leave(index, item);
}

QStringList PovratRobeScreen::rowTexts() const { return m_list->summaries(); }
// Both tests use isHidden, which tells whether the card itself was hidden. isVisible would also be
// false whenever the whole screen is not on display.
bool PovratRobeScreen::showsEmptyText() const { return m_emptyCard && !m_emptyCard->isHidden(); }
bool PovratRobeScreen::showsItemsCard() const { return m_itemsCard && !m_itemsCard->isHidden(); }
