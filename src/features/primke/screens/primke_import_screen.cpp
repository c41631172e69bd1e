/*
 * Builds the goods-receipts screen and keeps it in step with its view model. The constructor lays
 * out the import card, key figures, supplier tiles and document table in one scrolling column,
 * with a drag hint and an upload overlay above it. User actions go to PrimkeImportVM or its import
 * flow, whose changed signal runs sync(), and sync() copies the current state into the widgets.
 * The error strip and the supplier grid are remade only when what they depend on differs from what
 * they last showed. File drags reach the body and come back through eventFilter(), while a tapped
 * supplier or document pushes a details page on the page stack.
 */
#include "features/primke/screens/primke_import_screen.h"
#include "utils/hr_format.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/analysis/analysis_widgets.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/focus_in_view.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/list_load_failure.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_progress_indeterminate.h"
#include "app/widgets/neu_search_field.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/neu_tap_surface.h"
#include "app/widgets/neu_upload_overlay.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/tesmor_kpi_wrap.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "features/primke/data/primke_api.h"
#include "features/primke/screens/primka_details_screen.h"
#include "features/primke/screens/supplier_primke_details_screen.h"
#include "features/primke/utils/primke_view_logic.h"
#include "features/primke/vm/primke_import_vm.h"
#include "features/primke/widgets/primke_docs_table_card.h"
#include "features/primke/widgets/primke_import_card.h"
#include "features/primke/widgets/primke_ui_bits.h"
#include "utils/coro_utils.h"
#include "utils/text_utils.h"

#include <QDragEnterEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <map>

namespace {

// The accent wash with a sunk plate in its centre while files hover over the body.
class DragHint : public QWidget
{
public:
    // Mouse events pass through to the content beneath, so the hint never takes a click from it.
    explicit DragHint(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    QString text;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor wash = TesmorTokens::accent(this);
        // Alpha 26 of 255 is about a tenth, so the content stays readable under the wash.
        wash.setAlpha(26);
        p.fillRect(rect(), wash);
        const QFont f = TesmorMaterialTheme::font(14, 600);
        const double tw = QFontMetricsF(f).horizontalAdvance(text);
        // The plate is as wide as the text plus 24 on each side and 56 high, centred on the
        // widget. In a body of 1000 by 600, a text 200 wide gives a plate of 248 by 56 at (376,
        // 272).
        const QRectF face(width() / 2.0 - (tw + 48) / 2, height() / 2.0 - 28, tw + 48, 56);
        NeuStyle s = TesmorNeuPlus::style(this, NeuState::inset, 18);
        NeuPaint::surface(p, face, s, TesmorTokens::isDark(this));
        p.setFont(f);
        p.setPen(TesmorTokens::text(this));
        p.drawText(face, Qt::AlignCenter, text);
    }
};

// A column that keeps the content's width within the screen's limits.
class CentredColumn : public QWidget
{
public:
    CentredColumn(QWidget *content, QWidget *parent = nullptr) : QWidget(parent), m_content(content)
    {
        content->setParent(this);
    }
    int maxWidth() const { return width() >= 1200 ? 1600 : 1300; }
    bool hasHeightForWidth() const override { return true; }
    // The 14 is the gap above the content and must match the offset in place(); the 24 is the gap
    // below it. Both this and place() go through inner(), so the height asked for is the height
    // the content then gets.
    int heightForWidth(int w) const override { return m_content->heightForWidth(inner(w)) + 14 + 24; }
    QSize sizeHint() const override { return QSize(900, heightForWidth(width())); }
    // A resizable scroll area does not shrink its widget below this size. Reporting the full
    // content height here makes a long page scroll instead of being pressed into the viewport.
    QSize minimumSizeHint() const override { return QSize(320, heightForWidth(width())); }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    // The content's height changes with what it shows (the supplier tiles
    // built once a load arrives, a grid shown again): its layout asks here,
    // where no layout of ours would hear it. Without placing it again the
    // content kept the height of before and squeezed the tiles onto each other.
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::LayoutRequest) {
            place();
            // The size hints are worked out from the content, so the scroll area has to be told to
            // ask for them again; otherwise its range would stay at the old height.
            updateGeometry();
        }
        return QWidget::event(e);
    }

