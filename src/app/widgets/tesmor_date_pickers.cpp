/*
 * Builds the date picker dialogs: a card for one day or a range, a second calendar for choosing
 * the range's ends, and a tappable row showing a date. The show functions create a card, listen
 * for its answered signal and hand it to runCard, which opens it in a modal overlay and waits. In
 * the card, calendar clicks, keys and typed text all end in m_date, while a range comes back from
 * chooseRange through setCurrentRange. The painted texts read those values through functions, so a
 * changed value needs a repaint and no copying.
 */
#include "app/widgets/tesmor_date_pickers.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_box.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_paint_util.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QToolButton>
#include "app/theme/tesmor_icons.h"
#include "utils/coro_utils.h"
#include "utils/hr_format.h"
#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QTextCharFormat>
#include <QVBoxLayout>

using namespace tesmor::ui;
using tesmor::argb;
using tesmor::DateRange;
using tesmor::withAlpha;

namespace {
// The card and range calendar opened last. Being QPointers they turn null when the widget is
// deleted, so the accessors further down return null then. chooseRange also reads its result
// through g_rangeCal.
QPointer<TesmorDatePickerCard> g_card;
QPointer<TesmorRangeCalendar> g_rangeCal;

// Used both for the margin kept free around the card and for the depth it is painted with; the two
// must agree or the shadow is cut at the widget's edge.
constexpr double kPanelDepth = 10;

QColor lightShadow(const QWidget *w) { return withAlpha(secondary(w), dl(w, 55, 40)); }
QColor darkShadow(const QWidget *w) { return dl(w, argb(0x7805070C), argb(0x3C9AA7BC)); }

// A painted line of text (and optional leading/trailing icons).
class Line : public QWidget
{
public:
    using Text = std::function<QString()>;
    // Text and colour come as functions and are called at each size query or paint, so a line
    // follows its value and the theme without a setter. What the functions capture must live as
    // long as the line.
    Line(Text text, double px, int weight, double spacing, std::function<QColor(const QWidget *)> color,
         QWidget *parent = nullptr)
        : QWidget(parent), m_text(std::move(text)), m_px(px), m_weight(weight), m_spacing(spacing),
          m_color(std::move(color))
    {
        // The line often sits inside a tap surface: clicks have to pass through it to the control
        // it labels.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFont f = typeface(m_px, m_weight, m_spacing);
        // Rounded up, so a text 41.2 wide asks for 42 and is not elided for want of a fraction of
        // a pixel.
        return QSize(int(std::ceil(textWidth(m_text(), f))), int(std::ceil(lineHeightPx(f, 0))));
    }
    // No least width: in a narrow row the line may shrink, and drawElided shortens the text
    // instead of the row forcing the dialog wider.
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        drawElided(p, rect(), m_text(), typeface(m_px, m_weight, m_spacing), m_color(this));
    }

private:
    Text m_text;
    double m_px;
    int m_weight;
    double m_spacing;
    std::function<QColor(const QWidget *)> m_color;
};

class Icon : public QWidget
{
public:
    Icon(QString name, double px, std::function<QColor(const QWidget *)> color, double depth = 0)
        : m_name(std::move(name)), m_px(px), m_color(std::move(color)), m_depth(depth)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Two pixels of room on each side of the icon after rounding up: a size of 18 gives a 22
        // by 22 widget.
        setFixedSize(int(std::ceil(px)) + 4, int(std::ceil(px)) + 4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        NeuPaint::embossedIcon(p, rect(), m_name, m_px, m_color(this), m_depth, 0.25, dark(this));
    }

private:
    QString m_name;
    double m_px;
    std::function<QColor(const QWidget *)> m_color;
    double m_depth;
};

// Lays the items side by side, where a null item stands for a stretch. {nullptr, cancel, confirm}
// with gap 10 puts both buttons at the right edge, 10 apart. Items whose horizontal policy is
// Expanding share the free width; the others keep their own. The returned widget has no parent, so
// the caller must put it in a layout or a surface.
QWidget *row(std::initializer_list<QWidget *> items, int gap, QMargins margins = {})
{
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(margins);
    // The layout's own spacing is off, so the gap between items is exactly the one added below.
    l->setSpacing(0);
    bool first = true;
    for (QWidget *it : items) {
        if (!first && gap > 0)
            l->addSpacing(gap);
        first = false;
        if (it)
            l->addWidget(it, it->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding ? 1 : 0,
                         Qt::AlignVCenter);
        else
            l->addStretch(1);
    }
    return w;
}

