/*
 * Builds the page that prepares labels for printing: the left panel holds the input mode, the
 * chosen labels, the columns and the display settings, the right one the page previews. Controls
 * pass what the user does to m_state, its changed signal runs refresh(), and refresh() copies the
 * state back into the widgets. The selected rows, column rows and mode buttons are made anew only
 * when what they show differs from the last time, and the keyboard focus is carried over by object
 * name. The body's width picks one or two columns, the panel's width normal or compact rows.
 */
#include "naljepnice/screens/label_preview_screen.h"

#include "app/theme/tesmor_tokens.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_card.h"
#include "app/widgets/neu_dropdown.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_icon_box.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_pressable.h"
#include "app/widgets/width_switch.h"
#include "naljepnice/screens/custom_label_type_screen.h"
#include "naljepnice/widgets/label_font_dialog.h"
#include "naljepnice/widgets/label_search_field.h"
#include "naljepnice/widgets/sheet_controls.h"
#include "naljepnice/widgets/sheet_maker_widget_ui.h"
#include "naljepnice/widgets/sheet_page_card.h"
#include "naljepnice/widgets/tick_box.h"
#include "utils/coro_utils.h"
#include "utils/hr_format.h"
#include "utils/text_utils.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {

// Compared with the width of the whole body: 999 still stacks the panels in one column, 1000 puts
// them side by side.
constexpr int kWideFrom = 1000;
// Compared with the width of the left panel, not of the body. Side by side, a body of 1000 gives a
// panel of 420 and so compact rows, and one of 1300 gives 494 and normal rows.
constexpr double kCompactBelow = 460;

// The measures of a row of the selected labels: normal and compact.
struct RowMeasures
{
    // sku is the most the code column may take, price the least the price column gets, and jmj is
    // a fixed width. bar is the height of the coloured strip at the start of a row, and nameLines
    // the most lines a name may wrap to.
    int sku, jmj, price, padV, padH, bar, nameLines, gap;
};
// The values stand in the order the fields are declared in, so a field added to RowMeasures has to
// be added at the same place in both sets.
RowMeasures measures(bool compact)
{
    // The compact row keeps its gaps small: what they give up goes to the name.
    return compact ? RowMeasures{76, 42, 64, 7, 8, 30, 2, 4} : RowMeasures{96, 54, 70, 8, 10, 34, 1, 8};
}

// The body: its width decides the layout, on every resize (the panel width
// follows the width, not only the switch at 1000).
class MakerBody : public WidthSwitch
{
public:
    // arrange goes to the base class for the switch at kWideFrom, and resized is kept here and
    // called with the new width on each resize event.
    MakerBody(std::function<void(bool)> arrange, std::function<void(int)> resized)
        : WidthSwitch(kWideFrom, std::move(arrange)), m_resized(std::move(resized))
    {
    }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        // Both this call and the callback below can end in placePanels(). The second one costs
        // nothing, because placePanels() returns at once when the side has not changed.
        WidthSwitch::resizeEvent(e);
        m_resized(width());
    }

private:
    std::function<void(int)> m_resized;
};

// The handle a row is dragged by: the drag starts as soon as it is pressed;
// the rest of the row starts none. From the keyboard the focused handle moves
// its row one place with Up and Down.
class DragHandle : public TesmorPressable
{
public:
    // moved and dropped get the vertical position of the pointer, which the screen maps from
    // global coordinates. step gets -1 for up and 1 for down.
    DragHandle(std::function<void(int)> moved, std::function<void(int)> dropped, std::function<void(int)> step)
        : m_step(std::move(step))
    {
        setFixedSize(24, 24);
        setToolTip(QStringLiteral("Povuci ili pomakni strelicama gore i dolje"));
        auto *l = new QHBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        auto *icon = new DsIcon(QStringLiteral("drag_handle"), 20, onSurface(170, 150));
        // Presses on the icon fall through to the handle; otherwise the icon, which covers most of
        // the 24 by 24 square, would be what the mouse hits.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        l->addWidget(icon);
        // Tab reaches it; a drag does not take the keyboard there.
        setTakesFocus(true, false);
        // Only y is passed on, since the rows form a single vertical list and a sideways movement
        // has no meaning in it.
        setOnDrag([moved = std::move(moved)](QPoint at) { moved(at.y()); },
                  [dropped = std::move(dropped)](QPoint at) { dropped(at.y()); });
    }

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        // Arrows held with a modifier, and all other keys, go on to the base class.
        if ((e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) && e->modifiers() == Qt::NoModifier) {
            e->accept();
            // Nothing of the handle is used after this call: a step reorders the list, and the
            // refresh that follows replaces the rows, this handle among them.
            m_step(e->key() == Qt::Key_Up ? -1 : 1);
            return;
        }
        TesmorPressable::keyPressEvent(e);
    }

private:
    std::function<void(int)> m_step;
};

// A small round button of the column rows; inactive without an action.
NeuIconBox *roundButton(const QString &icon, const QString &tooltip, std::function<void()> onTap, bool accent)
{
    // An empty onTap is passed on as it is; callers hand one over on purpose where the action is
    // not possible, as moving the first column up.
    NeuIconBox::Params p;
    p.icon = icon;
    p.size = 30;
    p.iconSize = 16;
    // Half of the size of 30, which makes the square box a circle.
    p.corner = 15;
    p.tooltip = tooltip;
    p.onTap = std::move(onTap);
    if (!accent)
        p.iconColor = QColor(128, 128, 128);
    return new NeuIconBox(p);
}

} // namespace