private:
    void place()
    {
        const int w = inner(width());
        m_content->setGeometry((width() - w) / 2, 14, w, m_content->heightForWidth(w));
    }
    // Turns a column width into a content width: take off the side gaps, cap the result, and never
    // go below 280. A width of 1000 gives 968 with 16 on each side; 1800 is capped at 1600, which
    // place() centres with 100 on each side; 300 would give 276 and is raised to 280.
    int inner(int w) const
    {
        const int side = w >= 900 ? 16 : 12;
        return std::max(280, std::min(w - 2 * side, w >= 1200 ? 1600 : 1300));
    }
    QWidget *m_content;
};

// A vertical box whose height follows its width (for the centred column).
class Stack : public QWidget
{
public:
    Stack() { m_layout = new QVBoxLayout(this), m_layout->setContentsMargins(0, 0, 0, 0), m_layout->setSpacing(12); }
    QVBoxLayout *box() const { return m_layout; }
    bool hasHeightForWidth() const override { return true; }
    // CentredColumn asks with the inner width before it sets the geometry, so the answer has to be
    // worked out for w and not for the present width.
    int heightForWidth(int w) const override { return m_layout->totalHeightForWidth(w); }

private:
    QVBoxLayout *m_layout;
};

} // namespace

// The order at the end matters. sync() touches nearly every widget made here, so it can run only
// once they all exist, and init() comes after the changed signal is connected so that whatever it
// announces reaches the screen.
PrimkeImportScreen::PrimkeImportScreen(PrimkeApi &api, Preferences &prefs, QWidget *parent)
    : QWidget(parent), m_api(api)
{
    setObjectName(QStringLiteral("PrimkeImportScreen"));
    m_vm = new PrimkeImportVM(api, prefs, nullptr, this);
    m_vm->importFlow().setUi(analysis_ui::importUi(this, QStringLiteral("Primke"),
                                                   QStringLiteral("Odaberi datoteke primki")));
    QPointer<PrimkeImportScreen> self(this);
    // Starts a piece of view-model work without waiting for it, and does nothing once the screen
    // is gone. make must be a plain lambda that returns the work, not a coroutine itself: it is a
    // local copy here, so its captures end when run returns.
    auto run = [self](auto make, const char *what) {
        if (self)
            tesmor::fireAndForget(make(self->m_vm), what);
    };

    // App bar: the refresh action, disabled while busy.
    auto *refresh = new NeuIconAction(QStringLiteral("refresh"), QStringLiteral("Osvježi"), {}, 40);
    refresh->setObjectName(QStringLiteral("appRefresh"));
    m_appRefresh = refresh;
    TesmorNeuAppBar::Params ap;
    ap.title = QStringLiteral("Primke");
    ap.icon = QStringLiteral("inventory_2");
    ap.actions = {refresh};
    ap.helpKey = QStringLiteral("Primke");
    auto *bar = new TesmorNeuAppBar(ap);

    // Content column.
    auto *content = new Stack;
    QVBoxLayout *col = content->box();
    // An import's refusal stands above its card: the keyboard on the card's
    // buttons brings both into view, so the outcome is read where the user
    // acted, however far down the page they came from.
    auto *importPart = new Stack;
    showWholeWithFocus(importPart);
    // This host stays in the layout for the screen's whole life; rebuildError() fills, empties and
    // hides it, so the strip always returns to the same place.
    m_errorHost = new QWidget;
    new QVBoxLayout(m_errorHost);
    m_errorHost->layout()->setContentsMargins(0, 0, 0, 0);
    importPart->box()->addWidget(m_errorHost);

    m_card = new PrimkeImportCard;
    importPart->box()->addWidget(primke_ui::section(m_card, QColor(0x2B, 0xD3, 0x6B), 0.3));
    col->addWidget(importPart);

    m_kpis = new TesmorKpiWrap;
    col->addWidget(m_kpis);

    auto *suppliers = new QWidget;
    auto *sv = new QVBoxLayout(suppliers);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->setSpacing(10);
    auto *sh = new QHBoxLayout;
    sh->addWidget(new DsText(QStringLiteral("Dobavljači (klik za SKU listu)"), 16, 600, primke_ui::bodyText()), 1);
    m_supplierCount = new DsText(QString(), 12.5, 400, primke_ui::mutedText());
    sh->addWidget(m_supplierCount);
    sv->addLayout(sh);
    // m_supplierSearch is read when the button is pressed, so it may be created after this lambda.
    // The view model and the button are updated here directly, so clearing does not depend on
    // setText() raising textChanged.
    auto *clearSupplier = new NeuIconAction(QStringLiteral("close"), QStringLiteral("Obriši pretragu"), [self] {
        if (self)
            self->m_supplierSearch->setText(QString()), self->m_vm->onSupplierSearchChanged(QString()),
                self->m_supplierSearch->params().suffix->hide();
    }, 28);
    NeuFieldParams fp;
    fp.label = QStringLiteral("Pretraži dobavljača");
    fp.icon = QStringLiteral("search");
    fp.suffix = clearSupplier;
    m_supplierSearch = new NeuSearchField(fp);
    m_supplierSearch->setObjectName(QStringLiteral("supplierSearch"));
    // The field starts empty, so there is nothing to clear yet; the textChanged handler below
    // shows the button with the first character.
    clearSupplier->hide();
    connect(m_supplierSearch->lineEdit(), &QLineEdit::textChanged, this, [self, clearSupplier](const QString &t) {
        if (!self)
            return;
        clearSupplier->setVisible(!t.isEmpty());
        self->m_vm->onSupplierSearchChanged(t);
    });
    // Moving the caret also sends the current text, so onSupplierSearchChanged() can get the same
    // text several times in a row. Typing one character usually raises both this signal and
    // textChanged.
    connect(m_supplierSearch->lineEdit(), &QLineEdit::cursorPositionChanged, this, [self] {
        if (self)
            self->m_vm->onSupplierSearchChanged(self->m_supplierSearch->text());
    });
    sv->addWidget(m_supplierSearch);
    auto *progress = new NeuProgressIndeterminate;
    progress->setBarHeight(2);
    // The bar and the grid below take turns: sync() shows the bar while a load runs and the grid
    // otherwise.
    m_supplierProgress = progress;
    sv->addWidget(progress);
    m_grid = new QWidget;
    m_grid->setObjectName(QStringLiteral("supplierGrid"));
    auto *gl = new QGridLayout(m_grid);
    gl->setContentsMargins(0, 0, 0, 0);
    gl->setSpacing(8);
    sv->addWidget(m_grid);
    col->addWidget(primke_ui::section(suppliers));

    PrimkeDocsTableCard::Actions da;
    da.onRefresh = [run] { run([](PrimkeImportVM *vm) { return vm->loadDocs(true); }, "primke: docs refresh"); };
    // Paging and search are plain calls without run(), because they return no work to start; their
    // effect comes back through the changed signal and sync().
    da.onPrevious = [self] {
        if (self)
            self->m_vm->previousPage();
    };
    da.onNext = [self] {
        if (self)
            self->m_vm->nextPage();
    };
    da.onOpen = [self](const PrimkaDocRow &r) {
        if (self)
            self->openDoc(r.docNo, r.docDate, r.supplierId);
    };
    da.onSearchChanged = [self](const QString &t) {
        if (self)
            self->m_vm->onDocsSearchChanged(t);
    };
    m_docs = new PrimkeDocsTableCard(da, 1062);
    col->addWidget(primke_ui::section(m_docs, QColor(0x40, 0xC4, 0xFF), 0.4));
    col->addSpacing(40);

    auto *column = new CentredColumn(content);
    // Kept as a plain QWidget because CentredColumn is local to this source file; sync() and
    // rebuildGrid() need only its geometry.
    m_column = column;
    // The key figures share the content's width, measured where the tiles
    // cannot push it back (at the window's width they left an empty band).
    m_content = content;
    content->installEventFilter(this);
    auto *scroll = new QScrollArea;
    scroll->setWidget(column);
    // The column follows the viewport's width, which is what its own height is calculated from.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));

    // Body layers: content, drag hint, import overlay.
    m_body = new QWidget;
    // Drops are accepted by the body, not by the whole screen, so the app bar is no drop target.
    // The filter on the next line passes the events to this class's drag handlers.
    m_body->setAcceptDrops(true);
    m_body->installEventFilter(this);
    auto *layers = new QStackedLayout(m_body);
    layers->setStackingMode(QStackedLayout::StackAll);
    layers->addWidget(scroll);
    // The hint is a child of the body but not a layer of the layout. It is created after the
    // scroll area has joined the body, so it is stacked above it.
    auto *hint = new DragHint(m_body);
    m_dragHint = hint;
    hint->hide();
    m_overlay = NeuUploadOverlay::create(m_body);

    TesmorScreenShell::Params sp;
    sp.appBar = bar;
    sp.body = m_body;
    auto *shell = new TesmorScreenShell(sp);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(shell);

    refresh->setOnTap([run] { run([](PrimkeImportVM *vm) { return vm->refreshAllWithCache(true); }, "primke: refresh"); });
    connect(m_vm, &SafeChangeNotifier::changed, this, &PrimkeImportScreen::sync);
    sync();
    m_vm->init();
}

