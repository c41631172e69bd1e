/*
 * Adds a suggestion list to a text field. Typing starts a debounce timer, which leads to
 * searchNow(); this shows a spinner and starts a coroutine whose answer counts only while its
 * generation number is still the latest. The answer becomes rows or a message in a popup that
 * belongs to the window, not to the field, so place() computes its geometry by hand and the event
 * filter repeats that when the field or a parent moves. The focus stays in the editor throughout,
 * and the filter turns its key presses into moves and picks in the list.
 */
#include "app/widgets/type_ahead_field.h"

#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_spinner.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/neu_type_ahead_popup.h"
#include "app/widgets/tesmor_pressable.h"
#include "core/api/api_exception.h"
#include "utils/coro_utils.h"
#include "utils/qt_one_shot_timer.h"
#include "utils/live_pointer.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

ColorFn popupText() { return [](const QWidget *w) { return NeuTypeAheadPopup::textColor(w); }; }
ColorFn popupMuted() { return [](const QWidget *w) { return NeuTypeAheadPopup::secondaryTextColor(w); }; }
ColorFn popupIcon() { return [](const QWidget *w) { return NeuTypeAheadPopup::iconColor(w); }; }

// One suggestion: icon, title and an optional second line; a tap picks it.
// It never takes the focus, so the field keeps it while the user chooses.
class SuggestionTile : public TesmorPressable
{
public:
    SuggestionTile(const TypeAheadSuggestion &s, std::function<void()> onTap) : m_stripe(s.stripe)
    {
        auto *row = new QHBoxLayout(this);
        // The striped tile gets 3 more on the left, the width of its bar, so the gap between bar
        // and content stays 12.
        row->setContentsMargins(s.stripe ? 15 : 12, 8, 12, 8);
        row->setSpacing(10);
        if (!s.icon.isEmpty()) {
            auto *icon = new DsIcon(s.icon, 18, popupIcon());
            // Icon and texts let the mouse through, so hover and press reach the tile itself.
            icon->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(icon, 0, Qt::AlignVCenter);
        }
        auto *texts = new QVBoxLayout;
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(2);
        auto *title = new DsText(s.title, 14, 600, popupText());
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(title);
        if (!s.subtitle.isEmpty()) {
            auto *sub = new DsText(s.subtitle, 12.5, 400, popupMuted());
            sub->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(sub);
        }
        row->addLayout(texts, 1);
        setOnPressed(std::move(onTap));
        setTakesFocus(false);
    }
    // The entry the arrow keys have reached: drawn as under the pointer,
    // with a bar at its left edge.
    void setCurrent(bool on)
    {
        if (m_current == on)
            return;
        m_current = on;
        update();
    }
    bool current() const { return m_current; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (isHovered() || isPressed() || m_current) {
            QColor c = TesmorTokens::accent(this);
            // Pressed wins over current, and current over hover: a current row shows 48 and drops
            // to 40 while it is held down.
            c.setAlpha(isPressed() ? 40 : m_current ? 48 : 24);
            p.fillRect(rect(), c);
        }
        if (m_current)
            p.fillRect(QRect(0, 0, 3, height()), TesmorTokens::accent(this));
        // Shares its three pixels with the current bar and is drawn over it in the same accent, so
        // the two do not add up to a wider bar.
        if (m_stripe) {
            QColor a = TesmorTokens::accent(this);
            a.setAlpha(TesmorTokens::isDark(this) ? 140 : 120);
            p.fillRect(QRect(0, 0, 3, height()), a);
        }
    }

private:
    bool m_stripe;
    bool m_current = false;
};

} // namespace

