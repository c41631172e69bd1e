/*
 * Shows one of two supplier lists, draft or primke, and redraws from DobavljaciVM at each changed
 * signal. The chosen source decides the search label, the summary, the cards and what a card's
 * menu offers: drafts can be edited and, by a manager, deleted, while primke rows lead to a dialog
 * of purchase e-mails. That dialog's body has a view model of its own and redraws apart from the
 * screen. Saving and deleting a draft run as coroutines that await the server, write a log entry
 * and then fetch the list again, checking through a QPointer whether the screen is still there.
 */
#include "ponude/screens/dobavljaci_screen.h"
#include "app/widgets/focus_in_view.h"
#include "utils/hr_format.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/list_load_failure.h"
#include "core/api/state/list_shows.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_spinner.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/ds_wrap.h"
#include "app/widgets/neu_card.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_info_pill.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_popup_menu.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/tesmor_empty_state.h"
#include "app/widgets/tesmor_list_skeleton.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "app/widgets/tesmor_segmented_pill.h"
#include "app/widgets/fade_stack.h"
#include "app/widgets/leave_guard.h"
#include "core/api/api_exception.h"
#include "db/user_activity_logger.h"
#include "core/offers/ponuda_api.h"
#include "ponude/utils/catalogue_rules.h"
#include "ponude/vm/dobavljaci_vm.h"
#include "ponude/vm/purchase_emails_vm.h"
#include "ponude/widgets/catalogue_card_list.h"
#include "ponude/widgets/catalogue_dialogs.h"
#include "app/widgets/width_switch.h"
#include "utils/coro_utils.h"
#include "utils/text_utils.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using namespace ponude::catalogue;

namespace {
const QString kAccessModule = QStringLiteral("Dobavljaci");
const QString kDobavljaciModule = QString::fromUtf8("Dobavljači");
const QString kDobavljacDocType = QString::fromUtf8("dobavljač");

// A blank text adds nothing, so a card lists only the details that exist. The text is trimmed for
// the test alone and stored as given.
void addItem(CatalogueCard &c, const QString &icon, const QString &text)
{
    if (!tesmor::trim(text).isEmpty())
        c.items.push_back({icon, text, CatalogueCard::Item::Role::muted});
}

// Absent details become empty strings, which addItem() then drops: a supplier with only a phone
// number gets a card with one item.
CatalogueCard draftCard(const Dobavljac &d)
{
    CatalogueCard c;
    c.kind = CatalogueCard::Kind::dobavljac;
    c.icon = QStringLiteral("local_shipping");
    c.title = d.naziv;
    addItem(c, QStringLiteral("person"), d.kontakt.value_or(QString()));
    addItem(c, QStringLiteral("email"), d.email.value_or(QString()));
    addItem(c, QStringLiteral("phone"), d.telefon.value_or(QString()));
    addItem(c, QStringLiteral("place"), d.adresa.value_or(QString()));
    return c;
}

CatalogueCard primkeCard(const DobavljacPrijedlog &row)
{
    CatalogueCard c;
    c.kind = CatalogueCard::Kind::primkeDobavljac;
    c.icon = QStringLiteral("receipt_long");
    c.title = row.naziv;
    addItem(c, QStringLiteral("place"), row.mjesto);
    // The number is tested before its prefix is put on, because "OIB: " in front of a blank number
    // would no longer be blank and addItem() would let it through.
    const QString oib = row.oib;
    if (!tesmor::trim(oib).isEmpty())
        c.items.push_back({QStringLiteral("badge"), QStringLiteral("OIB: ") + oib, CatalogueCard::Item::Role::muted});
    return c;
}

QColor danger() { return QColor(0xE5, 0x39, 0x35); }

// The purchase e-mails dialog's body: it redraws itself from its view model.
class PurchaseEmailsBody : public QWidget
{
public:
    // An address typed and not yet added is the one thing closing would lose
    // (an added one is stored at once).
    bool holdsATypedAddress() const { return m_input && !tesmor::isBlank(m_input->text()); }