// Called while the members still exist, before the QWidget destructor deletes the child widgets.
PrimkeImportScreen::~PrimkeImportScreen()
{
    // Running imports and loads finish on their own without touching the screen.
    m_vm->dispose();
}

QString PrimkeImportScreen::supplierCountText() const { return m_supplierCount->text(); }

// Runs once from the constructor and then on each changed signal. It reads the whole state every
// time instead of tracking what changed, so it must stay cheap to repeat and must not start any
// work itself.
void PrimkeImportScreen::sync()
{
    PrimkeImportVM *vm = m_vm;
    QPointer<PrimkeImportScreen> self(this);
    auto run = [self](auto make, const char *what) {
        if (self)
            tesmor::fireAndForget(make(self->m_vm), what);
    };
    // The cast holds because the constructor stores a NeuIconAction in this member. An empty
    // function takes the tap away while busy, and the next sync() after the work ends puts it
    // back.
    static_cast<NeuIconAction *>(m_appRefresh)
        ->setOnTap(vm->busy() ? std::function<void()>()
                              : [run] { run([](PrimkeImportVM *v) { return v->refreshAllWithCache(true); }, "primke: refresh"); });
    rebuildError();

    PrimkeImportCard::Inputs in;
    in.imports = vm->imports();
    in.loading = vm->loading();
    in.busy = vm->busy();
    in.uploading = vm->uploading();
    in.onRefresh = [run] { run([](PrimkeImportVM *v) { return v->refreshAllWithCache(true); }, "primke: refresh"); };
    in.onPickFile = [run] { run([](PrimkeImportVM *v) { return v->importFlow().upload(); }, "primke: pick"); };
    in.onDropPaths = [run](QStringList paths) {
        run([paths](PrimkeImportVM *v) { return v->importFlow().uploadDroppedPaths(paths); }, "primke: row drop");
    };
    // The callback is set only when the flow allows deleting, and the question is asked again on
    // each sync(), so a changed permission shows with the next state change.
    if (vm->importFlow().mayDeleteImports())
        in.onDeleteYear = [run](qint64 id) {
            run([id](PrimkeImportVM *v) { return v->importFlow().deleteImport(id); }, "primke: delete year");
        };
    in.onQuickImport = [run] {
        run([](PrimkeImportVM *v) { return v->importFlow().quickImportFromDefault(); }, "primke: quick");
    };
    in.onUnfinished = [run] {
        run([](PrimkeImportVM *v) { return v->importFlow().discardUnfinished(); }, "primke: unfinished");
    };
    m_card->setInputs(std::move(in));

    // Without loaded statistics a default value stands in, so the fields below can be read without
    // a check on each; figure() is then told that they were not loaded.
    const PrimkeStats st = vm->stats().value_or(PrimkeStats{});
    // Figures only of what was loaded: beside a failure they would read as
    // a year without receipts.
    const bool loaded = vm->stats().has_value();
    const auto figure = [loaded](const QString &text) { return tesmor::loadedFigure(loaded, text); };
    m_kpis->setItems({
        {QStringLiteral("Ukupno primki"), figure(primke::hrInt(st.totalPrimke)), QStringLiteral("receipt_long"),
         QColor(0x1D, 0xE9, 0xB6)},
        {QStringLiteral("Ukupno artikala"), figure(primke::hrInt(st.totalStavke)), QStringLiteral("inventory"),
         QColor(0x40, 0xC4, 0xFF)},
        {QStringLiteral("Ukupna nabavna vrijednost"), figure(primke::hrEur(st.totalNabavnaValue)), QStringLiteral("euro"),
         QColor(0xFF, 0xD7, 0x40)},
        {QStringLiteral("Maloprodajna vrijednost"), figure(primke::hrEur(st.totalMpcValue)), QStringLiteral("storefront"),
         QColor(0xB3, 0x88, 0xFF)},
    });
    m_kpis->setLoading(vm->loading());

    // With 12 suppliers left of 340 the line reads "Prikazano 12 od 340. Suzi pretragom."; it
    // stays hidden until the statistics are loaded.
    m_supplierCount->setVisible(loaded);
    m_supplierCount->setText(QStringLiteral("Prikazano %1 od %2. Suzi pretragom.")
                                 .arg(tesmor::formatIntHr(vm->filteredSuppliers().size()),
                                      tesmor::formatIntHr(vm->allSuppliers().size())));
    m_supplierProgress->setVisible(vm->loading());
    m_grid->setVisible(!vm->loading());
    rebuildGrid();

    PrimkeDocsTableCard::State ds;
    ds.docs = vm->docs();
    ds.total = vm->docsTotal();
    ds.page = vm->docsPage();
    ds.pageCount = vm->docsPageCount();
    // Pages count from 1, so page 1 has no previous page and page 2 does.
    ds.hasPrevious = vm->docsPage() > 1;
    ds.hasNext = vm->docsHasNext();
    ds.loading = vm->docsLoading();
    ds.error = vm->docsError();
    m_docs->setState(ds);

    // The text is a plain field that does not repaint by itself, so it is set first and update()
    // follows; a text that changes during a drag would otherwise stay stale on screen.
    static_cast<DragHint *>(m_dragHint)->text = vm->dragText().value_or(QString());
    m_dragHint->setVisible(vm->dragging());
    m_dragHint->update();
    m_overlay->setState(vm->uploading(), vm->overlayMessage(), vm->overlayProgress());
    // The tiles, figures or error strip may have changed the content's height, so the column's
    // hints are announced as out of date.
    m_column->updateGeometry();
}