TypeAheadField::TypeAheadField(TypeAheadFieldParams p, QWidget *parent) : QWidget(parent), m_p(std::move(p))
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    NeuFieldParams fp = m_p.field;
    // The field's focus leaves while it is deleted after this destructor.
    tesmor::LivePointer<TypeAheadField> self(this);
    // The caller's own handler is kept and runs first. It may delete this field, hence the test of
    // self after it.
    auto userChanged = m_p.field.onChanged;
    fp.onChanged = [self, userChanged](const QString &t) {
        if (userChanged)
            userChanged(t);
        if (self)
            self->scheduleSearch();
    };
    m_field = new NeuField(fp);
    lay->addWidget(m_field);
    // Needed before any search or focus change, as searchNow() and closeList() use the timer
    // without a null test.
    setDebounceTimer(std::make_unique<QtOneShotTimer>());
    // Losing the focus closes the list, which is why nothing inside the popup may take it: a click
    // on a row would close the list before the pick.
    connect(m_field, &NeuField::focusChanged, this, [self](bool focused) {
        if (!self)
            return;
        if (!focused)
            self->closeList();
        else if (self->m_p.searchOnFocus)
            self->searchNow();
    });
    // Two filters for two jobs: the editor delivers the keys, the field delivers hiding, moving
    // and resizing.
    if (QWidget *editor = m_field->editor())
        editor->installEventFilter(this);
    m_field->installEventFilter(this);
}

TypeAheadField::~TypeAheadField()
{
    // The popup is a child of the window and would outlive the field. If the window deleted it
    // first, the guarded pointer is already null.
    if (m_popup)
        delete m_popup.data();
}

NeuTypeAheadPopup *TypeAheadField::popup() const { return m_popup.data(); }

QString TypeAheadField::text() const { return m_field->text(); }
void TypeAheadField::setText(const QString &t)
{
    if (m_field->text() != t)
        m_field->setText(t);
}

void TypeAheadField::setDebounceTimer(std::unique_ptr<OneShotTimer> timer)
{
    // The timer must not be null. A replaced timer goes away here, so the callback has to be
    // attached to each new one.
    m_debounce = std::move(timer);
    QPointer<TypeAheadField> self(this);
    m_debounce->onTimeout([self] {
        if (self)
            self->searchNow();
    });
}

void TypeAheadField::searchNow()
{
    // This search already covers the current text; a timer still running would repeat it.
    m_debounce->stop();
    // Nothing typed, nothing to suggest: the list would only cover what
    // lies under the field.
    if (text().trimmed().isEmpty()) {
        // Makes the answer of a search still under way outdated, so it cannot open the list over
        // an emptied field.
        ++m_generation;
        closeList();
        return;
    }
    // If "a" is search 1 and "ab" is search 2, an answer to 1 that comes late finds 2 in
    // m_generation and is dropped.
    const quint64 gen = ++m_generation;
    // Before the search starts, because an answer that is ready at once would otherwise be
    // replaced by the spinner.
    showSearching();
    tesmor::fireAndForget(runSearch(text(), gen), "type-ahead search");
}

void TypeAheadField::scheduleSearch() { m_debounce->start(m_p.debounceMs); }

// The query is taken by value, since the coroutine goes on after the caller's string is gone.
QCoro::Task<void> TypeAheadField::runSearch(QString query, quint64 generation)
{
    // The field may be deleted during the wait. After it, self has to be tested before any member
    // is read, m_generation included.
    QPointer<TypeAheadField> self(this);
    if (!m_p.search)
        co_return;
    // A local copy keeps the function object alive for as long as its search runs, even if the
    // field and its params go.
    auto search = m_p.search;
    QString failure;
    std::optional<QList<TypeAheadSuggestion>> found;
    try {
        found = co_await search(query);
    } catch (const std::exception &e) {
        failure = exceptionText(e);
    } catch (...) {
        failure = QStringLiteral("Nepoznata greška");
    }
    // An older query's answer (or failure) is never shown over a newer one.
    if (!self || generation != m_generation)
        co_return;
    // Null means no failure; a text that is empty but not null still counts as one.
    if (!failure.isNull()) {
        showMessage(QStringLiteral("Error: ") + failure, QStringLiteral("error"));
        co_return;
    }
    if (found)
        showList(*found);
}