// The order matters. m_ui comes before the state, which is given a pointer to it; the state comes
// before the panels, which read their first values from it; the panels come before the body that
// places them. initState() is last, when the page can already show whatever it changes.
LabelPreviewScreen::LabelPreviewScreen(LabelMakerServices services, QList<LabelItem> initialItems, QWidget *parent)
    : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("LabelPreviewScreen"));
    // The callback given to m_ui is a coroutine that may run when the screen is already gone. The
    // guarded pointer turns null then, and the callback ends without doing anything.
    QPointer<LabelPreviewScreen> self(this);
    m_ui = std::make_unique<SheetMakerWidgetUi>(this, [self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        QCoro::Task<void> editing = self->openTypeEditor();
        co_await std::move(editing);
    });
    // The screen is the state's parent, so the state is deleted with the screen's other children
    // and needs no delete of its own.
    m_state = new LabelPreviewScreenState(services, m_ui.get(), std::move(initialItems), this);

    auto *print = new NeuIconAction(QStringLiteral("print"), QStringLiteral("Ispis naljepnica"), [this] {
        tesmor::fireAndForget(m_state->_captureAllPagesAndPrint(), "labels: print");
    });
    auto *types = new NeuIconAction(QStringLiteral("tune"), QStringLiteral("Postavke naljepnica"), [this] {
        tesmor::fireAndForget(m_state->_openLabelTypeEditor(), "labels: label types");
    });
    TesmorNeuAppBar::Params bar;
    bar.title = QStringLiteral("Izrada naljepnica");
    bar.icon = QStringLiteral("print");
    bar.actions = {print, types};

    buildLeftPanel();
    buildRightPanel();

    // Both callbacks use the scroll areas and layouts made just below, so these have to be in
    // place before the body gets its first resize event.
    auto *body = new MakerBody([this](bool wide) { placePanels(wide); }, [this](int w) { applyWidth(w); });
    m_body = body;
    m_layouts = new QStackedLayout(body);
    // The scroll areas start with an empty widget as content. placePanels() later sets a panel in
    // its place, and QScrollArea deletes the widget it held before.
    m_leftScroll = naljepnice::transparentScroll(new QWidget);
    m_rightScroll = naljepnice::transparentScroll(new QWidget);
    auto *wideHost = new QWidget;
    auto *wideRow = new QHBoxLayout(wideHost);
    wideRow->setContentsMargins(0, 0, 0, 0);
    wideRow->setSpacing(0);
    wideRow->addWidget(m_leftScroll);
    wideRow->addWidget(naljepnice::verticalDivider());
    // The stretch of 1 gives the previews all the width that the fixed left panel and the divider
    // leave.
    wideRow->addWidget(m_rightScroll, 1);
    auto *narrowContent = new QWidget;
    m_narrowColumn = new QVBoxLayout(narrowContent);
    m_narrowColumn->setContentsMargins(0, 0, 0, 0);
    m_narrowColumn->setSpacing(12);
    m_narrowScroll = naljepnice::transparentScroll(narrowContent);
    // The order gives the indexes that placePanels() switches by: 0 for side by side, 1 for the
    // single column.
    m_layouts->addWidget(wideHost);
    m_layouts->addWidget(m_narrowScroll);

    naljepnice::screenFrame(this, bar, body);

    // Until now the panels have no parent. This puts them into the single column, and the first
    // resize event moves them if the body is wide enough.
    placePanels(false);
    // Connected before initState(), so that a change announced while the state is starting up
    // already reaches the page. The refresh() below fills in the first picture, mode buttons and
    // rows included.
    connect(m_state, &SafeChangeNotifier::changed, this, [this] { refresh(); });
    refresh();
    m_state->initState();
}

// dispose() runs while m_ui still exists. After this body the members are destroyed, m_ui with
// them, and only then does the QObject base delete its children, the state included.
LabelPreviewScreen::~LabelPreviewScreen()
{
    // Nothing is saved on closing; the state goes with the screen.
    m_state->dispose();
}

// 38 percent of the body, held between 420 and 560: 1000 gives 380 and so 420, 1300 gives 494,
// 1500 gives 570 and so 560.
double LabelPreviewScreen::panelWidthFor(double bodyWidth) { return std::clamp(0.38 * bodyWidth, 420.0, 560.0); }

const QList<SheetPageArea *> &LabelPreviewScreen::pageAreas() const { return m_pages->areas(); }

int LabelPreviewScreen::pageCardCount() const { return m_pages->pageCount(); }

// In the single column the pages have no scroll area of their own; they scroll together with the
// left panel in the narrow one.
QScrollArea *LabelPreviewScreen::pagesScroll() const { return m_wide ? m_rightScroll : m_narrowScroll; }

// ---------------------------------------------------------------------------
// Layout

void LabelPreviewScreen::placePanels(bool wide)
{
    // applyWidth() calls this on each resize. Without the early return the panels would be taken
    // out and put back for every pixel, and a field being typed in would lose the focus.
    if (m_arrangedFor == int(wide))
        return;
    m_arrangedFor = int(wide);
    m_wide = wide;
    // The panels move between the two layouts; their holders stay.
    if (m_leftScroll->widget() == m_leftPanel)
        m_leftScroll->takeWidget();
    // takeWidget() hands the panel back instead of deleting it. The comparison makes sure that
    // only the panel itself is taken, not the empty widget the area starts with.
    if (m_rightScroll->widget() == m_rightPanel)
        m_rightScroll->takeWidget();
    // Removing a widget that is not in the layout does nothing, so both calls are fine whichever
    // layout the panels come from.
    m_narrowColumn->removeWidget(m_leftPanel);
    m_narrowColumn->removeWidget(m_rightPanel);
    // With the panels out, what is left is the stretch of the last narrow arrangement. If it
    // stayed, each return to the single column would add one more.
    while (QLayoutItem *rest = m_narrowColumn->takeAt(0))
        delete rest;
    if (wide) {
        m_leftScroll->setWidget(m_leftPanel);
        m_rightScroll->setWidget(m_rightPanel);
        m_layouts->setCurrentIndex(0);
    } else {
        m_narrowColumn->addWidget(m_leftPanel);
        m_narrowColumn->addWidget(m_rightPanel);
        m_narrowColumn->addStretch(1);
        m_layouts->setCurrentIndex(1);
    }
    // Qt hides a widget when its parent changes, so a panel that was moved has to be shown again.
    m_leftPanel->show();
    m_rightPanel->show();
}