QWidget *makeCloseButton(std::function<void()> onPressed)
{
    NeuSoftButton::Params p;
    p.icon = QStringLiteral("close");
    p.iconSize = 18;
    p.fgAlphaDark = 210;
    p.fgAlphaLight = 190;
    p.padding = QMargins(8, 8, 8, 8);
    p.corner = 12;
    p.depth = 3;
    p.strokeBorder = true;
    p.surfaceIntensity = 0.25;
    p.onPressed = std::move(onPressed);
    return new NeuSoftButton(p);
}

QWidget *makeCancelButton(std::function<void()> onPressed)
{
    NeuSoftButton::Params p;
    p.label = QStringLiteral("Odustani");
    p.fgAlphaDark = 200;
    p.fgAlphaLight = 190;
    p.labelSize = 14;
    p.labelWeight = 600;
    p.padding = QMargins(14, 10, 14, 10);
    p.corner = 12;
    p.depth = 0;
    p.strokeBorder = true;
    p.surfaceIntensity = 0.25;
    p.onPressed = std::move(onPressed);
    return new NeuSoftButton(p);
}

// "Potvrdi": a tinted raised button with the check icon in the accent colour.
QWidget *makeConfirmButton(bool range, std::function<void()> onPressed)
{
    auto *b = new NeuTapSurface;
    // Room for the raised depth of 5 that the style below uses; raising that depth means raising
    // this as well.
    b->setShadowExtent(NeuPaint::shadowExtent(5));
    b->setPadding(QMargins(18, 10, 18, 10));
    // Evaluated from the surface's state: a depth of -2.5 while pressed sinks the button, 5
    // otherwise raises it.
    b->setStateStyle([](const NeuTapSurface *s) {
        NeuStyle st = surfaceStyle(TesmorTokens::tint(s, secondary(s), 18, 14), s->pressed() ? -2.5 : 5,
                                   themeIntensity(s), 0.25, 12, withAlpha(secondary(s), dl(s, 44, 28)), 1);
        st.shadowLightColor = withAlpha(secondary(s), dl(s, 70, 55));
        st.shadowDarkColor = darkShadow(s);
        return st;
    });
    auto *icon = new Icon(QStringLiteral("check"), 18, [range](const QWidget *w) {
        return range ? withAlpha(secondary(w), dl(w, 245, 230)) : secondary(w);
    });
    auto *label = new Line([] { return QStringLiteral("Potvrdi"); }, 14.5, 600, 0,
                           [](const QWidget *w) { return onSurface(w, 235, 230); });
    // A Line expands by default, which would stretch the button across the row; fixed, it keeps to
    // the width of its text.
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    b->setChild(row({icon, label}, 8));
    // The label is painted and not a text property of the button, so a screen reader needs the
    // name given here.
    b->setAccessibleName(QStringLiteral("Potvrdi"));
    b->setOnTap(std::move(onPressed));
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

// The panel showing the current date or range.
NeuSurface *currentPanel(QWidget *text)
{
    auto *panel = new NeuSurface;
    panel->setStyleFunction([](const QWidget *w) {
        NeuStyle s = surfaceStyle(TesmorTokens::surface2(w), 4, 0.8, 0.25, 14, withAlpha(secondary(w), dl(w, 36, 26)), 1);
        s.shadowLightColor = lightShadow(w);
        s.shadowDarkColor = darkShadow(w);
        return s;
    });
    panel->setPadding(QMargins(12, 10, 12, 10));
    auto *icon = new Icon(QStringLiteral("event_available"), 18,
                          [](const QWidget *w) { return withAlpha(secondary(w), dl(w, 235, 220)); });
    panel->setChild(row({icon, text}, 10));
    return panel;
}

// The day names and six weeks.
constexpr int kCalendarRows = 7;
// The same 4 pixels as the item view's padding in the style sheet of themeCalendar. The height
// computed there adds this constant, so the two have to change together.
constexpr int kCalendarViewPadding = 4;
} // namespace