// True for the spinner and for messages as well; only m_shows tells whether there are suggestions
// to choose from.
bool TypeAheadField::listShown() const { return m_popup && m_popup->isVisible(); }

QString TypeAheadField::shows() const { return listShown() ? m_shows : QStringLiteral("closed"); }

QStringList TypeAheadField::shownTitles() const
{
    QStringList out;
    // m_items keeps the previous suggestions while the spinner or an error is shown, so the state
    // decides, not the list.
    if (shows() == QLatin1String("list"))
        for (const TypeAheadSuggestion &s : m_items)
            out << s.title;
    return out;
}

QString TypeAheadField::shownMessage() const { return listShown() ? m_message : QString(); }

// Gives null for an index out of range.
QWidget *TypeAheadField::suggestionWidget(int i) const { return m_tiles.value(i); }

void TypeAheadField::closeList()
{
    // Also drops a search that is still waiting for the timer, which would open the list again.
    m_debounce->stop();
    // Hidden rather than deleted: pick() comes here from a tile's own tap handler, and the next
    // search uses the popup again.
    if (m_popup)
        m_popup->hide();
}

int TypeAheadField::currentIndex() const { return listShown() && m_shows == QLatin1String("list") ? m_current : -1; }

void TypeAheadField::setCurrent(int index)
{
    m_current = index;
    // The cast relies on m_tiles holding nothing but SuggestionTile objects; showList() alone
    // fills it. An index of -1 takes the mark off every row.
    for (int i = 0; i < m_tiles.size(); ++i)
        static_cast<SuggestionTile *>(m_tiles[i])->setCurrent(i == index);
    if (index >= 0 && index < m_tiles.size() && m_scroll)
        m_scroll->ensureWidgetVisible(m_tiles[index], 0, 0);
}

void TypeAheadField::pick(int index)
{
    QPointer<TypeAheadField> self(this);
    // Closed before the callback, so the caller finds no list open when it reacts to the choice.
    // The callback may delete the field, which is why self is tested afterwards.
    closeList();
    if (m_p.onSelected)
        m_p.onSelected(index);
    // The choice may have typed into the field (it shows the pick): that is
    // no search of the user's.
    if (self)
        self->m_debounce->stop();
}

void TypeAheadField::openPopup()
{
    QWidget *win = m_field->window();
    // A field that is its own window has nothing to hold the popup. Without the focus no list
    // opens, so an answer that comes after the user has left stays unseen.
    if (win == m_field || !m_field->hasFocus_())
        return;
    // Built on first use, and again when the field has moved to another window, since the popup's
    // coordinates are those of its parent. Content, rows and scroll area are replaced along with
    // it.
    if (!m_popup || m_popup->parentWidget() != win) {
        if (m_popup)
            delete m_popup.data();
        m_content = new QWidget;
        m_content->setFocusPolicy(Qt::NoFocus);
        m_rows = new QVBoxLayout(m_content);
        m_rows->setContentsMargins(0, 6, 0, 6);
        m_rows->setSpacing(0);
        m_scroll = new QScrollArea;
        m_scroll->setWidget(m_content);
        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setFocusPolicy(Qt::NoFocus);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_content->setAutoFillBackground(false);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_popup = new NeuTypeAheadPopup(m_scroll, 14, std::nullopt, win);
        m_popup->setFocusPolicy(Qt::NoFocus);
        // The old tiles went with the old popup, so their pointers must go too.
        m_tiles.clear();
        watchAncestors();
    }
    // Raised each time, as widgets added to the window later would lie above it.
    m_popup->show();
    m_popup->raise();
}

void TypeAheadField::watchAncestors()
{
    // Filters on the former parents go first, or events from a tree the field has left would still
    // move the list.
    for (const QPointer<QObject> &o : m_watched)
        if (o)
            o->removeEventFilter(this);
    m_watched.clear();
    // When a parent moves, the field keeps its position within that parent and gets no move event,
    // yet its place in the window changes. The window itself is left out because it carries the
    // popup along.
    for (QWidget *w = m_field->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        w->installEventFilter(this);
        m_watched << w;
    }
}