    // The purchase addresses are shared settings: only a manager (`mayChange`)
    // is offered to add and remove them.
    PurchaseEmailsBody(PonudaApi &api, QString naziv, QString oib, bool mayChange,
                       std::function<void(QString, bool)> snack)
        : m_vm(new PurchaseEmailsVM(api, oib, this)), m_snack(std::move(snack)), m_mayChange(mayChange)
    {
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(10);
        col->addWidget(new DsText(naziv, 15, 700, onSurface(240, 230)));
        col->addWidget(new DsText(QStringLiteral("OIB: ") + oib, 13, 500, onSurface(180, 170)));
        // Only this area is emptied and refilled by render(). The heading, the input and the error
        // line stand outside it and last as long as the body, so a half-typed address survives a
        // redraw.
        m_area = new QWidget;
        m_areaBox = new QVBoxLayout(m_area);
        m_areaBox->setContentsMargins(0, 0, 0, 0);
        col->addWidget(m_area);
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        NeuFieldParams fp;
        fp.label = QStringLiteral("Dodaj e-mail");
        fp.icon = QStringLiteral("alternate_email");
        fp.keyboard = TesmorKeyboard::email;
        fp.limit = &tesmor::limits::catalogue::purchaseEmail;
        // The submitted text is ignored: addEmail() reads the field itself, which lets the Enter
        // key and the button share one path.
        fp.onSubmitted = [this](const QString &) { tesmor::fireAndForget(addEmail(), "purchase e-mails: add"); };
        m_input = new NeuField(fp);
        row->addWidget(m_input, 1);
        // Keeps the button's place in the row while render() swaps the button inside it.
        m_addHost = new QWidget;
        auto *addBox = new QVBoxLayout(m_addHost);
        addBox->setContentsMargins(0, 0, 0, 0);
        row->addWidget(m_addHost, 0, Qt::AlignBottom);
        col->addLayout(row);
        // The input row is hidden and not left out for those who may not change anything, so
        // render() and holdsATypedAddress() can use m_input without asking about rights.
        m_input->setVisible(m_mayChange);
        m_addHost->setVisible(m_mayChange);
        m_error = new DsText(QString(), 13, 500, [](const QWidget *w) {
            return TesmorMaterialTheme::scheme(TesmorTokens::isDark(w)).error;
        });
        m_error->setMaxLines(3);
        col->addWidget(m_error);
        // The first render() is called directly and comes last, since it writes to the widgets
        // made above. It needs no loaded data, so the body can be shown before load() has brought
        // any.
        connect(m_vm, &PurchaseEmailsVM::changed, this, [this] { render(); });
        render();
    }
    ~PurchaseEmailsBody() override { m_vm->dispose(); }

    // The stored addresses, asked for once before the dialog shows.
    QCoro::Task<void> load()
    {
        QCoro::Task<void> reading = m_vm->load();
        co_await reading;
    }

    NeuField *input() const { return m_input; }

private:
    QCoro::Task<void> addEmail()
    {
        QPointer<QWidget> self(this);
        // The trimmed copy is what gets sent; the field keeps its text until the server has
        // accepted it.
        const QString email = tesmor::trim(m_input->text());
        const auto snack = m_snack;
        QCoro::Task<bool> adding = m_vm->add(email);
        const bool added = co_await adding;
        // The request is not cancelled with the dialog; its updates find it gone.
        if (!self)
            co_return;
        // The code allows for a refusal without an error text; the field is pointed at only when
        // there is one to explain it.
        if (!added) {
            // The refused address is put right where it was typed.
            if (m_vm->error())
                pointAtField(m_input);
            co_return;
        }
        // Emptied only after success. From here holdsATypedAddress() is false again, so closing
        // the dialog has nothing to ask about.
        m_input->setText(QString());
        snack(QStringLiteral("E-mail dodan."), false);
    }

    // The address comes by value because the button that held it can be deleted by a redraw while
    // this waits. A failed removal gives no snack bar; an error held by the view model appears in
    // the error line through render().
    QCoro::Task<void> removeEmail(QString email)
    {
        QPointer<QWidget> self(this);
        const auto snack = m_snack;
        QCoro::Task<bool> removing = m_vm->remove(email);
        const bool removed = co_await removing;
        if (self && removed)
            snack(QStringLiteral("E-mail uklonjen."), true);
    }