void PrimkeImportScreen::rebuildError()
{
    const auto &err = m_vm->error();
    m_errorHost->setVisible(bool(err));
    const bool dark = TesmorTokens::isDark(this);
    // An unchanged error in an unchanged theme keeps the strip already built. With no error the
    // layout is empty, so the check lets the call through, which then clears nothing and returns
    // below.
    if (err == m_shownError && dark == m_shownDark && !m_errorHost->layout()->isEmpty())
        return;
    m_shownError = err;
    m_shownDark = dark;
    QLayout *l = m_errorHost->layout();
    clearLayout(l);
    if (!err)
        return;
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    h->addWidget(new DsIcon(QStringLiteral("error_outline"), 22,
                            [](const QWidget *w) { return TesmorMaterialTheme::scheme(TesmorTokens::isDark(w)).error; }));
    auto *text = new DsText(*err, 13.5, 500,
                            [](const QWidget *w) { return TesmorMaterialTheme::scheme(TesmorTokens::isDark(w)).error; });
    text->setMaxLines(4);
    text->setObjectName(QStringLiteral("errorText"));
    h->addWidget(text, 1);
    QPointer<PrimkeImportScreen> self(this);
    h->addWidget(loadAgainAction([self] {
        if (self)
            tesmor::fireAndForget(self->m_vm->refreshAllWithCache(true), "primke: again");
    }));
    auto *close = new NeuIconAction(QStringLiteral("close"), QStringLiteral("Zatvori"), [self] {
        if (self)
            self->m_vm->clearError();
    }, 32);
    close->setObjectName(QStringLiteral("errorClose"));
    h->addWidget(close);
    // This accent is a finished colour taken from the present theme, unlike the icon and text
    // above, which get a function of their widget. That is why a change between dark and light has
    // to rebuild the strip.
    l->addWidget(primke_ui::section(row, TesmorMaterialTheme::scheme(TesmorTokens::isDark(this)).error, 0.9));
}