void TypeAheadField::place()
{
    if (!m_popup)
        return;
    QWidget *win = m_popup->parentWidget();
    const QPoint top = m_field->mapTo(win, QPoint(0, 0));
    const QPoint at = top + QPoint(0, m_field->height());
    // Heights are summed here rather than asked of the layouts, whose
    // answers lag one event behind rows that were just added.
    const QMargins rm = m_rows->contentsMargins();
    int contentHeight = rm.top() + rm.bottom();
    // Rows whose height depends on their width are asked with 16 less than the field's width; the
    // others give their size hint.
    for (int i = 0; i < m_rows->count(); ++i)
        if (QWidget *w = m_rows->itemAt(i)->widget())
            contentHeight += w->hasHeightForWidth() ? w->heightForWidth(m_field->width() - 16) : w->sizeHint().height();
    int listHeight = std::min(contentHeight, m_p.maxListHeight);
    const QLayout *frame = m_popup->surface()->layout();
    const QMargins fm = frame ? frame->contentsMargins() : QMargins();
    // All of the popup's height that is not list; it counts against the room on either side and is
    // added back for the final height.
    const int chrome = 6 + fm.top() + fm.bottom();
    // Wholly inside the window: below the field where the list fits there,
    // else above it where more of it fits, else below and shorter.
    constexpr int kEdge = 8;
    // Window height 600, field at 400 and 40 high, chrome 10: 142 remain below and 382 above. A
    // list of 250 does not fit below, so it opens upwards, 260 high with its top at 140.
    const int roomBelow = win->height() - at.y() - kEdge - chrome;
    const int roomAbove = top.y() - kEdge - chrome;
    const bool upwards = listHeight > roomBelow && roomAbove > roomBelow;
    // Cut to the room on the chosen side, but not under 48, or the content height if that is
    // smaller. This floor also keeps the height from going negative when there is no room.
    listHeight = std::max(std::min(listHeight, upwards ? roomAbove : roomBelow), std::min(contentHeight, 48));
    m_scroll->setFixedHeight(listHeight);
    const int h = chrome + listHeight;
    m_popup->setGeometry(at.x(), upwards ? top.y() - h : at.y(), m_field->width(), h);
}

void TypeAheadField::showSearching()
{
    openPopup();
    if (!m_popup)
        return;
    m_shows = QStringLiteral("searching");
    m_message.clear();
    // takeAt() hands over the layout item without deleting its widget, so both are deleted here.
    while (QLayoutItem *it = m_rows->takeAt(0)) {
        delete it->widget();
        delete it;
    }
    // These pointers refer to rows just deleted; setCurrent() would follow them otherwise.
    m_tiles.clear();
    auto *spin = new DsSpinner(22, 2.5, [](const QWidget *w) { return TesmorTokens::accent(w); });
    auto *holder = new QWidget;
    auto *hl = new QHBoxLayout(holder);
    hl->setContentsMargins(0, 12, 0, 12);
    hl->addStretch(1);
    hl->addWidget(spin);
    hl->addStretch(1);
    m_rows->addWidget(holder);
    holder->show();
    place();
}