    // Redraws the address area, the add button and the error line from the view model. Loading
    // comes before a load error and that before the list, so the note about having no addresses
    // appears only after a load without an error.
    void render()
    {
        // takeAt() hands over the layout item but not the widget it holds. The item can go at
        // once, while the widget waits for deleteLater(), as a click on one of these very buttons
        // may have led to this redraw.
        while (QLayoutItem *item = m_areaBox->takeAt(0)) {
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
        // While a request runs the remove buttons and the add button get no action and the input
        // is disabled, so no second change can be started from this dialog until the next redraw.
        const bool busy = m_vm->busy();
        if (m_vm->loading()) {
            auto *row = new QWidget;
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->addWidget(new DsSpinner(18, 2));
            h->addWidget(new DsText(QString::fromUtf8("Učitavam e-mailove…"), 13, 500, onSurface(190, 170)), 1);
            m_areaBox->addWidget(row);
        } else if (const std::optional<QString> loadError = m_vm->loadError()) {
            auto *t = new DsText(QString::fromUtf8("Greška pri učitavanju: ") + *loadError, 13, 500,
                                 [](const QWidget *w) { return TesmorMaterialTheme::scheme(TesmorTokens::isDark(w)).error; });
            t->setMaxLines(4);
            m_areaBox->addWidget(t);
        } else {
            if (m_vm->emails().isEmpty()) {
                m_areaBox->addWidget(
                    new DsText(QStringLiteral("Nema spremljenih e-mailova za nabavu."), 13, 500, onSurface(170, 160)));
            } else {
                auto *wrap = new DsWrap(10, 10);
                for (const QString &email : m_vm->emails()) {
                    auto *inner = new QWidget;
                    auto *h = new QHBoxLayout(inner);
                    h->setContentsMargins(0, 0, 0, 0);
                    h->setSpacing(8);
                    h->addWidget(new DsIcon(QStringLiteral("email"), 16,
                                            [](const QWidget *w) { return TesmorTokens::accent(w); }));
                    h->addWidget(new DsText(email, 13, 500, onSurface(230, 220)));
                    auto *remove = new NeuIconAction(QStringLiteral("close"), QStringLiteral("Ukloni"),
                                                     busy ? std::function<void()>() : [this, email] {
                                                         tesmor::fireAndForget(removeEmail(email),
                                                                               "purchase e-mails: remove");
                                                     },
                                                     28);
                    // The address in the object name tells these otherwise equal buttons apart.
                    remove->setObjectName(QStringLiteral("remove:") + email);
                    h->addWidget(remove);
                    // Set after addWidget() has given the button a parent; making a parentless
                    // widget visible would open it as a window of its own.
                    remove->setVisible(m_mayChange);
                    wrap->addWidget(new NeuCard(inner, NeuCard::Params{QMargins(10, 6, 6, 6), std::nullopt, 0, 12}));
                }
                m_areaBox->addWidget(wrap);
            }
        }
        m_input->setEnabled(!busy);
        if (auto *old = m_addHost->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            old->deleteLater();
        NeuPrimaryButton::Params bp;
        bp.label = busy ? QString::fromUtf8("Spremam…") : QStringLiteral("Dodaj");
        bp.icon = QStringLiteral("add");
        if (!busy)
            bp.onPressed = [this] { tesmor::fireAndForget(addEmail(), "purchase e-mails: add"); };
        auto *button = new NeuPrimaryButton(bp);
        button->setObjectName(QStringLiteral("addEmail"));
        m_addHost->layout()->addWidget(button);
        const QString errorText = m_vm->error().value_or(QString());
        m_error->setText(errorText);
        // Hidden when there is nothing to say, so an empty line takes up no room under the input.
        m_error->setVisible(!tesmor::isBlank(errorText));
    }

    PurchaseEmailsVM *m_vm;
    std::function<void(QString, bool)> m_snack;
    QWidget *m_area;
    QVBoxLayout *m_areaBox;
    NeuField *m_input;
    QWidget *m_addHost;
    DsText *m_error;
    bool m_mayChange;
};
} // namespace

DobavljaciScreen::DobavljaciScreen(PonudaApi &api, UserActivityLogger &logger, UserRights rights, QWidget *parent)
    : QWidget(parent), m_api(api), m_logger(logger), m_rights(rights), m_vm(new DobavljaciVM(api, this))
{
    setObjectName(QStringLiteral("DobavljaciScreen"));
    build();
    connect(m_vm, &DobavljaciVM::changed, this, &DobavljaciScreen::rebuild);
    // The first redraw also completes what build() leaves open: the search field has no label yet
    // and the source pill no segments, since both depend on the source.
    rebuild();
    tesmor::fireAndForget(m_vm->fetch(), "DobavljaciScreen: first load");
    QPointer<DobavljaciScreen> self(this);
    // The access entry is sent from the event loop, after the constructor has finished.
    QTimer::singleShot(0, this, [self] {
        if (self)
            tesmor::fireAndForget(
                self->m_logger.access(kAccessModule, QStringLiteral("Otvoren ekran DobavljaciScreen")),
                "DobavljaciScreen: access log");
    });
}

DobavljaciScreen::~DobavljaciScreen() { m_vm->dispose(); }

void DobavljaciScreen::build()
{
    m_add = new NeuIconAction(QStringLiteral("add_business"), QString::fromUtf8("Dodaj dobavljača"),
                              [this] { addSupplier(); });
    auto *refresh = new NeuIconAction(QStringLiteral("refresh"), QString::fromUtf8("Osvježi"), [this] {
        tesmor::fireAndForget(m_vm->fetch(), "DobavljaciScreen: refresh");
    });
    TesmorNeuAppBar::Params bar;
    bar.title = QString::fromUtf8("Dobavljači");
    bar.icon = QStringLiteral("local_shipping");
    bar.actions = {m_add, refresh};

    // Emptying the field can already reach onSearchChanged() through the signals below;
    // setSearch() and fetch() then apply the empty search directly.
    m_clear = new NeuIconAction(QStringLiteral("close"), QString::fromUtf8("Očisti"), [this] {
        m_search->setText(QString());
        m_vm->setSearch(QString());
        tesmor::fireAndForget(m_vm->fetch(), "DobavljaciScreen: clear");
    }, 28);
    NeuFieldParams fp;
    fp.icon = QStringLiteral("search");
    fp.suffix = m_clear;
    m_search = new NeuField(fp);
    // Changes of the text, the caret and the selection all come here, so onSearchChanged() is also
    // called with a text that has not changed and must cope with that.
    auto changed = [this] { m_vm->onSearchChanged(m_search->text()); };
    connect(m_search->lineEdit(), &QLineEdit::textChanged, this, changed);
    connect(m_search->lineEdit(), &QLineEdit::cursorPositionChanged, this, changed);
    connect(m_search->lineEdit(), &QLineEdit::selectionChanged, this, changed);
    m_sort = new NeuIconAction(QStringLiteral("sort"), QStringLiteral("Sortiraj"), [this] { _showSortMenu(); });
    m_source = new TesmorSegmentedPill({});
    m_pillHost = new QWidget;
    auto *pillBox = new QVBoxLayout(m_pillHost);
    pillBox->setContentsMargins(0, 0, 0, 0);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    // One row only where the search shows its label whole beside the rest.
    const auto oneRowNeeds = [this, grid] {
        // 980 is the lower bound: if the four parts and their gaps need 1100 pixels, one row
        // starts at 1100, and if they need 900, it still starts at 980. It is worked out by a
        // function because the label and the summary change with the source.
        return std::max(980, rowWidthNeeded({m_search, m_source, m_sort, m_pillHost}, grid->horizontalSpacing()));
    };
    auto *toolbar = new WidthSwitch(oneRowNeeds, [this, grid](bool wide) {
        // The widgets keep their old cells until they are removed, and a column keeps its stretch.
        // Both are cleared before either arrangement, otherwise the stretch that the narrow form
        // gives column 1 would go on widening the source pill's column in the wide one.
        for (QWidget *w : {static_cast<QWidget *>(m_search), static_cast<QWidget *>(m_source),
                           static_cast<QWidget *>(m_sort), m_pillHost})
            grid->removeWidget(w);
        for (int c = 0; c < 4; ++c)
            grid->setColumnStretch(c, 0);
        if (wide) {
            grid->addWidget(m_search, 0, 0, Qt::AlignBottom);
            grid->addWidget(m_source, 0, 1, Qt::AlignBottom);
            grid->addWidget(m_sort, 0, 2, Qt::AlignBottom);
            grid->addWidget(m_pillHost, 0, 3, Qt::AlignBottom);
            grid->setColumnStretch(0, 1);
        } else {
            // Two rows: the search spans columns 0 and 1 with the sort button in 2, and below it
            // the source takes column 0 and the summary columns 1 and 2. Column 1 gets the spare
            // width, which keeps the source at its own size.
            grid->addWidget(m_search, 0, 0, 1, 2);
            grid->addWidget(m_sort, 0, 2, Qt::AlignBottom);
            grid->addWidget(m_source, 1, 0, Qt::AlignLeft | Qt::AlignVCenter);
            grid->addWidget(m_pillHost, 1, 1, 1, 2, Qt::AlignRight);
            grid->setColumnStretch(1, 1);
        }
    });
    toolbar->setLayout(grid);
    grid->addWidget(m_search, 0, 0);
    auto *toolbarCard = new NeuCard(toolbar, NeuCard::Params{QMargins(14, 12, 14, 12), std::nullopt, 0, 18});

    m_list = new CatalogueCardList;
    // The row number counts within the list of the source on view, so the source is asked first
    // and the number is checked against that list, which may have become shorter since the cards
    // were set.
    connect(m_list, &CatalogueCardList::menuRequested, this, [this](int row, QPoint pos) {
        if (m_vm->source() == DobavljaciSource::draft) {
            if (row < 0 || row >= m_vm->draft().size())
                return;
            // A copy, so the menu and the dialogs it leads to keep working on the same supplier if
            // the list is reloaded meanwhile.
            const Dobavljac d = m_vm->draft()[row];
            QList<NeuPopupMenu::Item> items{
                {QStringLiteral("edit"), QStringLiteral("Uredi"), QStringLiteral("edit"), std::nullopt}};
            if (m_rights.isManager())
                items.append({QStringLiteral("delete"), QString::fromUtf8("Obriši"), QStringLiteral("delete"), danger()});
            NeuPopupMenu::open(m_list, pos - QPoint(200, 0), items,
                               [this, d](const QString &v) {
                                   if (v == u"edit")
                                       _showDobavljacDialog(d);
                                   else if (v == u"delete")
                                       tesmor::fireAndForget(_showDeleteDialog(d), "DobavljaciScreen: delete");
                               });
        } else {
            if (row < 0 || row >= m_vm->primke().size())
                return;
            const DobavljacPrijedlog r = m_vm->primke()[row];
            // There is a single entry, so the handler acts without looking at the key it is given.
            NeuPopupMenu::open(m_list, pos - QPoint(220, 0),
                               {{QStringLiteral("emails"), QStringLiteral("E-mailovi nabava"), QStringLiteral("email"),
                                 std::nullopt}},
                               [this, r](const QString &) {
                                   tesmor::fireAndForget(_showPrimkeSupplierEmailsDialog(r),
                                                         "DobavljaciScreen: e-mails");
                               });
        }
    });
    m_skeleton = new TesmorListSkeleton;
    m_switcher = new FadeStack(160);
    m_switcher->show(m_skeleton);
    m_failure = new ListLoadFailure([this] { tesmor::fireAndForget(m_vm->fetch(), "DobavljaciScreen: again"); });

    layoutCataloguePage(this, new TesmorNeuAppBar(bar), toolbarCard, m_switcher);
}

// Brings the page in line with the view model. The search field and the source pill are kept and
// given new parameters, the summary is made anew, and the body is chosen last from the loading
// state, the error and the number of rows.
void DobavljaciScreen::rebuild()
{
    const bool draft = m_vm->source() == DobavljaciSource::draft;
    NeuFieldParams fp = m_search->params();
    const QString label = draft ? QString::fromUtf8("Pretraži draft dobavljače (naziv / kontakt / e-mail / tel / adresa)")
                                : QString::fromUtf8("Pretraži primke dobavljače (naziv / OIB / mjesto)");
    // Equal labels are skipped, so redraws that do not follow a change of source leave the field
    // alone.
    if (fp.label != label) {
        fp.label = label;
        m_search->setParams(fp);
    }
    // Only a redraw updates the clear button, so it follows typing as soon as the view model
    // announces a change and not before.
    m_clear->setVisible(!tesmor::trim(m_search->text()).isEmpty());

    TesmorSegmentedPillParams sp;
    sp.segments = {{int(DobavljaciSource::primke), QStringLiteral("Primke"), QStringLiteral("receipt_long")},
                   {int(DobavljaciSource::draft), QStringLiteral("Draft"), QStringLiteral("note")}};
    // Set at each redraw because the source can also be changed without the pill, as addSupplier()
    // does.
    sp.value = int(m_vm->source());
    sp.accent = TesmorTokens::accent(this);
    // The segment's value travels as the enum's number and is turned back into it here. The cast
    // does not check the number, so the segments above must be built from the enum alone.
    sp.onChanged = [this](const QVariant &v) { m_vm->setSource(DobavljaciSource(v.toInt())); };
    m_source->setParams(sp);

    if (m_pill)
        m_pill->deleteLater();
    NeuInfoPill::Params pp;
    pp.rows = {InfoRow{QStringLiteral("Ukupno"), QString::fromUtf8("%1 dobavljača").arg(tesmor::formatIntHr(m_vm->shownCount())), true}};
    // Only primke rows carry an OIB, so the second figure is left out for drafts. summaryTexts()
    // repeats this condition and has to change with it.
    if (!draft)
        pp.rows.push_back(InfoRow{QStringLiteral("S OIB-om"), tesmor::formatIntHr(countWithOib(m_vm->primke())), false});
    m_pill = new NeuInfoPill(pp);
    m_pillHost->layout()->addWidget(m_pill);

    m_failure->setText(m_vm->loadError().value_or(QString()));
    // Stays the target while a load is running and listShows() does not call it a failure.
    QWidget *target = m_skeleton;
    // The error is weighed together with the loading state and whether there are rows to show.
    // Only the failed outcome is used; loading, empty and filled are told apart by the branches
    // below.
    if (listShows(m_vm->loading(), m_vm->loadError(), m_vm->shownCount() == 0) == ListShows::failed) {
        target = m_failure;
    } else if (!m_vm->loading()) {
        if (m_vm->shownCount() == 0) {
            const QString title = draft ? QString::fromUtf8("Nema draft dobavljača") : QString::fromUtf8("Nema primke dobavljača");
            // The empty panel is kept between redraws and made again only when its title changes,
            // which happens when the source does.
            if (!m_empty || m_emptyTitle != title) {
                if (m_empty)
                    m_empty->deleteLater();
                m_empty = new TesmorEmptyState(
                    {title, QString::fromUtf8("Pokušaj promijeniti pretragu ili osvježiti podatke."),
                     QStringLiteral("local_shipping"), std::nullopt, {}});
                m_emptyTitle = title;
            }
            target = m_empty;
        } else {
            // One list widget serves both sources, so its cards are set as a whole from whichever
            // is chosen. Their order must stay that of the view model's list, because the menu
            // handler uses a card's row number as an index into it.
            QList<CatalogueCard> cards;
            if (draft)
                for (const Dobavljac &d : m_vm->draft())
                    cards.push_back(draftCard(d));
            else
                for (const DobavljacPrijedlog &r : m_vm->primke())
                    cards.push_back(primkeCard(r));
            m_list->setCards(std::move(cards));
            target = m_list;
        }
    }
    m_switcher->show(target);
}

QWidget *DobavljaciScreen::clearButton() const { return m_clear; }

// Repeats the texts of the summary made in rebuild(), with the same formatting: one for draft, two
// for primke.
QStringList DobavljaciScreen::summaryTexts() const
{
    QStringList out{QString::fromUtf8("%1 dobavljača").arg(tesmor::formatIntHr(m_vm->shownCount()))};
    if (m_vm->source() == DobavljaciSource::primke)
        out << tesmor::formatIntHr(countWithOib(m_vm->primke()));
    return out;
}

bool DobavljaciScreen::showsSkeleton() const { return m_switcher->shown() == m_skeleton; }

// The panel is made only at the first empty result, so until then the pointer is null and must not
// be compared with the shown body alone.
bool DobavljaciScreen::showsEmpty() const { return m_empty && m_switcher->shown() == m_empty; }

void DobavljaciScreen::showSnack(const QString &message, bool isDanger)
{
    showNeuSnackBar(this, message, isDanger ? NeuSnackType::error : NeuSnackType::success);
}

// A new supplier is saved as a draft, so the source is switched first; the reload after saving
// then reads the list it belongs to.
void DobavljaciScreen::addSupplier()
{
    if (m_vm->source() != DobavljaciSource::draft)
        m_vm->setSource(DobavljaciSource::draft);
    _showDobavljacDialog();
}

// Offers the sort fields of the current source and, under a divider, the direction. The keys go to
// chooseSort() as they are, with "toggle" standing for the direction, so the view model has to
// know both sets of field keys and that word.
void DobavljaciScreen::_showSortMenu()
{
    const bool draft = m_vm->source() == DobavljaciSource::draft;
    const bool desc = m_vm->descending();
    QList<NeuPopupMenu::Item> items;
    if (draft)
        for (auto v : {DraftDobavljaciSortBy::naziv, DraftDobavljaciSortBy::kontakt, DraftDobavljaciSortBy::email})
            items.push_back({menuKey(v), menuLabel(v),
                             v == DraftDobavljaciSortBy::naziv ? QStringLiteral("sort_by_alpha")
                             : v == DraftDobavljaciSortBy::kontakt ? QStringLiteral("person")
                                                                   : QStringLiteral("email"),
                             std::nullopt});
    else
        for (auto v : {PrimkeDobavljaciSortBy::naziv, PrimkeDobavljaciSortBy::mjesto, PrimkeDobavljaciSortBy::oib})
            items.push_back({menuKey(v), menuLabel(v),
                             v == PrimkeDobavljaciSortBy::naziv    ? QStringLiteral("sort_by_alpha")
                             : v == PrimkeDobavljaciSortBy::mjesto ? QStringLiteral("place")
                                                                   : QStringLiteral("badge"),
                             std::nullopt});
    items.push_back(NeuPopupMenu::divider());
    // The arrow shows the direction in force and not the one a press would bring: it points down
    // while the list is descending.
    items.push_back({QStringLiteral("toggle"), directionLabel(desc),
                     desc ? QStringLiteral("arrow_downward") : QStringLiteral("arrow_upward"), std::nullopt});
    NeuPopupMenu::openBelow(m_sort, items, [this](const QString &v) { m_vm->chooseSort(v); });
}

// Serves both adding and editing. Without a supplier the fields start empty and the save creates
// one; with a supplier they are filled from it and its id goes along with the save.
void DobavljaciScreen::_showDobavljacDialog(std::optional<Dobavljac> dob)
{
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    // Makes a field, puts it at the end of the column and returns it. The limit's address is
    // handed on to the field, so pass one of the lasting catalogue limits and not a temporary.
    auto field = [col](const QString &label, const QString &icon, const std::optional<QString> &text,
                       const tesmor::limits::FieldLimit &limit, std::optional<TesmorKeyboard> keyboard = std::nullopt,
                       int lines = 1) {
        NeuFieldParams p;
        p.label = label;
        p.icon = icon;
        p.limit = &limit;
        p.keyboard = keyboard;
        p.maxLines = lines;
        auto *f = new NeuField(p);
        f->setText(text.value_or(QString()));
        col->addWidget(f);
        return f;
    };
    namespace listed = tesmor::limits::catalogue;
    // saveDialog() reads these by position: 0 name, 1 contact, 2 e-mail, 3 phone, 4 address. A
    // braced list is evaluated from left to right, so the fields also enter the column in this
    // order.
    m_dialogFields = {
        field(QStringLiteral("Naziv"), QStringLiteral("business"), dob ? std::optional<QString>(dob->naziv) : std::nullopt,
              listed::naziv),
        field(QStringLiteral("Kontakt osoba"), QStringLiteral("person"), dob ? dob->kontakt : std::nullopt,
              listed::kontakt),
        field(QStringLiteral("E-mail"), QStringLiteral("email"), dob ? dob->email : std::nullopt, listed::email,
              TesmorKeyboard::email),
        field(QStringLiteral("Telefon"), QStringLiteral("phone"), dob ? dob->telefon : std::nullopt, listed::telefon,
              TesmorKeyboard::phone),
        field(QStringLiteral("Adresa"), QStringLiteral("place"), dob ? dob->adresa : std::nullopt, listed::adresa,
              std::nullopt, 2),
    };
    QPointer<DobavljaciScreen> self(this);
    // The save action holds its own copy of the supplier, so the id is still at hand if the list
    // is reloaded while the form is open.
    m_dialog = openCatalogueFormDialog(
        this, dob ? QString::fromUtf8("Uredi dobavljača") : QString::fromUtf8("Dodaj dobavljača"),
        dob ? QStringLiteral("edit") : QStringLiteral("add"), body, 600, [self, dob]() -> QCoro::Task<void> {
            if (self)
                co_await self->saveDialog(dob);
        });
}

// Checks the texts, sends them, writes the log entry, tells the user and closes the form, in that
// order. A refusal at any check or by the server returns earlier and leaves the form open for
// another try.
QCoro::Task<void> DobavljaciScreen::saveDialog(std::optional<Dobavljac> dob)
{
    QPointer<DobavljaciScreen> self(this);
    // Refers to the form this save belongs to, even if m_dialog has been given another one by the
    // time the waits are over.
    const std::shared_ptr<CatalogueFormDialog> dialog = m_dialog;
    // Positions 0 to 4 are read below, so any other count ends the save.
    if (m_dialogFields.size() != 5)
        co_return;
    QStringList t;
    for (NeuField *f : m_dialogFields)
        t << tesmor::trim(f->text());
    // The texts are already trimmed, so a name made of blanks counts as missing.
    if (t[0].isEmpty()) {
        pointAtField(m_dialogFields[0]);
        showSnack(QStringLiteral("Naziv je obavezan."), true);
        co_return;
    }
    if (const auto refusal = NeuField::refusalOf(m_dialogFields)) {
        showSnack(*refusal, true);
        co_return;
    }
    // Taken before the first wait, along with the details below, so the log entry describes
    // exactly the texts that were sent.
    UserActivityLogger &logger = m_logger;
    const QString details = dobavljacDetails(t[0], t[1], t[2], t[3], t[4]);
    // The id is present only for an existing supplier, and this is how one call serves both adding
    // and changing.
    QCoro::Task<std::optional<QString>> saving =
        m_vm->saveDobavljac(dob ? std::optional<qint64>(dob->id) : std::nullopt, t);
    const std::optional<QString> failure = co_await saving;
    if (!self)
        co_return;
    if (failure) {
        showSnack(*failure, true);
        co_return;
    }
    // The log entry is awaited before the message, so the screen has to be checked again in either
    // branch before a snack bar is put on it.
    if (dob) {
        co_await logger.update(kDobavljaciModule, QString::fromUtf8("Ažuriran dobavljač"), details, kDobavljacDocType);
        if (!self)
            co_return;
        showSnack(QString::fromUtf8("Dobavljač ažuriran."));
    } else {
        co_await logger.create(kDobavljaciModule, QString::fromUtf8("Dodan novi dobavljač"), details, kDobavljacDocType);
        if (!self)
            co_return;
        showSnack(QString::fromUtf8("Dobavljač dodan."));
    }
    // The user may have closed the form during the waits above, so it is asked first.
    if (dialog->isOpen()) {
        dialog->close();
        tesmor::fireAndForget(m_vm->fetch(), "DobavljaciScreen: reload after save");
    }
}

// The supplier comes by value, because the id is needed after the question has been answered and
// the log details after the deletion, when the list may no longer hold the row.
QCoro::Task<void> DobavljaciScreen::_showDeleteDialog(Dobavljac dob)
{
    QPointer<DobavljaciScreen> self(this);
    const std::optional<bool> answer =
        co_await showNeuConfirmDialog(this, QString::fromUtf8("Brisanje dobavljača"), dobavljacDeleteMessage(dob),
                                      QString::fromUtf8("Obriši"), NeuDialogType::destructive);
    // Only an explicit yes goes on; a no and an empty answer both stop here.
    if (!self || answer != std::optional<bool>(true))
        co_return;
    // Read while the screen is known to exist. A successful deletion is logged even if the screen
    // has gone by then, when m_logger could no longer be reached, so the logger has to outlive the
    // screen.
    UserActivityLogger &logger = m_logger;
    QCoro::Task<std::optional<QString>> deleting = m_vm->deleteDobavljac(dob.id);
    const std::optional<QString> failure = co_await deleting;
    if (failure) {
        if (self)
            showSnack(*failure, true);
        co_return;
    }
    // Comes before the check of the screen and uses only the reference and the copied supplier, so
    // it needs nothing of the screen itself.
    co_await logger.delete_(kDobavljaciModule, QStringLiteral("Obrisan dobavljač"), dobavljacDeleteDetails(dob), kDobavljacDocType);
    if (!self)
        co_return;
    tesmor::fireAndForget(m_vm->fetch(), "DobavljaciScreen: reload after delete");
    showSnack(QString::fromUtf8("Dobavljač obrisan."), true);
}

QCoro::Task<void> DobavljaciScreen::_showPrimkeSupplierEmailsDialog(DobavljacPrijedlog row)
{
    QPointer<DobavljaciScreen> self(this);
    const QString naziv = tesmor::trim(row.naziv);
    const QString oib = tesmor::trim(row.oib);
    // The addresses are looked up by OIB, so a supplier without one gets an explanation in place
    // of the dialog. The trimmed value is tested, which makes blanks count as none.
    if (oib.isEmpty()) {
        co_await showNeuInfoDialog(this, QStringLiteral("Nema OIB-a"), noOibMessage(naziv), NeuDialogType::warning);
        co_return;
    }
    // Messages from the body appear on the screen behind the dialog. The function holds a guarded
    // pointer, so a message that arrives after the screen has gone is dropped.
    auto *body = new PurchaseEmailsBody(m_api, naziv, oib, m_rights.isManager(), [self](const QString &text, bool isDanger) {
        if (self)
            self->showSnack(text, isDanger);
    });
    // Not awaited: the dialog opens without waiting for the addresses, and the body redraws itself
    // when they arrive.
    tesmor::fireAndForget(body->load(), "purchase e-mails: load");
    NeuSoftButton::Params close;
    close.label = QStringLiteral("Zatvori");
    // "Zatvori" closes as a press outside does: a typed address is asked about.
    auto closeRef = std::make_shared<QPointer<QWidget>>();
    // The handler needs the very button it belongs to, which is made only afterwards. It therefore
    // shares a holder that is filled once the button exists.
    close.onPressed = [closeRef] {
        if (*closeRef)
            leave_guard::dismissDialogOf(*closeRef, NeuModalOverlay::False);
    };
    auto *closeButton = new NeuSoftButton(close);
    *closeRef = closeButton;
    closeButton->setObjectName(QStringLiteral("closeEmails"));
    NeuDialog::Params dp;
    dp.title = QStringLiteral("E-mailovi za nabavu");
    dp.type = NeuDialogType::info;
    dp.icon = QStringLiteral("email");
    dp.body = body;
    dp.actions = {closeButton};
    dp.maxWidth = 520;
    dp.closeResult = false;
    auto *dialog = new NeuDialog(dp);
    // The overlay may be 568 pixels wide, 48 more than the dialog's own limit of 520.
    QPointer<NeuModalOverlay> overlay =
        NeuModalOverlay::open(neuOverlayHost(this), dialog, QColor(0, 0, 0, 140), 520 + 48, 18, true);
    // The body is asked at the time of closing and through a guarded pointer, so a body already
    // deleted counts as holding nothing.
    leave_guard::guardForm(overlay->card(), [b = QPointer<PurchaseEmailsBody>(body)] { return b && b->holdsATypedAddress(); });
    // The value sent with the request is ignored; closing this way gives the result False, the
    // same one the button below the addresses passes.
    QObject::connect(dialog, &NeuDialog::closeRequested, overlay.data(), [o = overlay](std::optional<bool>) {
        if (o)
            o->dismiss(NeuModalOverlay::False);
    });
    m_emails = dialog;
    // The coroutine stays here until the overlay has closed.
    co_await neuAwaitOverlay(overlay);
}