// Runs on every resize of the body. It sets the layout first, then the panel's width, and last
// decides from that width whether the rows are compact.
void LabelPreviewScreen::applyWidth(int bodyWidth)
{
    // Has to come first: it sets m_wide, which chooses the branch below.
    placePanels(bodyWidth >= kWideFrom);
    if (m_wide) {
        m_panelWidth = panelWidthFor(bodyWidth);
        // The widget gets whole pixels while m_panelWidth keeps the exact value for the compact
        // test: a body of 1234 gives 468.92, shown as 469.
        m_leftScroll->setFixedWidth(int(std::lround(m_panelWidth)));
    } else {
        m_panelWidth = bodyWidth;
    }
    const bool compact = m_panelWidth < kCompactBelow;
    // Rows are rebuilt only when the limit is crossed, not on each resize. Going from a panel of
    // 470 to 465 changes nothing here, going on to 455 does.
    if (compact != m_compact) {
        m_compact = compact;
        m_shownItems.clear(); // the rows take the other measures
        refresh();
    }
}

// ---------------------------------------------------------------------------
// Left panel

void LabelPreviewScreen::buildLeftPanel()
{
    // The panel is made without a parent; placePanels() gives it one. The hosts for the mode
    // buttons, chosen labels and columns stay empty here and are filled by the first refresh().
    m_leftPanel = new QWidget;
    auto *v = new QVBoxLayout(m_leftPanel);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(12);

    // Header card.
    auto *head = new QWidget;
    auto *hh = new QHBoxLayout(head);
    hh->setContentsMargins(0, 0, 0, 0);
    hh->setSpacing(12);
    hh->addWidget(dsIconTile(QStringLiteral("label_important"), 40, 22, accentColor(), [](const QWidget *w) {
        return dsStyle(w, 2, 0.5, 0.2, 12, neuBase(w), TesmorTokens::stroke(w));
    }));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new DsText(QStringLiteral("Naljepnice"), 16, 700, onSurface(240, 230)));
    m_count = new DsText(QString(), 12.5, 500, onSurface(170, 150));
    titles->addWidget(m_count);
    hh->addLayout(titles, 1);
    v->addWidget(new NeuCard(head, NeuCard::Params{QMargins(14, 12, 14, 12), std::nullopt, 0, 16}));

    // Mode.
    auto *modes = new QWidget;
    // Kept as a member because rebuildModeButtons() clears and refills this layout while the card
    // around it stays.
    m_modeHost = new QVBoxLayout(modes);
    m_modeHost->setContentsMargins(0, 0, 0, 0);
    v->addWidget(naljepnice::sectionCard(modes, QStringLiteral("swap_horiz"), QStringLiteral("Mod rada")));

    // Search mode: the search card and the chosen labels.
    auto *searchInner = new QWidget;
    auto *sv = new QVBoxLayout(searchInner);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->setSpacing(8);
    sv->addWidget(new DsText(QStringLiteral("Dodaj naljepnicu"), 13.5, 600, onSurface(230, 220)));
    m_search = new LabelSearchField(*m_state);
    sv->addWidget(m_search);
    m_searchCard = new NeuCard(searchInner, NeuCard::Params{QMargins(14, 12, 14, 14), std::nullopt, 0, 16});
    v->addWidget(m_searchCard);

    m_selectedHost = new QWidget;
    m_selectedRows = new QVBoxLayout(m_selectedHost);
    m_selectedRows->setContentsMargins(0, 0, 0, 0);
    m_selectedRows->setSpacing(8);
    // A child of the host but not in its layout: it takes up no room between the rows,
    // clearLayout() leaves it alone, and showDropMark() places it by hand.
    m_dropMark = new QWidget(m_selectedHost);
    m_dropMark->setFixedHeight(3);
    // Lets the mark be painted with the Window colour of its palette, which showDropMark() sets to
    // the accent colour.
    m_dropMark->setAutoFillBackground(true);
    m_dropMark->hide();
    m_selectedSection = naljepnice::sectionCard(m_selectedHost, QStringLiteral("list_alt"),
                                                QStringLiteral("Odabrane naljepnice"));
    v->addWidget(m_selectedSection);

    // Import mode.
    auto *importInner = new QWidget;
    auto *iv = new QVBoxLayout(importInner);
    iv->setContentsMargins(0, 0, 0, 0);
    iv->setSpacing(10);
    m_importLine = new DsText(QString(), 12.5, 500, onSurface(200, 180));
    m_importLine->setMaxLines(0);
    iv->addWidget(m_importLine);
    NeuSoftButton::Params importParams;
    importParams.label = QStringLiteral("Otvori dijalog uvoza");
    importParams.icon = QStringLiteral("list_alt");
    importParams.depth = 3;
    importParams.onPressed = [this] {
        tesmor::fireAndForget(m_state->_showImportSelectionDialog(), "labels: import dialog");
    };
    auto *openImport = new NeuSoftButton(importParams);
    iv->addWidget(openImport, 0, Qt::AlignLeft);
    m_importSection = naljepnice::sectionCard(importInner, QStringLiteral("upload_file"), QStringLiteral("Uvezi naljepnice"));
    v->addWidget(m_importSection);

    // Columns.
    auto *columns = new QWidget;
    m_columnsHost = new QVBoxLayout(columns);
    m_columnsHost->setContentsMargins(0, 0, 0, 0);
    m_columnsHost->setSpacing(6);
    v->addWidget(naljepnice::sectionCard(columns, QStringLiteral("view_list"), QStringLiteral("Odaberi podatke za prikaz")));

    // Display settings.
    auto *settings = new QWidget;
    auto *dv = new QVBoxLayout(settings);
    dv->setContentsMargins(0, 0, 0, 0);
    dv->setSpacing(10);
    // What is typed goes to the state as text, not as a number. refresh() brings the state's text
    // back into the field and shows under the settings what is wrong with the counts.
    auto repeat = naljepnice::captionedNumberField(QStringLiteral("Broj ponavljanja"), m_state->repeatText(), 88,
                                                   [this](const QString &t) { m_state->setRepeatText(t); });
    m_repeat = repeat.field;
    dv->addWidget(repeat.row);
    auto currency = naljepnice::captionedDropdown(QStringLiteral("euro"), QStringLiteral("Valuta"), 150);
    m_currency = currency.dropdown;
    // An empty value is ignored, so the suffix in the state is only replaced by a real choice.
    m_currency->setHandler([this](const QString &value) {
        if (!value.isEmpty())
            m_state->setCurrencySuffix(value);
    });
    dv->addWidget(currency.row);
    auto grid = naljepnice::captionedDropdown(QStringLiteral("grid_on"), QString::fromUtf8("Prikaz rešetke"), 170);
    m_grid = grid.dropdown;
    // The dropdown works with names. A name that stands for no grid option gives an empty
    // optional, and the state keeps what it had.
    m_grid->setHandler([this](const QString &value) {
        if (const std::optional<GridOption> g = gridOptionFromName(value))
            m_state->setGridOption(*g);
    });
    dv->addWidget(grid.row);
    m_lineSpacing = new naljepnice::ValueSlider(QStringLiteral("format_line_spacing"), QString::fromUtf8("Razmak između redova"),
                                                0.1, 1, m_state->lineSpacing(),
                                                [this](double v) { m_state->setLineSpacing(v); });
    dv->addWidget(m_lineSpacing);
    m_offset = new naljepnice::ValueSlider(QStringLiteral("swap_vert"), QStringLiteral("Vertikalni pomak"), -10, 10,
                                           m_state->verticalOffset(), [this](double v) { m_state->setVerticalOffset(v); });
    dv->addWidget(m_offset);
    auto skip = naljepnice::captionedNumberField(QString::fromUtf8("Preskočene naljepnice"), m_state->skipText(), 88,
                                                 [this](const QString &t) { m_state->setSkipText(t); });
    m_skip = skip.field;
    dv->addWidget(skip.row);
    m_countNote = naljepnice::countNote();
    dv->addWidget(m_countNote);
    auto *remainingRow = new QWidget;
    auto *rr = new QHBoxLayout(remainingRow);
    rr->setContentsMargins(0, 0, 0, 0);
    rr->setSpacing(8);
    rr->addWidget(new DsIcon(QStringLiteral("confirmation_number"), 18, accentColor()));
    m_remaining = new DsText(QString(), 13, 600, onSurface(225, 215));
    rr->addWidget(m_remaining, 1);
    dv->addWidget(dsInset(remainingRow, QMargins(12, 10, 12, 10), 12));
    auto type = naljepnice::captionedDropdown(QStringLiteral("sell"), QStringLiteral("Tip naljepnice"), 230);
    m_type = type.dropdown;
    // The value is the index of the type written as text, the same form refresh() uses to mark the
    // chosen entry. The list is read again at the moment of choice, and text that is no number or
    // an index beyond the list is ignored: with 5 types, "4" picks the last and "5" does nothing.
    m_type->setHandler([this](const QString &value) {
        bool ok = false;
        const int index = value.toInt(&ok);
        const QList<CustomLabelType> all = m_state->allLabelTypes();
        if (ok && index >= 0 && index < all.size())
            m_state->selectLabelType(all[index]);
    });
    dv->addWidget(type.row);
    v->addWidget(naljepnice::sectionCard(settings, QStringLiteral("tune"), QStringLiteral("Postavke prikaza")));
    // Keeps the cards at the top at their own height when the panel is taller than its content.
    v->addStretch(1);
}