void TypeAheadField::showList(const QList<TypeAheadSuggestion> &items)
{
    if (items.isEmpty()) {
        m_items.clear();
        showMessage(m_p.emptyText, QStringLiteral("empty"));
        return;
    }
    openPopup();
    // openPopup() may have returned without showing anything, for instance because the focus has
    // gone. A hidden popup from an earlier search is then left as it is.
    if (!m_popup || !m_popup->isVisible())
        return;
    m_items = items;
    m_shows = QStringLiteral("list");
    m_message.clear();
    while (QLayoutItem *it = m_rows->takeAt(0)) {
        delete it->widget();
        delete it;
    }
    m_tiles.clear();
    QPointer<TypeAheadField> self(this);
    // No row is marked at first, so Enter passes to the field until an arrow key has chosen one.
    m_current = -1;
    for (int i = 0; i < items.size(); ++i) {
        // The callback carries the row's position, so onSelected gets an index into the list in
        // the order the search returned it.
        auto *tile = new SuggestionTile(items[i], [self, i] {
            if (self)
                self->pick(i);
        });
        m_rows->addWidget(tile);
        tile->show(); // a hidden row would not count in the list's height
        m_tiles << tile;
    }
    place();
}

void TypeAheadField::showMessage(const QString &text, const QString &kind)
{
    openPopup();
    if (!m_popup || !m_popup->isVisible())
        return;
    // The kind becomes the state that shows() reports. Since it is not "list", the arrow keys find
    // nothing to move through.
    m_shows = kind;
    m_message = text;
    while (QLayoutItem *it = m_rows->takeAt(0)) {
        delete it->widget();
        delete it;
    }
    m_tiles.clear();
    auto *label = new DsText(text, 13.5, 500,
                             kind == QLatin1String("error")
                                 ? ColorFn([](const QWidget *w) { return TesmorTokens::iconDanger(w); })
                                 : popupMuted());
    // Bounds the height that a long error text can take.
    label->setMaxLines(3);
    label->setContentsMargins(14, 10, 14, 10);
    m_rows->addWidget(label);
    label->show();
    place();
}

bool TypeAheadField::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_field->editor() && (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride)) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Keys on the numeric keypad carry a modifier of their own and count as plain; with Shift,
        // Ctrl or Alt the key is left to the editor.
        const bool plain = k->modifiers() == Qt::NoModifier || k->modifiers() == Qt::KeypadModifier;
        const bool list = listShown() && m_shows == QLatin1String("list");
        const int key = k->key();
        // The keys the open list takes before the window's shortcuts (a
        // page's Escape) and the page (Down would scroll it).
        const bool ours = plain && ((listShown() && (key == Qt::Key_Escape || key == Qt::Key_Down || key == Qt::Key_Up)) ||
                                    (list && m_current >= 0 && (key == Qt::Key_Return || key == Qt::Key_Enter)) ||
                                    (!listShown() && key == Qt::Key_Down && !text().trimmed().isEmpty()));
        if (!ours)
            return QWidget::eventFilter(o, e);
        // Qt asks with this event before it looks for shortcuts. Accepting it makes the key arrive
        // as a normal press, and the action waits for that press so that it does not run twice.
        if (e->type() == QEvent::ShortcutOverride) {
            e->accept();
            return true;
        }
        switch (key) {
        case Qt::Key_Escape: closeList(); break;
        case Qt::Key_Down:
            // On a closed list, Down searches at once. With three rows, Down goes from -1 to 0, 1
            // and 2 and then stays at 2; during the spinner or a message it is consumed without
            // effect.
            if (!listShown())
                searchNow();
            else if (list)
                setCurrent(std::min(m_current + 1, int(m_tiles.size()) - 1));
            break;
        case Qt::Key_Up:
            // Stops at the first row; from -1, with nothing marked yet, it marks row 0.
            if (list)
                setCurrent(std::max(m_current - 1, 0));
            break;
        // Only Return and Enter get here, and only with a marked row, so m_current is a real
        // index.
        default: pick(m_current); break;
        }
        return true;
    }
    // The popup is not a child of the field and would stay on screen when the field's page is
    // hidden.
    if (o == m_field && e->type() == QEvent::Hide)
        closeList();
    // The event is only observed and still goes on to its widget.
    if ((e->type() == QEvent::Move || e->type() == QEvent::Resize) && listShown() &&
        (o == m_field || m_watched.contains(o)))
        place();
    return QWidget::eventFilter(o, e);
}