// A font 16 pixels high gives rows of 28.
int calendarRowHeight(const QWidget *view) { return view->fontMetrics().height() + 12; }

namespace {
// Applies locale, colours and row heights to a calendar; both the single-day card and the range
// calendar go through here. The navigation buttons and the day view are found by the object names
// Qt gives them, and each lookup is tested, so a missing one leaves that piece in its default
// look.
void themeCalendar(QCalendarWidget *cal)
{
    cal->setLocale(QLocale(QStringLiteral("hr")));
    cal->setFirstDayOfWeek(Qt::Monday);
    cal->setGridVisible(false);
    cal->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    cal->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    cal->setAutoFillBackground(false);
    // The chosen day in the accent colour with black text, on a clear surface.
    QPalette pal = cal->palette();
    pal.setColor(QPalette::Highlight, secondary(cal));
    pal.setColor(QPalette::HighlightedText, Qt::black);
    // The panel's own fill: a transparent view would be painted black.
    pal.setColor(QPalette::Base, TesmorTokens::surface2(cal));
    pal.setColor(QPalette::AlternateBase, TesmorTokens::surface2(cal));
    pal.setColor(QPalette::Text, scheme(cal).onSurface);
    pal.setColor(QPalette::ButtonText, secondary(cal));
    cal->setPalette(pal);
    // %1 is the accent, %2 the panel's fill, %3 the text and %4 the colour of disabled days. The
    // last is written as HexArgb because it is translucent and a plain name() would drop its
    // alpha.
    cal->setStyleSheet(QStringLiteral(
        "QCalendarWidget QWidget#qt_calendar_navigationbar { background: transparent; }"
        "QCalendarWidget QToolButton { color: %1; background: transparent; border: none; font-weight: 600; padding: 4px; }"
        // The month's drop-down arrow in room of its own beside the name.
        "QCalendarWidget QToolButton#qt_calendar_monthbutton { padding-right: 18px; }"
        "QCalendarWidget QToolButton#qt_calendar_monthbutton::menu-indicator { subcontrol-origin: padding;"
        " subcontrol-position: right center; right: 2px; }"
        // The days keep clear of the focus ring drawn round them.
        "QCalendarWidget QAbstractItemView { background: %2; color: %3; selection-background-color: %1;"
        " selection-color: black; outline: none; padding: 4px; }"
        "QCalendarWidget QAbstractItemView:disabled { color: %4; }")
                           .arg(secondary(cal).name(), TesmorTokens::surface2(cal).name(),
                                scheme(cal).onSurface.name(), onSurface(cal, 90).name(QColor::HexArgb)));
    // Month arrows as the interface's chevrons in the accent colour.
    if (auto *prev = cal->findChild<QToolButton *>(QStringLiteral("qt_calendar_prevmonth")))
        prev->setIcon(TesmorIcons::icon(QStringLiteral("chevron_left"), secondary(cal), 22));
    if (auto *next = cal->findChild<QToolButton *>(QStringLiteral("qt_calendar_nextmonth")))
        next->setIcon(TesmorIcons::icon(QStringLiteral("chevron_right"), secondary(cal), 22));
    // Every week row at a height its day reads in: the calendar's own
    // minimum squeezes six weeks and the day names into rows barely taller
    // than the text, and the last week under the focus ring.
    if (auto *view = cal->findChild<QAbstractItemView *>(QStringLiteral("qt_calendar_calendarview"))) {
        // The style sheet set above has to take effect first, or the font and frame width measured
        // on the next line could still be the old ones.
        view->ensurePolished();
        // With rows of 28 and no frame this is 7 * 28 + 2 * 4 = 204 pixels.
        view->setMinimumHeight(kCalendarRows * calendarRowHeight(view) + 2 * (kCalendarViewPadding + view->frameWidth()));
        // The calendar's own least size counts its rows at the text's
        // height: it takes its layout's, which holds the rows above.
        if (QLayout *own = cal->layout())
            cal->setMinimumHeight(own->minimumSize().height());
    }
    // Qt paints Saturdays and Sundays red by default; here they get the text colour of the other
    // days.
    QTextCharFormat weekend;
    weekend.setForeground(scheme(cal).onSurface);
    cal->setWeekdayTextFormat(Qt::Saturday, weekend);
    cal->setWeekdayTextFormat(Qt::Sunday, weekend);
}

NeuSurface *calendarPanel(QWidget *content)
{
    auto *panel = new NeuSurface;
    panel->setStyleFunction([](const QWidget *w) {
        return surfaceStyle(TesmorTokens::surface2(w), 4, 0.8, 0.25, TesmorNeuTheme::of(w).corner, QColor(0, 0, 0, 0), 0);
    });
    panel->setChild(content);
    return panel;
}

QWidget *titleLine(const QString &t)
{
    // The title is captured by value, since the line calls the function long after this call has
    // returned.
    return new Line([t] { return t; }, 16.5, 600, 0.2, [](const QWidget *w) { return onSurface(w, 235, 230); });
}
} // namespace