// refresh() calls this only when the input mode has changed, so the buttons and their look stay as
// they are through all other changes.
void LabelPreviewScreen::rebuildModeButtons()
{
    // A mode chosen by the keyboard keeps the focus on its button.
    QString focused;
    // Climbs from the focused widget to the panel, because the focus may sit on something inside
    // the button. The name has to be read before clearLayout() removes the old buttons.
    for (QWidget *w = QApplication::focusWidget(); w && w != m_leftPanel; w = w->parentWidget())
        if (w->objectName().endsWith(QStringLiteral("Mode")) && qobject_cast<NeuSoftButton *>(w))
            focused = w->objectName();
    clearLayout(m_modeHost);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    const bool import = m_state->_isImportMode();
    auto button = [this](const QString &label, const QString &icon, const char *mode, bool current) {
        NeuSoftButton::Params p;
        p.label = label;
        p.icon = icon;
        p.depth = current ? 4 : 0.5;
        if (current) {
            // The colours are read from the theme while the button is being made, so they are
            // fixed until the buttons are made again.
            const QColor accent = TesmorTokens::accent(this);
            p.border = NeuBorder{true, accent, 1.5};
            p.fill = TesmorTokens::tint(this, accent, 30, 22);
            p.fgAlphaDark = p.fgAlphaLight = 255;
        } else {
            p.strokeBorder = true;
            p.fgAlphaDark = p.fgAlphaLight = 150;
        }
        // The mode is copied into a QString that the handler owns, and the same text with "Mode"
        // added becomes the object name that the focus search above looks for.
        const QString m = QString::fromLatin1(mode);
        p.onPressed = [this, m] { tesmor::fireAndForget(m_state->_switchInputMode(m), "labels: mode"); };
        auto *b = new NeuSoftButton(p);
        b->setObjectName(m + QStringLiteral("Mode"));
        return b;
    };
    row->addWidget(button(QStringLiteral("Pretraga"), QStringLiteral("search"), LabelPreviewScreenState::kSearchMode, !import), 1);
    row->addWidget(button(QStringLiteral("Uvezeni fajl"), QStringLiteral("upload_file"),
                          LabelPreviewScreenState::kImportMode, import),
                   1);
    m_modeHost->addLayout(row);
    // Empty when no mode button had the focus, so a change of mode from elsewhere does not pull
    // the keyboard here.
    if (!focused.isEmpty())
        for (int i = 0; i < row->count(); ++i)
            if (QWidget *b = row->itemAt(i)->widget(); b && b->objectName() == focused)
                b->setFocus(Qt::OtherFocusReason);
}

// The layout also holds the captions or the text of the empty list. Those lack the labelRow
// property and are left out, so place n in the result is row n of the state's items.
QList<QWidget *> LabelPreviewScreen::selectedRows() const
{
    QList<QWidget *> rows;
    for (int i = 0; i < m_selectedRows->count(); ++i)
        if (QWidget *w = m_selectedRows->itemAt(i)->widget(); w && w->property("labelRow").isValid())
            rows.push_back(w);
    return rows;
}

namespace {
QWidget *rowPart(const QList<QWidget *> &rows, int row, const char *name)
{
    // The part is found by the object name given in rebuildSelectedList(), at any depth within the
    // card. A row outside the list gives null, so callers have to check.
    return row >= 0 && row < rows.size() ? rows[row]->findChild<QWidget *>(QString::fromLatin1(name)) : nullptr;
}
} // namespace