// Called from sync() and from resizeEvent(), so it runs often and returns early when the tiles
// would come out the same.
void PrimkeImportScreen::rebuildGrid()
{
    // The grid's own width is used once it has one; before that it is estimated from the column,
    // for example 900 - 64 = 836. The floor of 200 keeps the column calculation away from zero and
    // negative widths.
    const double w = std::max(200, m_grid->width() > 0 ? m_grid->width() : m_column->width() - 64);
    const int columns = primke::supplierGridColumns(w);
    const auto &list = m_vm->filteredSuppliers();
    const bool busy = m_vm->busy();
    // The grid changes only with its list, its width class or the busy state.
    if (columns == m_gridColumns && busy == m_gridBusy && m_gridSource == list.data() && m_gridCount == list.size() &&
        m_gridColumns != 0)
        return;
    // Remembers what this build is based on for the check above. m_gridSource is only compared,
    // never dereferenced, so it may outlast the storage it points at. m_gridColumns is 0 until the
    // first build, which is why that check refuses to skip on 0.
    m_gridColumns = columns;
    m_gridBusy = busy;
    m_gridSource = list.data();
    m_gridCount = list.size();
    auto *gl = static_cast<QGridLayout *>(m_grid->layout());
    clearLayout(gl);
    // Indexes the summaries by supplier id, so each tile finds its figures without searching the
    // list again. If an id occurred twice, the later entry would win.
    std::map<qint64, SupplierSummary> byId;
    for (const auto &s : m_vm->supplierSummary())
        byId[s.id] = s;
    QPointer<PrimkeImportScreen> self(this);
    // The number of tiles is capped, because each one is a small tree of real widgets and a long
    // supplier list would be slow to build; the search narrows the list to reach the rest.
    const int n = std::min<int>(int(list.size()), primke::kSupplierGridMax);
    for (int i = 0; i < n; ++i) {
        const PrimkeSupplier &s = list[size_t(i)];
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(4);
        auto *name = new DsText(s.naziv, 14, 600, primke_ui::bodyText());
        name->setMaxLines(2);
        v->addWidget(name);
        QStringList meta;
        // A missing value and an empty one are treated alike, and the separator stands only
        // between parts that exist: a supplier in Split without an OIB shows just "Split".
        if (!s.mjesto.value_or(QString()).isEmpty())
            meta << *s.mjesto;
        if (!s.oib.value_or(QString()).isEmpty())
            meta << QStringLiteral("OIB: ") + *s.oib;
        if (!meta.isEmpty())
            v->addWidget(new DsText(meta.join(QStringLiteral(" • ")), 12, 400, primke_ui::mutedText()));
        // The stretch pushes the figures to the bottom edge, so they line up across a row whether
        // a name takes one line or two.
        v->addStretch(1);
        // A supplier without a summary gets no line of counts, but still shows its purchase value,
        // as zero.
        const auto it = byId.find(s.id);
        if (it != byId.end())
            v->addWidget(new DsText(QStringLiteral("Primki: %1 • Stavki: %2 • Artikala: %3")
                                        .arg(primke::hrInt(it->second.primki), primke::hrInt(it->second.stavki),
                                             primke::hrInt(it->second.uniqueSku)),
                                    12, 400, primke_ui::mutedText()));
        v->addWidget(new DsText(QStringLiteral("Nabavna: ") +
                                    primke::hrEur(it != byId.end() ? it->second.nabavnaVrijednost : 0.0),
                                12.5, 600, [](const QWidget *w) { return TesmorTokens::accent(w); }));
        auto *tile = new NeuTapSurface;
        tile->setObjectName(QStringLiteral("supplierTile"));
        tile->setPadding(QMargins(12, 10, 12, 10));
        tile->setChild(box);
        tile->setShadowExtent(10);
        tile->setDimWhenInactive(false);
        // busy is captured by value and fixed for the tile's life, as is the missing tap handler
        // below. A change of the busy state therefore has to rebuild the grid, and it is part of
        // the early-return check for that reason.
        tile->setStateStyle([busy](const NeuTapSurface *t) {
            return TesmorNeuPlus::style(t, busy ? NeuState::flat : NeuState::raised, 14,
                                        {std::nullopt, std::nullopt, !busy});
        });
        // The id is copied because the tap comes long after this loop, when the reference into the
        // supplier list may no longer be valid.
        const qint64 id = s.id;
        if (!busy)
            tile->setOnTap([self, id] {
                if (self)
                    self->openSupplier(id);
            });
        // All tiles have the same height, whichever lines their supplier has, so the rows stay
        // even.
        tile->setFixedHeight(118 + 20);
        tile->setMinimumWidth(160);
        tile->setMaximumWidth(420 + 20);
        // Fills row by row: with 3 columns, tile 5 goes to row 1, column 2, both counted from 0.
        gl->addWidget(tile, i / columns, i % columns);
        // Shown now, so that the grid counts it at once: a tile left for the
        // layout to show later stayed out of the grid's height.
        tile->show();
    }
    // QGridLayout keeps a column's stretch after its items are gone, so columns no longer used are
    // set back to 0. Going from 4 columns to 2 gives 1, 1, 0, 0; without this the empty columns
    // would still take their share of the width.
    for (int c = 0; c < 4; ++c)
        gl->setColumnStretch(c, c < columns ? 1 : 0);
}