// ---------------------------------------------------------------------------

TesmorDatePickerCard::TesmorDatePickerCard(const QDateTime &first, const QDateTime &initial, const QDateTime &last,
                                           QWidget *parent)
    : QWidget(parent), m_range(false), m_first(first), m_last(last), m_date(initial)
{
    // build() comes last because it reads the mode, the bounds and the date. m_date starts with
    // the time of day it was given, while a day picked later is set to midnight.
    build();
}

TesmorDatePickerCard::TesmorDatePickerCard(const QDateTime &first, const DateRange &initial, const QDateTime &last,
                                           QWidget *parent)
    : QWidget(parent), m_range(true), m_first(first), m_last(last),
      m_current(tesmor::normaliseDateRange(initial, first, last))
{
    // The range has been through normaliseDateRange with the same bounds before build() shows it.
    build();
}

int TesmorDatePickerCard::shadowExtent() { return NeuPaint::shadowExtent(kPanelDepth); }

QString TesmorDatePickerCard::title() const
{
    return m_range ? QStringLiteral("Odaberi raspon datuma") : QStringLiteral("Odaberi datum");
}

QString TesmorDatePickerCard::currentText() const
{
    return m_range ? tesmor::formatDateRangeHr(m_current) : tesmor::formatDateHr(m_date);
}