QWidget *LabelPreviewScreen::dragHandle(int row) const { return rowPart(selectedRows(), row, "dragHandle"); }
QWidget *LabelPreviewScreen::removeButton(int row) const { return rowPart(selectedRows(), row, "removeLine"); }
QWidget *LabelPreviewScreen::priceButton(int row) const { return rowPart(selectedRows(), row, "linePrice"); }

// Throws away all rows and makes them from the state's items, in this order: note the focus,
// clear, build, even out the column widths, set the focus again.
void LabelPreviewScreen::rebuildSelectedList()
{
    // The keyboard stays where it was among the rows made anew: on the same
    // part of the row now at that place (a row moved by its handle is
    // followed; a removed row's place goes to the next one).
    std::optional<std::pair<int, QString>> focusAt = std::exchange(m_focusRowPart, std::nullopt);
    // Skipped when stepRow() has already said where the focus goes. Otherwise it climbs from the
    // focused widget to the first one that has a name and lies inside a row: the focus on the
    // price of the third row gives 2 and "linePrice".
    for (QWidget *w = QApplication::focusWidget(); !focusAt && w && w != m_selectedHost; w = w->parentWidget())
        for (QWidget *row = w->parentWidget(); row && row != m_selectedHost; row = row->parentWidget())
            if (row->property("labelRow").isValid() && !w->objectName().isEmpty()) {
                focusAt = std::pair<int, QString>(row->property("labelRow").toInt(), w->objectName());
                break;
            }
    clearLayout(m_selectedRows);
    // The text was part of the layout just cleared, so the old pointer must not be kept.
    m_emptyList = nullptr;
    const QList<LabelItem> &items = m_state->items();
    if (items.isEmpty()) {
        // With no rows left there is nothing in the list to hold the focus. If it was in a row, it
        // goes to the search field, where the next label can be added.
        m_emptyList = new DsText(QStringLiteral("Nema dodanih artikala."), 13, 500, onSurface(170, 150));
        m_selectedRows->addWidget(m_emptyList);
        if (focusAt)
            m_search->setFocus(Qt::OtherFocusReason);
        return;
    }
    const RowMeasures m = measures(m_compact);
    // The captions over the columns of the rows.
    auto *header = new QWidget;
    auto *hh = new QHBoxLayout(header);
    // The captions line up with the columns of the cards below. On the left they skip the card's
    // padding, the strip of 4, the handle of 24 and two gaps: 10 + 4 + 24 + 16 = 54 in a normal
    // row, 44 in a compact one. On the right they skip the padding, the delete button of 28 and
    // one gap: 46 or 40. A change to those sizes in the rows has to be made here too.
    hh->setContentsMargins(m.padH + 4 + 24 + 2 * m.gap, 0, m.padH + 28 + m.gap, 0);
    hh->setSpacing(m.gap);
    auto caption = [](const QString &t, Qt::Alignment a, int width) {
        auto *c = new DsText(t, 12, 600, onSurface(160, 140));
        c->setAlignment(a | Qt::AlignVCenter);
        // A width of 0 marks the column that stretches; it gets only a minimum, so that it can
        // shrink with the panel.
        if (width > 0)
            c->setFixedWidth(width);
        else
            c->setMinimumWidth(20);
        return c;
    };
    DsText *skuCaption = caption(QString::fromUtf8("Šifra"), Qt::AlignLeft, m.sku);
    hh->addWidget(skuCaption);
    hh->addWidget(caption(QStringLiteral("Naziv"), Qt::AlignLeft, 0), 1);
    hh->addWidget(caption(QStringLiteral("JMJ"), Qt::AlignHCenter, m.jmj));
    DsText *priceCaption = caption(QStringLiteral("MPC"), Qt::AlignRight, m.price);
    hh->addWidget(priceCaption);
    m_selectedRows->addWidget(header);
    QList<QWidget *> priceButtons;
    QList<QWidget *> skuTexts;

    for (int i = 0; i < items.size(); ++i) {
        const LabelItem &item = items[i];
        auto *inner = new QWidget;
        auto *h = new QHBoxLayout(inner);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(m.gap);
        auto *bar = new QWidget;
        // The width of 4 is counted in the left margin of the captions.
        bar->setFixedSize(4, m.bar);
        bar->setAutoFillBackground(true);
        QPalette pal = bar->palette();
        pal.setColor(QPalette::Window, TesmorTokens::accent(this));
        bar->setPalette(pal);
        h->addWidget(bar);
        // The handlers keep the row's index, not the item. It stays right because a change in the
        // order of what the rows show makes refresh() build them, and their handlers, anew.
        auto *handle = new DragHandle([this](int y) { showDropMark(y); }, [this, i](int y) { dropRow(i, y); },
                                      [this, i](int step) { stepRow(i, step); });
        handle->setObjectName(QStringLiteral("dragHandle"));
        h->addWidget(handle);
        auto *sku = new DsText(item.sku, 13, 700, onSurface(240, 230));
        skuTexts.push_back(sku);
        h->addWidget(sku);
        auto *naziv = new DsText(item.naziv, 13, 600, onSurface(225, 215));
        naziv->setObjectName(QStringLiteral("lineName"));
        naziv->setMaxLines(m.nameLines);
        // The name gives way first when space is short; the low minimum lets it shrink instead of
        // widening the row past the panel.
        naziv->setMinimumWidth(20);
        h->addWidget(naziv, 1);
        auto *jmj = new DsText(item.jmj.isEmpty() ? QStringLiteral("-") : item.jmj, 12.5, 500, onSurface(200, 180));
        jmj->setObjectName(QStringLiteral("lineUnit"));
        jmj->setAlignment(Qt::AlignCenter);
        jmj->setFixedWidth(m.jmj);
        h->addWidget(jmj);
        // Price overrides are looked up by the trimmed code, as in the key made by refresh(). A
        // label without a code is never marked as overridden.
        const QString code = tesmor::trim(item.sku);
        const bool overridden = !code.isEmpty() && m_state->priceOverrides().contains(code);
        NeuSoftButton::Params price;
        // The price shown is the one in force, with an override already applied; the edit icon
        // below tells the two cases apart.
        price.label = tesmor::formatMoneyHr(m_state->_effectiveMpc(item)) + QString::fromUtf8(" €");
        price.icon = overridden ? QStringLiteral("edit") : QString();
        price.iconSize = 13;
        price.labelSize = 12.5;
        price.labelWeight = 700;
        price.gap = 3;
        price.padding = QMargins(4, 6, 4, 6);
        price.fg = TesmorTokens::accent(this);
        // The item is captured by value, since the reference points into the state's list, which
        // may change while the button is still there.
        price.onPressed = [this, item] {
            tesmor::fireAndForget(m_state->_showPriceOverrideDialog(item), "labels: price override");
        };
        auto *priceButton = new NeuSoftButton(price);
        priceButton->setObjectName(QStringLiteral("linePrice"));
        priceButton->setProperty("overridden", overridden);
        priceButtons.push_back(priceButton);
        h->addWidget(priceButton);
        NeuIconBox::Params remove;
        remove.icon = QStringLiteral("delete");
        remove.size = 28;
        remove.iconSize = 16;
        remove.iconColor = QColor(0xd3, 0x2f, 0x2f);
        remove.tooltip = QStringLiteral("Ukloni");
        remove.onTap = [this, i] { m_state->_removeItemAt(i); };
        auto *removeButton = new NeuIconBox(remove);
        removeButton->setObjectName(QStringLiteral("removeLine"));
        h->addWidget(removeButton);
        auto *card = new NeuCard(inner, NeuCard::Params{QMargins(m.padH, m.padV, m.padH, m.padV), std::nullopt, 0, 14});
        // This number is how selectedRows() recognises a row and how the focus search above learns
        // which one it is in.
        card->setProperty("labelRow", i);
        m_selectedRows->addWidget(card);
    }
    // The code column as wide as the widest code (at most its measure, the
    // rest cut with an ellipsis) and one width for every price, the widest
    // one's: the unit column stands in the same place on every row, and the
    // name takes all that is left.
    int skuWidth = skuCaption->sizeHint().width();
    // Starts from the caption's own width, so the caption fits as well. With texts of 40, 58 and
    // 110 the widest is 110, which the limit below cuts to 96, or to 76 in compact rows.
    for (QWidget *t : skuTexts)
        skuWidth = std::max(skuWidth, t->sizeHint().width());
    skuWidth = std::min(skuWidth, m.sku);
    for (QWidget *t : skuTexts)
        t->setFixedWidth(skuWidth);
    skuCaption->setFixedWidth(skuWidth);
    // Here the measure is a lower limit and there is no upper one, so a price is never cut: with
    // 70 as the start and a widest button of 84, all buttons and the caption get 84.
    int priceWidth = m.price;
    for (QWidget *b : priceButtons)
        priceWidth = std::max(priceWidth, b->sizeHint().width());
    for (QWidget *b : priceButtons)
        b->setFixedWidth(priceWidth);
    priceCaption->setFixedWidth(priceWidth);
    if (focusAt) {
        // Held to the last row: when the last of three rows is removed, place 2 becomes 1, and the
        // focus lands on the same part of the row that is now last.
        const int row = std::min(focusAt->first, int(items.size()) - 1);
        if (QWidget *part = rowPart(selectedRows(), row, qPrintable(focusAt->second)))
            part->setFocus(Qt::OtherFocusReason);
    }
}