// Outside a page stack the tap has no effect, since there is nowhere to push the page.
void PrimkeImportScreen::openSupplier(qint64 id)
{
    if (auto *stack = PageStack::of(this))
        stack->push(new SupplierPrimkeDetailsScreen(m_api, id));
}

// The number, date and supplier are passed on together from the tapped row. The page takes the API
// by reference, so the API has to outlive it as well as this screen.
void PrimkeImportScreen::openDoc(qint64 docNo, const QString &date, qint64 supplierId)
{
    if (auto *stack = PageStack::of(this))
        stack->push(new PrimkaDetailsScreen(m_api, docNo, date, supplierId));
}

// A new width may call for another number of columns; when it does not, rebuildGrid() leaves the
// tiles alone.
void PrimkeImportScreen::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    rebuildGrid();
}

// Watches two widgets: the content for its width and the body for drags. Drag events end here with
// true, so the body never handles them itself, while resize events go on so that its layers are
// still laid out.
bool PrimkeImportScreen::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_content && e->type() == QEvent::Resize)
        m_kpis->fitWidth(m_content->width());
    if (o == m_body) {
        switch (e->type()) {
        case QEvent::DragEnter:
            dragEnterEvent(static_cast<QDragEnterEvent *>(e));
            return true;
        case QEvent::DragMove:
            // Moves arrive only after the enter event was accepted, so the check for files is not
            // repeated here.
            static_cast<QDragMoveEvent *>(e)->acceptProposedAction();
            return true;
        case QEvent::DragLeave:
            dragLeaveEvent(static_cast<QDragLeaveEvent *>(e));
            return true;
        case QEvent::Drop:
            dropEvent(static_cast<QDropEvent *>(e));
            return true;
        case QEvent::Resize:
            // No layout sizes the hint, so it has to follow the body by hand.
            m_dragHint->setGeometry(m_body->rect());
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(o, e);
}

// A drag without URLs, such as selected text, is left unaccepted, so neither the view model nor
// the hint reacts to it.
void PrimkeImportScreen::dragEnterEvent(QDragEnterEvent *e)
{
    if (!e->mimeData()->hasUrls())
        return;
    e->acceptProposedAction();
    m_vm->dragEntered();
}

void PrimkeImportScreen::dragLeaveEvent(QDragLeaveEvent *) { m_vm->dragLeft(); }

// Qt sends no leave event after a drop, so dropped() is the call that tells the view model the
// hover has ended. The paths are taken out of the MIME data here, because that data belongs to the
// drag and is valid only during the event.
void PrimkeImportScreen::dropEvent(QDropEvent *e)
{
    e->acceptProposedAction();
    m_vm->dropped(analysis_ui::droppedPaths(e->mimeData()));
}

// Hands out the same flow that the card's buttons and the drops use. It belongs to the view model,
// so the reference must not be kept longer than the screen.
imports::ImportFlow &PrimkeImportScreen::importFlow() { return m_vm->importFlow(); }