// Lays out the card from top to bottom: title row, chooser, current value, buttons. A single-day
// card gets an inline calendar and a date field; a range card gets a tile that opens the range
// calendar and a read-only line. So m_calendar, m_dateField and m_dateProblem belong to the first
// mode, m_choose and m_text to the second, and shared code has to test them before use.
void TesmorDatePickerCard::build()
{
    const int e = shadowExtent();
    auto *col = new QVBoxLayout(this);
    // The shadow's extent lies outside the painted face, so the contents start 18 pixels inside
    // the visible edge.
    col->setContentsMargins(e + 18, e + 18, e + 18, e + 18);
    col->setSpacing(0);

    m_close = makeCloseButton([this] { emit answered(false); });
    QWidget *lead;
    if (m_range) {
        NeuIconBox::Params ib;
        ib.icon = QStringLiteral("date_range");
        ib.size = 40;
        ib.iconSize = 18;
        ib.corner = 12;
        ib.tinted = false;
        ib.borderColor = TesmorTokens::iconBrandOrange(this);
        ib.borderWidth = 0;
        lead = new NeuIconBox(ib);
    } else {
        lead = new Icon(QStringLiteral("calendar_month"), 20, [](const QWidget *w) { return secondary(w); },
                        themeDepth(this));
    }
    col->addWidget(row({lead, titleLine(title()), m_close}, 10));
    col->addSpacing(12);

    if (m_range) {
        auto *tile = new NeuTapSurface;
        tile->setStateStyle([](const NeuTapSurface *s) {
            return surfaceStyle(TesmorTokens::surface2(s), s->pressed() ? -2 : 4, 0.8, 0.25,
                                TesmorNeuTheme::of(s).corner, QColor(0, 0, 0, 0), 0);
        });
        tile->setShadowExtent(NeuPaint::shadowExtent(4));
        tile->setPadding(QMargins(10, 10, 10, 10));
        auto *cal = new Icon(QStringLiteral("calendar_month"), 18,
                             [](const QWidget *w) { return withAlpha(secondary(w), dl(w, 235, 220)); });
        auto *label = new Line([] { return QStringLiteral("Dodirni za odabir"); }, 14, 600, 0.1,
                               [](const QWidget *w) { return onSurface(w, 220, 210); });
        auto *chev = new Icon(QStringLiteral("chevron_right"), 22, [](const QWidget *w) { return onSurface(w, 170, 150); });
        tile->setChild(row({cal, label, chev}, 10, QMargins(10, 12, 10, 12)));
        // A tap handler cannot wait for a coroutine, so chooseRange is started and left to run; it
        // checks for itself whether the card still exists when it resumes.
        tile->setOnTap([this] { tesmor::fireAndForget(chooseRange(), "date range picker"); });
        m_choose = tile;
        col->addWidget(tile);
    } else {
        m_calendar = new QCalendarWidget;
        themeCalendar(m_calendar);
        m_calendar->setDateRange(m_first.date(), m_last.date());
        m_calendar->setSelectedDate(m_date.date());
        connect(m_calendar, &QCalendarWidget::clicked, this, [this](QDate d) {
            // The calendar yields dates at midnight.
            m_date = QDateTime(d, QTime(0, 0));
            refreshText();
        });
        // A day chosen with the keyboard counts too; Enter or a double click on
        // a day confirms it, as in every calendar.
        connect(m_calendar, &QCalendarWidget::selectionChanged, this, [this] {
            // A mouse click changes the selection too, and takeTypedDate sets it from code.
            // Comparing with m_date makes this a no-op whenever the day has already been stored.
            if (m_calendar->selectedDate() != m_date.date()) {
                m_date = QDateTime(m_calendar->selectedDate(), QTime(0, 0));
                refreshText();
            }
        });
        connect(m_calendar, &QCalendarWidget::activated, this, [this](QDate d) {
            // Stored before the signal: listeners read currentDate() while answered is being
            // emitted.
            m_date = QDateTime(d, QTime(0, 0));
            emit answered(true);
        });
        col->addWidget(calendarPanel(m_calendar));
    }
    col->addSpacing(12);
    if (m_range) {
        m_text = new Line([this] { return currentText(); }, 14.5, 600, 0.2,
                          [](const QWidget *w) { return onSurface(w, 235, 230); });
        col->addWidget(currentPanel(m_text));
    } else {
        // The day as a field: a date typed there is picked (shown on the
        // calendar), and Enter confirms it; a text that is no day of the
        // calendar's span is said under it and confirms nothing.
        NeuFieldParams fp;
        fp.label = QStringLiteral("Datum");
        fp.icon = QStringLiteral("event_available");
        fp.hint = QStringLiteral("npr. 16.12.2026.");
        fp.textInputAction = TesmorInputAction::done;
        // While typing, a day is picked once its year is written whole: "1.1.20"
        // on the way to "1.1.2031" is no day the user means.
        fp.onChanged = [this](const QString &typed) {
            // Matches a text ending in exactly four digits, with an optional dot, or one of eight
            // digits alone: "1.1.2031" and "16122026" pass, "1.1.20" does not. Whether it is a
            // real day is left to takeTypedDate.
            static const QRegularExpression wholeYear(QStringLiteral("(^|\\D)\\d{4}\\.?\\s*$|^\\s*\\d{8}\\s*$"));
            // False keeps quiet about a bad date while the user is still typing; submitting passes
            // true and shows the reason.
            if (wholeYear.match(typed).hasMatch())
                takeTypedDate(typed, false);
        };
        fp.onSubmitted = [this](const QString &typed) {
            if (takeTypedDate(typed, true))
                emit answered(true);
        };
        m_dateField = new NeuField(fp);
        m_dateField->setObjectName(QStringLiteral("datePickerField"));
        m_dateField->setText(currentText());
        col->addWidget(m_dateField);
        m_dateProblem = new DsText(QString(), 12.5, 500, errorColor());
        m_dateProblem->setObjectName(QStringLiteral("datePickerProblem"));
        m_dateProblem->setMaxLines(0);
        m_dateProblem->hide();
        col->addWidget(m_dateProblem);
    }
    col->addSpacing(16);
    m_cancel = makeCancelButton([this] { emit answered(false); });
    m_confirm = makeConfirmButton(m_range, [this] { emit answered(true); });
    col->addWidget(row({nullptr, m_cancel, m_confirm}, 10));
}