// Called for each movement of a dragged handle. It uses the same test as dropRow(), the middle of
// each row, so that the mark stands where the row would land.
void LabelPreviewScreen::showDropMark(int globalY)
{
    const QList<QWidget *> rows = selectedRows();
    if (rows.isEmpty())
        return;
    const int y = m_selectedHost->mapFromGlobal(QPoint(0, globalY)).y();
    // The place after the last row, kept when the pointer is below all the middles. The rows are 8
    // apart, and bottom + 4 and the top - 5 below name the same spot in such a gap: with a row
    // ending at 49 and the next starting at 58, both give 53.
    int at = rows.last()->geometry().bottom() + 4;
    for (QWidget *row : rows)
        if (y < row->geometry().center().y()) {
            at = row->geometry().top() - 5;
            break;
        }
    QPalette pal = m_dropMark->palette();
    pal.setColor(QPalette::Window, TesmorTokens::accent(this));
    m_dropMark->setPalette(pal);
    // Never above the top edge of the host, where the mark would be cut off.
    m_dropMark->setGeometry(0, std::max(0, at), m_selectedHost->width(), 3);
    // The rows were created after the mark and so lie above it; without this it could be hidden
    // behind a card.
    m_dropMark->raise();
    m_dropMark->show();
}

// Turns the place where the handle was let go into a target for the reorder. Nothing is moved on
// the screen here: the state changes its list, and refresh() rebuilds the rows.
void LabelPreviewScreen::dropRow(int from, int globalY)
{
    // Hidden before anything else, so that it also goes away when the drop changes nothing.
    m_dropMark->hide();
    const QList<QWidget *> rows = selectedRows();
    const int y = m_selectedHost->mapFromGlobal(QPoint(0, globalY)).y();
    // The place among the rows as they stand, the dragged one included.
    int to = int(rows.size());
    // Finds the first row whose middle is below the pointer; the row goes in front of it. With no
    // such row, to stays at the number of rows, which means the end.
    for (int i = 0; i < rows.size(); ++i)
        if (y < rows[i]->geometry().center().y()) {
            to = i;
            break;
        }
    // In front of itself and right behind itself are both the place the row already has. For row 1
    // those are 1 and 2, so nothing is reordered.
    if (to == from || to == from + 1)
        return;
    m_state->_onReorder(from, to);
}

// The keyboard's way to reorder: moves a row by one place and asks for the focus to follow its
// handle.
void LabelPreviewScreen::stepRow(int from, int step)
{
    const int count = int(m_state->items().size());
    const int to = from + step;
    // Up on the first row and Down on the last have nowhere to go. Returning here also leaves
    // m_focusRowPart unset, so no later rebuild moves the focus by mistake.
    if (to < 0 || to >= count)
        return;
    // The place among the rows as they stand, as a drop names it.
    m_focusRowPart = {to, QStringLiteral("dragHandle")};
    // The target is counted with the moved row still in place. Row 1 going up is put in front of
    // row 0, so 0 is passed; going down it has to pass row 2, so 3 is passed, not 2. The wish for
    // the focus is set before this call because the rebuild may happen within it.
    m_state->_onReorder(from, step < 0 ? to : to + 1);
}