void TesmorDatePickerCard::refreshText()
{
    // Called whenever the shown value changes. The range line needs a new layout as well as a
    // repaint, since its size hint comes from the text.
    if (m_text) {
        m_text->updateGeometry();
        m_text->update();
    }
    // A day picked on the calendar is shown in the field, unless the user
    // is typing there.
    if (m_dateField && !m_dateField->hasFocus_() && m_dateField->text() != currentText()) {
        m_dateField->setText(currentText());
        m_dateProblem->hide();
    }
}

// Parses the text and accepts a day from m_first to m_last, both included; the time of day in the
// bounds is ignored. Returns false and leaves m_date alone when the text is no date or lies
// outside. A reason is shown if sayWhy is set; without it, a message already on screen stays until
// a valid date clears it.
bool TesmorDatePickerCard::takeTypedDate(const QString &typed, bool sayWhy)
{
    const std::optional<QDate> day = tesmor::parseTypedDate(typed);
    QString problem;
    if (!day)
        problem = QStringLiteral("Upiši datum kao dan.mjesec.godina, npr. 16.12.2026.");
    else if (*day < m_first.date() || *day > m_last.date())
        problem = QString::fromUtf8("Datum mora biti između %1. i %2.")
                      .arg(tesmor::formatDateHr(m_first), tesmor::formatDateHr(m_last));
    if (sayWhy || problem.isEmpty()) {
        m_dateProblem->setText(problem);
        m_dateProblem->setVisible(!problem.isEmpty());
    }
    if (!problem.isEmpty())
        return false;
    // Set before the calendar's selection: the selectionChanged handler then finds the same day
    // and does not go on to refreshText.
    m_date = QDateTime(*day, QTime(0, 0));
    if (m_calendar)
        m_calendar->setSelectedDate(*day);
    return true;
}

void TesmorDatePickerCard::setCurrentRange(const DateRange &r)
{
    m_current = r;
    refreshText();
}

QCoro::Task<void> TesmorDatePickerCard::chooseRange()
{
    // The card can be deleted while the overlay is open, so after co_await nothing of it may be
    // touched before self is tested.
    QPointer<TesmorDatePickerCard> self(this);
    auto *cal = new TesmorRangeCalendar(m_first.date(), m_last.date(), m_current.start.date(), m_current.end.date());
    g_rangeCal = cal;
    QPointer<NeuModalOverlay> overlay =
        NeuModalOverlay::open(neuOverlayHost(this), cal, argb(0x6E000000), 420, 24, true);
    // The overlay is the connection's context, so the connection ends with it and the raw pointer
    // in the lambda is not used afterwards.
    connect(cal, &TesmorRangeCalendar::answered, overlay,
            [o = overlay.data()](bool saved) { o->finish(saved ? NeuModalOverlay::True : NeuModalOverlay::None); });
    overlay->setDefaultControl(cal->saveButton());
    overlay->setEscapeControl(cal->cancelButton());
    const int r = co_await neuAwaitOverlay(overlay.data());
    // The result is read back from the calendar, so it must still exist as well as the card.
    if (!self || r != NeuModalOverlay::True || !g_rangeCal)
        co_return; // dismissed: the shown range stays
    // The calendar yields days at midnight.
    self->setCurrentRange({QDateTime(g_rangeCal->start(), QTime(0, 0)), QDateTime(g_rangeCal->end(), QTime(0, 0))});
}

void TesmorDatePickerCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int e = shadowExtent();
    // Painted inside the same extent that build() keeps free in its margins.
    NeuStyle s = surfaceStyle(baseColor(this), kPanelDepth, 0.85, 0.25, 20, TesmorTokens::stroke(this), 1);
    s.shadowLightColor = lightShadow(this);
    s.shadowDarkColor = darkShadow(this);
    NeuPaint::surface(p, QRectF(rect()).adjusted(e, e, -e, -e), s, dark(this));
}

// ---------------------------------------------------------------------------

TesmorRangeCalendar::TesmorRangeCalendar(const QDate &first, const QDate &last, const QDate &start, const QDate &end,
                                         QWidget *parent)
    : QWidget(parent), m_start(start), m_end(end)
{
    const int e = NeuPaint::shadowExtent(8);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(e + 16, e + 16, e + 16, e + 16);
    col->setSpacing(10);
    col->addWidget(titleLine(QStringLiteral("Odaberi raspon")));
    m_label = new Line(
        [this] {
            // While the end is open m_end equals m_start, so an ellipsis is shown in its place and
            // not a date the user has not chosen.
            return tesmor::formatDateHr(m_start) + QStringLiteral("  \u2192  ") +
                   (m_waitingForEnd ? QStringLiteral("…") : tesmor::formatDateHr(m_end));
        },
        14, 600, 0.1, [](const QWidget *w) { return onSurface(w, 220, 210); });
    col->addWidget(m_label);
    m_cal = new QCalendarWidget;
    themeCalendar(m_cal);
    m_cal->setDateRange(first, last);
    m_cal->setSelectedDate(start);
    connect(m_cal, &QCalendarWidget::clicked, this, &TesmorRangeCalendar::pick);
    col->addWidget(m_cal);
    m_cancelBtn = makeCancelButton([this] { emit answered(false); });
    NeuSoftButton::Params sp;
    sp.label = QStringLiteral("Spremi");
    sp.labelWeight = 600;
    sp.padding = QMargins(16, 10, 16, 10);
    sp.depth = 4;
    sp.strokeBorder = true;
    sp.fg = secondary(this);
    sp.onPressed = [this] {
        // With just the start chosen a press does nothing, and the calendar stays open until the
        // second day is picked.
        if (!m_waitingForEnd)
            emit answered(true);
    };
    m_save = new NeuSoftButton(sp);
    col->addWidget(row({nullptr, m_cancelBtn, m_save}, 10));
    shade();
}

// The first click starts a range, the second ends it. From a finished range, clicking the 10th and
// then the 14th gives 10 to 14; a click on the 20th then starts afresh. While waiting, a day
// before the start becomes the new start, and the same day clicked again gives a range of one day.
void TesmorRangeCalendar::pick(const QDate &d)
{
    if (!m_waitingForEnd || d < m_start) {
        m_start = d;
        // Equal to the start meanwhile, so that shade() marks a single day and not the old range.
        m_end = d;
        m_waitingForEnd = true;
    } else {
        m_end = d;
        m_waitingForEnd = false;
    }
    shade();
    m_label->update();
}

void TesmorRangeCalendar::shade()
{
    m_cal->setDateTextFormat(QDate(), QTextCharFormat()); // clears every day
    QTextCharFormat in;
    in.setBackground(withAlpha(secondary(this), 60));
    // Both ends are included. An invalid start ends the loop at once and marks nothing.
    for (QDate d = m_start; d.isValid() && d <= m_end; d = d.addDays(1))
        m_cal->setDateTextFormat(d, in);
}

void TesmorRangeCalendar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int e = NeuPaint::shadowExtent(8);
    NeuPaint::surface(p, QRectF(rect()).adjusted(e, e, -e, -e),
                      surfaceStyle(baseColor(this), 8, 0.85, 0.25, 20, TesmorTokens::stroke(this), 1), dark(this));
}

// ---------------------------------------------------------------------------

TesmorDatePickerCard *tesmorCurrentDatePicker() { return g_card; }
TesmorRangeCalendar *tesmorCurrentRangeCalendar() { return g_rangeCal; }