// Every widget in this layout is a column row, so a place in the result is also the column's place
// in the order.
QList<QWidget *> LabelPreviewScreen::columnRows() const
{
    QList<QWidget *> rows;
    for (int i = 0; i < m_columnsHost->count(); ++i)
        if (QWidget *w = m_columnsHost->itemAt(i)->widget())
            rows.push_back(w);
    return rows;
}

void LabelPreviewScreen::rebuildColumnRows()
{
    // A tick box pressed by the keyboard keeps the focus on its column,
    // wherever the column moves, instead of losing it to a control further
    // down that the panel would scroll to.
    QString focusedKey;
    // Read before the layout is cleared. The focus on any control of a row counts, its arrow and
    // font buttons included, and it comes back on that column's tick box.
    const QList<QWidget *> before = columnRows();
    for (QWidget *row : before)
        if (row->isAncestorOf(QApplication::focusWidget()))
            focusedKey = row->objectName();
    clearLayout(m_columnsHost);
    // Stays -1 when no column had the focus, and then the focus is left alone.
    int focusAt = -1;
    for (const QString &key : m_state->columnOrder()) {
        if (QStringLiteral("column_") + key == focusedKey)
            focusAt = m_columnsHost->count();
        const bool selected = m_state->selectedColumns().contains(key);
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("column_") + key);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        // Taken before the row is added, so the number of rows so far is this row's own index. The
        // tick box uses it to send the focus to the row above or below.
        const int index = int(m_columnsHost->count());
        auto *check = new naljepnice::TickBox([this, index](int step) { focusColumnBox(index + step); });
        check->setObjectName(QStringLiteral("columnCheck"));
        check->setAccessibleName(LabelPreviewScreenState::_columnLabel(key));
        // Set before the signal is connected; the other way round, building the row would report a
        // toggle to the state that the user never made.
        check->setChecked(selected);
        // Works by the column's key, not by its index, so it names the right column whatever the
        // order is.
        connect(check, &QCheckBox::toggled, this, [this, key](bool on) { m_state->toggleColumn(key, on); });
        h->addWidget(check);
        auto *caption = new DsText(LabelPreviewScreenState::_columnLabel(key), 13, selected ? 600 : 500,
                                   selected ? onSurface(240, 230) : onSurface(150, 130));
        caption->setMinimumWidth(30);
        h->addWidget(caption, 1);
        // Gives an empty function where the column cannot move that way, which makes the button
        // inactive. The answer holds as long as the row exists, since a new order rebuilds all
        // rows.
        auto move = [this, key](int step) -> std::function<void()> {
            if (!m_state->canMoveColumn(key, step))
                return {};
            return [this, key, step] { m_state->moveColumn(key, step); };
        };
        // The first row cannot go up nor the last down: drawn inactive.
        auto *up = roundButton(QStringLiteral("arrow_upward"), QStringLiteral("Gore"), move(-1),
                               m_state->canMoveColumn(key, -1));
        up->setObjectName(QStringLiteral("columnUp"));
        auto *down = roundButton(QStringLiteral("arrow_downward"), QStringLiteral("Dolje"), move(1),
                                 m_state->canMoveColumn(key, 1));
        down->setObjectName(QStringLiteral("columnDown"));
        // Left empty for a column that is not selected, so its font button does nothing and is
        // drawn grey.
        std::function<void()> font;
        if (selected)
            font = [this, key] { tesmor::fireAndForget(openFontDialog(key), "labels: font dialog"); };
        auto *fontButton = roundButton(QStringLiteral("tune"), QStringLiteral("Font"), font, selected);
        fontButton->setObjectName(QStringLiteral("columnFont"));
        h->addWidget(up);
        h->addWidget(down);
        h->addWidget(fontButton);
        m_columnsHost->addWidget(row);
    }
    if (focusAt >= 0)
        focusColumnBox(focusAt);
}

// Used both by the step from one tick box to the next and to restore the focus after a rebuild.
void LabelPreviewScreen::focusColumnBox(int index)
{
    const QList<QWidget *> rows = columnRows();
    // A step up from the first box or down from the last ends here, and the focus stays where it
    // is.
    if (index < 0 || index >= rows.size())
        return;
    auto *box = rows[index]->findChild<naljepnice::TickBox *>();
    if (!box)
        return;
    box->setFocus(Qt::TabFocusReason);
    // Only as far as the box needs to be seen.
    for (QWidget *w = box->parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            // The nearest scroll area above the box is the right one in both layouts, since the
            // panel sits in a different one in each. The box is kept 24 pixels clear of the upper
            // and lower edge; nothing is asked for sideways.
            area->ensureWidgetVisible(box, 0, 24);
            break;
        }
}

// ---------------------------------------------------------------------------
// Right panel

void LabelPreviewScreen::buildRightPanel()
{
    // Made without a parent, like the left panel. The number of pages, the note and the page list
    // are filled in by refresh().
    m_rightPanel = new QWidget;
    auto *v = new QVBoxLayout(m_rightPanel);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(12);
    auto *head = new QWidget;
    auto *h = new QHBoxLayout(head);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    h->addWidget(new DsIcon(QStringLiteral("description"), 20, accentColor()));
    m_pageCount = new DsText(QString(), 14, 600, onSurface(235, 225));
    h->addWidget(m_pageCount, 1);
    NeuSoftButton::Params printParams;
    printParams.label = QStringLiteral("Ispis");
    printParams.icon = QStringLiteral("print");
    printParams.depth = 3;
    printParams.onPressed = [this] {
        tesmor::fireAndForget(m_state->_captureAllPagesAndPrint(), "labels: print");
    };
    auto *print = new NeuSoftButton(printParams);
    print->setObjectName(QStringLiteral("printButton"));
    h->addWidget(print);
    // Never taller than it needs: while the page list shrinks from a
    // thousand pages the panel is briefly as tall as it was.
    v->addWidget(new NeuCard(head, NeuCard::Params{QMargins(14, 10, 14, 10), std::nullopt, 0, 16}), 0, Qt::AlignTop);
    // Shows the same problem with the counts as the note in the left panel, next to the previews
    // it concerns.
    m_previewRefusal = naljepnice::countNote();
    m_previewRefusal->setObjectName(QStringLiteral("previewRefusal"));
    v->addWidget(m_previewRefusal);
    m_pages = new SheetPageList;
    v->addWidget(m_pages);
    v->addStretch(1);
}