namespace {
// Shows a card in a modal overlay and resumes when that closes. The result is true just for a
// confirmed card; a cancel or any other way of closing gives false.
QCoro::Task<bool> runCard(const QWidget *context, TesmorDatePickerCard *card)
{
    g_card = card;
    const int e = TesmorDatePickerCard::shadowExtent();
    // The card paints its own shadow, so the width grows by the extent on both sides and the 24
    // pixels shrink by it, not below zero: an extent of 10 leaves 14, one of 30 leaves 0.
    QPointer<NeuModalOverlay> overlay = NeuModalOverlay::open(
        neuOverlayHost(context), card, argb(0x6E000000), TesmorDatePickerCard::maxWidthFor(card->isRange()) + 2 * e,
        std::max(0, 24 - e), true);
    QObject::connect(card, &TesmorDatePickerCard::answered, overlay, [o = overlay.data()](bool ok) {
        o->finish(ok ? NeuModalOverlay::True : NeuModalOverlay::None);
    });
    overlay->setDefaultControl(card->confirmButton());
    overlay->setEscapeControl(card->cancelButton());
    // The keyboard starts on the shown day: arrows move it, Enter confirms.
    if (QCalendarWidget *cal = card->calendar())
        cal->setFocus(Qt::OtherFocusReason);
    const int r = co_await neuAwaitOverlay(overlay.data());
    co_return r == NeuModalOverlay::True;
}
} // namespace

QCoro::Task<std::optional<QDateTime>> showTesmorNeuDatePicker(const QWidget *context, QDateTime firstDate,
                                                             QDateTime initialDate, QDateTime lastDate)
{
    auto *card = new TesmorDatePickerCard(firstDate, initialDate, lastDate);
    QPointer<TesmorDatePickerCard> guard(card);
    // Lives in the coroutine's frame, which outlasts the wait, so the lambda below may hold it by
    // reference.
    std::optional<QDateTime> answer;
    // The card answers before the overlay deletes it.
    QObject::connect(card, &TesmorDatePickerCard::answered, card, [&answer, card](bool ok) {
        // This connection is made before runCard adds its own, and Qt calls slots in the order
        // they were connected: the date is copied first, then the overlay is told to finish.
        if (ok)
            answer = card->currentDate();
    });
    const bool ok = co_await runCard(context, card);
    // Closing the overlay without confirming gives no date, which callers must tell apart from an
    // unchanged one.
    co_return ok ? answer : std::nullopt;
}

QCoro::Task<std::optional<DateRange>> showTesmorNeuDateRangePicker(const QWidget *context, QDateTime firstDate,
                                                                  DateRange initialDateRange, QDateTime lastDate)
{
    auto *card = new TesmorDatePickerCard(firstDate, initialDateRange, lastDate);
    std::optional<DateRange> answer;
    // The range is copied out during the signal, ahead of the overlay's closing, in the same order
    // as for a single date.
    QObject::connect(card, &TesmorDatePickerCard::answered, card, [&answer, card](bool ok) {
        if (ok)
            answer = card->currentRange();
    });
    const bool ok = co_await runCard(context, card);
    co_return ok ? answer : std::nullopt;
}

// ---------------------------------------------------------------------------

NeuDateRow::NeuDateRow(const QDate &date, std::function<void()> onTap, QWidget *parent)
    : NeuTapSurface(parent), m_date(date)
{
    setShadowExtent(NeuPaint::shadowExtent(4));
    setPadding(QMargins(14, 12, 14, 12));
    setStateStyle([](const NeuTapSurface *s) {
        // Pressed sinks the row to -2, an active row stands at 4 and an inactive one lies flat at
        // 0. The shadow extent set above is that of depth 4.
        return surfaceStyle(baseColor(s), s->pressed() ? -2 : (s->active() ? 4 : 0), themeIntensity(s), 0.25, 16,
                            onSurface(s, 16, 12), 1);
    });
    // The label asks text() at each paint, so it follows m_date; capturing this is fine because
    // the label is part of the row.
    auto *label = new Line([this] { return text(); }, 14.5, 600, 0,
                           [](const QWidget *w) { return onSurface(w, 230, 220); });
    auto *icon = new Icon(QStringLiteral("calendar_today"), 18,
                          [](const QWidget *w) { return withAlpha(secondary(w), 235); });
    setChild(row({label, icon}, 0));
    setOnTap(std::move(onTap));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void NeuDateRow::setDate(const QDate &d)
{
    // Changed before the repaints are requested, as the label holds no copy of the date.
    m_date = d;
    if (child())
        child()->update();
    update();
}

QString NeuDateRow::text() const { return QStringLiteral("Datum: ") + tesmor::formatDateHr(m_date); }