// ---------------------------------------------------------------------------

void LabelPreviewScreen::refresh()
{
    // Brings every widget in line with the state and may be called at any time. Cheap parts are
    // set each time; the rows and the mode buttons are compared with what was last shown, because
    // rebuilding them costs time and disturbs the focus.
    const LabelPreviewScreenState &s = *m_state;
    m_count->setText(QStringLiteral("Odabrano artikala: ") + tesmor::formatIntHr(s.items().size()));
    // The old mode is remembered before the rebuild, so the buttons are made once for each change.
    if (m_shownMode != s.inputMode()) {
        m_shownMode = s.inputMode();
        rebuildModeButtons();
    }
    const bool import = s._isImportMode();
    m_searchCard->setVisible(!import);
    m_selectedSection->setVisible(!import);
    m_importSection->setVisible(import);
    m_importLine->setText(QStringLiteral("Uvezeno redaka: ") + tesmor::formatIntHr(s.importedItems().size()) +
                          QString::fromUtf8("  •  Označeno za print: ") + tesmor::formatIntHr(s.items().size()));

    // The rows of the chosen labels, made again only when what they show changed.
    QStringList itemsKey{QString::number(m_compact)};
    // One entry for each label, from exactly what its row shows. The separators keep the parts
    // apart, so "ab" with "c" differs from "a" with "bc". 17 digits are enough to tell any two
    // prices apart, and the star tells an override from a normal price of the same amount. A new
    // part in a row has to be added here, or the row will not follow its changes.
    for (const LabelItem &i : s.items())
        itemsKey << i.sku + u'\x1f' + i.naziv + u'\x1f' + i.jmj + u'\x1f' + QString::number(s._effectiveMpc(i), 'g', 17) +
                        (s.priceOverrides().contains(tesmor::trim(i.sku)) ? QStringLiteral("*") : QString());
    const QString items = itemsKey.join(u'\x1e');
    // In import mode the list is hidden and the remembered key is left as it was, so the rows are
    // compared again, and rebuilt if needed, on the way back to search.
    if (!import && items != m_shownItems) {
        m_shownItems = items;
        rebuildSelectedList();
    }

    QStringList columnsKey = s.columnOrder();
    // The bar divides the order from the selection: columns a and b with only a selected give
    // "a,b,|,a". Ticking b or swapping the two both give another text.
    columnsKey << QStringLiteral("|") << s.selectedColumns();
    if (columnsKey.join(u',') != m_shownColumns) {
        m_shownColumns = columnsKey.join(u',');
        rebuildColumnRows();
    }

    s.repeatText().showIn(m_repeat);
    s.skipText().showIn(m_skip);
    naljepnice::showCountNote(m_countNote, s.countProblem());
    m_currency->setEntries({{QStringLiteral("EUR"), QStringLiteral("EUR")}, {QString::fromUtf8("€"), QString::fromUtf8("€")}},
                           s.currencySuffix(), QStringLiteral("euro"));
    m_grid->setEntries(naljepnice::gridEntries(), gridOptionName(s.gridOption()), QStringLiteral("grid_on"));
    // Set only when it differs, so a value that has just come from the slider itself is not set on
    // it again. The same goes for the offset below.
    if (m_lineSpacing->shownValue() != s.lineSpacing())
        m_lineSpacing->setValue(s.lineSpacing());
    if (m_offset->shownValue() != s.verticalOffset())
        m_offset->setValue(s.verticalOffset());
    m_remaining->setText(QStringLiteral("Preostale naljepnice: ") + naljepnice::countFigure(s._calculateRemainingLabels()));
    // The first type while none is chosen.
    const QList<CustomLabelType> all = s.allLabelTypes();
    // indexOf() gives -1 when the chosen type is no longer in the list, for instance after it was
    // deleted; the entry shown then is the first one, as when none is chosen.
    const qsizetype chosen = s.selectedLabelType() ? all.indexOf(*s.selectedLabelType()) : 0;
    m_type->setEntries(naljepnice::labelTypeEntries(all), QString::number(std::max<qsizetype>(chosen, 0)),
                       QStringLiteral("sell"));

    m_pageCount->setText(QStringLiteral("Broj stranica: ") + tesmor::formatIntHr(s.pages().size()));
    naljepnice::showCountNote(m_previewRefusal, s.countProblem());
    // The function makes the painter for a page from its number. It captures a reference to the
    // state itself, not to anything local to this method, so it stays valid for as long as the
    // state does.
    m_pages->sync(s.pageKeys(), [&s](int page) { return SheetPageArea::Painter(s._previewPageCard(page)); });
}

// ---------------------------------------------------------------------------

QCoro::Task<void> LabelPreviewScreen::openTypeEditor()
{
    // Without a page stack around the screen there is nowhere to show the editor, and the task
    // ends at once.
    PageStack *stack = PageStack::of(this);
    if (!stack)
        co_return;
    // The task finishes only when the pushed page is gone, so whoever awaits it can then read the
    // types as the user left them.
    QCoro::Task<void> showing =
        stack->pushUntilGone(new CustomLabelTypeScreen(m_services.prefs, m_services.logger));
    co_await std::move(showing);
}

// The column is taken by value: the coroutine keeps its own copy while it waits, whereas a
// reference to the caller's string could be dead by the time the dialog closes.
QCoro::Task<void> LabelPreviewScreen::openFontDialog(QString column)
{
    // The screen can be closed while the dialog is open. After the wait no member may be touched
    // until this pointer has been checked.
    QPointer<LabelPreviewScreen> self(this);
    QCoro::Task<void> showing = showLabelFontDialog(this, *m_state, column);
    co_await std::move(showing);
    if (!self)
        co_return;
    // However it closed: all settings are written, without waiting.
    tesmor::fireAndForget(m_state->_saveSettings(), "labels: save settings");
}
