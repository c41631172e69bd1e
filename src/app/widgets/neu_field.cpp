/*
 * Stacks a label, a soft-shadow well and a note on the length limit, with a row of icon, editor
 * and trailing control inside the well. The constructor and setParams() both end in build(), which
 * lays the row out anew from m_p but keeps the existing editor as long as its kind still fits.
 * Focus changes and presses on the inner widgets arrive through eventFilter(), which passes them
 * to setHasFocus() or the caller's onTap. The well's depth and the icon's cross-fade are both
 * derived from m_hasFocus, so that flag has to change through setHasFocus().
 */
#include "app/widgets/neu_field.h"
#include "app/widgets/focus_ring.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_paint_util.h"
#include "app/widgets/field_limit_note.h"
#include "app/widgets/focus_in_view.h"
#include "core/text/field_limit_check.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace tesmor::ui;
using tesmor::withAlpha;

namespace {
// Side of the icon tile. The placeholder, the painted box and the geometry set in eventFilter()
// all use it, partly through int(), so it should stay a whole number.
constexpr double kSlot = 34;
// Sets both the depth the tile is drawn with and, through extent(), the margin kept for its
// shadow, so the two stay matched.
constexpr double kSlotDepth = 2.5;

// The label above the well: one line, cut with an ellipsis; an empty label
// still takes its line.
class FieldLabel : public QWidget
{
public:
    explicit FieldLabel(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("fieldLabel"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setText(const QString &t)
    {
        m_text = t;
        update();
    }
    QSize sizeHint() const override
    {
        return QSize(indent() + int(std::ceil(textWidth(m_text, f()))), int(std::ceil(lineHeightPx(f(), 0))));
    }
    // Width 0 lets a narrow form squeeze the label below its text; paintEvent() then elides it.
    // The height never gives way.
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        drawElided(p, QRectF(rect()).adjusted(indent(), 0, 0, 0), m_text, f(), onSurface(this, 175, 155));
    }

private:
    // Lined up with the well's face, not with its shadow.
    static int indent() { return NeuPaint::shadowExtent(4); }
    // Measuring and painting share this one font, otherwise the size hint would not fit the drawn
    // text.
    static QFont f() { return typeface(12.5, 600, 0.2); }
    QString m_text;
};

// The icon slot: cross-fades between a raised blue tile (unfocused) and a flat
// accent badge (focused). It is larger than 34 × 34 by the tile's shadow.
class IconSlot : public QWidget
{
public:
    IconSlot(QWidget *parent, const NeuField *field) : QWidget(parent), m_field(field)
    {
        // The slot lies on top of the row, so presses have to fall through it to the placeholder
        // and the well, where eventFilter() looks for them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("iconSlot"));
    }
    static int extent() { return NeuPaint::shadowExtent(kSlotDepth); }

protected:
    // Draws both forms on top of each other while the fade runs: at t = 0.25 the tile has opacity
    // 0.75 and the badge 0.25. At 0 or 1 just one of them is drawn.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const NeuFieldParams &pr = m_field->params();
        const int e = extent();
        const QRectF box(e, e, kSlot, kSlot);
        const double t = m_field->iconFade();
        const bool dk = dark(this);
        const QColor accent = pr.accent.value_or(secondary(this));
        if (t < 1) {
            p.setOpacity(1 - t);
            NeuStyle s = surfaceStyle(TesmorTokens::surface2(this), kSlotDepth, themeIntensity(this),
                                      themeIntensity(this), 12, QColor(0, 0, 0, 0), 0);
            NeuPaint::surface(p, box, s, dk);
            NeuPaint::embossedIcon(p, box, pr.icon, 18, TesmorTokens::iconBrandBlueStrong(this), themeDepth(this),
                                   0.25, dk);
        }
        if (t > 0) {
            p.setOpacity(t);
            p.setPen(Qt::NoPen);
            p.setBrush(TesmorTokens::tint(this, accent, 18, 14));
            p.drawRoundedRect(box, 12, 12);
            drawIcon(p, box, pr.icon, 18, TesmorTokens::accent(this));
        }
    }

private:
    // Read afresh at each paint, so new params or a new fade value need no more than an update()
    // of the slot.
    const NeuField *m_field;
};
} // namespace

// Outside a running fade the answer comes from m_hasFocus, not from the animation's last value. A
// field that gains focus while hidden, where no fade is started, thus shows its end form at once.
double NeuField::iconFade() const
{
    if (m_fade->state() != QAbstractAnimation::Running)
        return m_hasFocus ? 1.0 : 0.0;
    return m_fade->currentValue().toDouble();
}

NeuField::NeuField(const NeuFieldParams &p, QWidget *parent) : QWidget(parent), m_p(p)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_label = new FieldLabel(this);
    m_labelGap = new QWidget(this);
    m_labelGap->setFixedHeight(6);
    col->addWidget(m_label);
    col->addWidget(m_labelGap);

    m_well = new NeuSurface;
    m_well->setShadowExtent(NeuPaint::shadowExtent(4));
    m_well->setStyleFunction([this](const QWidget *w) {
        NeuStyle s = surfaceStyle(TesmorTokens::surface2(w), wellDepth(), themeIntensity(w), 1.0, m_p.corner,
                                  TesmorTokens::stroke(w), 1);
        return s;
    });
    m_row = new QWidget;
    // The row and the well are watched for presses on the margins around the text, the row also
    // for moves that shift the icon slot.
    m_row->installEventFilter(this);
    m_well->installEventFilter(this);
    ringsFocusInside(m_well);
    m_well->setChild(m_row);
    col->addWidget(m_well);

    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(140);
    m_fade->setEasingCurve(QEasingCurve::OutCubic);
    // Only the icon follows the animation's steps. The slot comes and goes with the params, hence
    // the check.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this] {
        if (m_iconSlot)
            m_iconSlot->update();
    });
    build();
}

void NeuField::setParams(const NeuFieldParams &p)
{
    // Taken before anything is deleted: the text lives only in the editor, which may be replaced
    // below.
    const QString keep = text();
    // Only crossing the border between one line and several needs another editor: 1 to 3 does, 3
    // to 5 merely changes the height in build().
    const bool multiChange = (p.maxLines > 1) != (m_p.maxLines > 1);
    // A suffix passed in again is kept. Deleting it later rather than now lets a handler of the
    // suffix itself call setParams().
    if (m_suffix && m_suffix != p.suffix)
        m_suffix->deleteLater();
    m_p = p;
    if (multiChange) {
        // At most one of the two exists. Both pointers must end up null, since build() creates an
        // editor only where its pointer is null and text() and editor() choose by them.
        delete m_line;
        delete m_multi;
        m_line = nullptr;
        m_multi = nullptr;
    }
    build();
    if (multiChange)
        setText(keep);
}

QString NeuField::text() const
{
    if (m_line)
        return m_line->text();
    if (m_multi)
        return m_multi->toPlainText();
    return {};
}

void NeuField::setText(const QString &t)
{
    // Programmatic changes are not edits: onChanged stays quiet.
    if (m_line) {
        // QLineEdit emits textEdited, to which onChanged is tied, for the user's edits but not for
        // setText().
        m_line->setText(t);
        // A value filled in while the user is elsewhere reads from its first
        // letter; left at the end, a text a little wider than the field shows
        // scrolled ("lica grada…").
        if (!m_line->hasFocus())
            m_line->setCursorPosition(0);
    } else if (m_multi) {
        m_multi->setPlainText(t);
    }
}

QWidget *NeuField::editor() const
{
    if (m_line)
        return m_line;
    return m_multi;
}

double NeuField::typeSize() const { return m_p.fontSize.value_or(m_p.dense ? 12.5 : 14.5); }

QMargins NeuField::wellPadding() const { return m_p.dense ? QMargins(8, 2, 8, 2) : QMargins(12, 6, 12, 6); }

// Positive values raise the well, negative ones sink it and 0 lies flat. Disabled wins over
// focused.
double NeuField::wellDepth() const
{
    if (!m_p.enabled)
        return 0;
    return m_hasFocus ? -3.5 : 4;
}

// An explicit action wins, then a next field, then the number of lines. So a multi-line field with
// nextFocus moves on at Enter unless newline is asked for explicitly. eventFilter() consults this
// for the multi-line editor only; a single line completes on returnPressed whatever the result.
TesmorInputAction NeuField::effectiveAction() const
{
    if (m_p.textInputAction != TesmorInputAction::automatic)
        return m_p.textInputAction;
    if (m_p.nextFocus)
        return TesmorInputAction::next;
    if (m_p.maxLines > 1)
        return TesmorInputAction::newline;
    return TesmorInputAction::done;
}

// Runs once at construction and again for each setParams(), so every step has to work on a field
// that is already built: widgets are created and connected only when missing, while their
// properties are set each time.
void NeuField::build()
{
    m_label->setVisible(m_p.showLabel);
    m_labelGap->setVisible(m_p.showLabel);
    static_cast<FieldLabel *>(m_label)->setText(m_p.label);
    m_well->setPadding(wellPadding());

    // A widget can hold only one layout, so the old one goes first. Deleting it drops its spacings
    // but not the widgets, so the editor and a kept suffix are simply added again.
    delete m_row->layout();
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Icon slot: a fixed placeholder in the row; the painted slot sits over it,
    // wider by the tile's shadow, as a child of the well.
    delete m_placeholder;
    m_placeholder = nullptr;
    if (!m_p.icon.isEmpty()) {
        auto *placeholder = new QWidget(m_row);
        m_placeholder = placeholder;
        placeholder->setFixedSize(int(kSlot), int(kSlot));
        placeholder->setObjectName(QStringLiteral("iconPlaceholder"));
        row->addWidget(placeholder, 0, Qt::AlignVCenter);
        row->addSpacing(10);
        if (!m_iconSlot)
            m_iconSlot = new IconSlot(m_well, this);
        // A child created after its parent is already on screen stays hidden until it is shown
        // explicitly.
        m_iconSlot->show();
        placeholder->installEventFilter(this);
    } else if (m_iconSlot) {
        delete m_iconSlot;
        m_iconSlot = nullptr;
    }

    const QFont f = typeface(typeSize(), 600);
    // Whichever branch runs, the other kind of editor is already gone: setParams() deletes it when
    // the line count crosses this border.
    if (m_p.maxLines > 1) {
        if (!m_multi) {
            m_multi = new QPlainTextEdit;
            m_multi->setFrameShape(QFrame::NoFrame);
            m_multi->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            m_multi->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // Tab moves to the next field instead of typing a tab character.
            m_multi->setTabChangesFocus(true);
            // Both need the filter: focus and keys go to the editor itself, mouse presses to its
            // viewport.
            m_multi->installEventFilter(this);
            m_multi->viewport()->installEventFilter(this);
            connect(m_multi, &QPlainTextEdit::textChanged, this, [this] {
                // Only edits by the user reach the caller.
                if (m_multi->document()->isUndoAvailable() || m_multi->hasFocus())
                    if (m_p.onChanged && m_multi->hasFocus())
                        m_p.onChanged(m_multi->toPlainText());
            });
        }
        m_multi->setFont(f);
        // Without this the document's own margin would eat into the height worked out below from
        // the lines alone.
        m_multi->document()->setDocumentMargin(0);
        const double lh = QFontMetricsF(f).lineSpacing();
        // Room for exactly maxLines lines, rounded up, plus 2 pixels: at a line spacing of 19.6
        // and 3 lines, 58.8 becomes 59 and the height 61.
        m_multi->setFixedHeight(int(std::ceil(lh * m_p.maxLines)) + 2);
        m_multi->setPlaceholderText(m_p.hint);
        m_multi->setReadOnly(!m_p.enabled);
        m_multi->setEnabled(m_p.enabled);
        QTextOption opt = m_multi->document()->defaultTextOption();
        opt.setAlignment(m_p.textAlign);
        m_multi->document()->setDefaultTextOption(opt);
        row->addWidget(m_multi, 1);
    } else {
        if (!m_line) {
            m_line = new QLineEdit;
            m_line->setFrame(false);
            m_line->installEventFilter(this);
            // Connected once per editor. The lambda looks up m_p.onChanged at each edit, so
            // callbacks replaced by setParams() take effect without connecting again.
            connect(m_line, &QLineEdit::textEdited, this, [this](const QString &t) {
                if (m_p.onChanged)
                    m_p.onChanged(t);
            });
            connect(m_line, &QLineEdit::returnPressed, this, [this] { completeEditing(); });
        }
        // Lifts a cap left by earlier params. It has to come before updateLimitNote() further
        // down, or it would undo the new one.
        m_line->setMaxLength(32767); // the limit's note sets its own
        m_line->setFont(f);
        // Enter that moves on or submits is the field's own, not a dialog's.
        neuKeepsEnter(m_line, bool(m_p.onSubmitted) || bool(m_p.onEditingComplete) || bool(m_p.nextFocus));
        m_line->setPlaceholderText(m_p.hint);
        m_line->setEnabled(m_p.enabled);
        m_line->setAlignment(m_p.textAlign | Qt::AlignVCenter);
        Qt::InputMethodHints hints = Qt::ImhNone;
        switch (m_p.keyboard.value_or(TesmorKeyboard::text)) {
        case TesmorKeyboard::number: hints = Qt::ImhDigitsOnly; break;
        case TesmorKeyboard::decimal: hints = Qt::ImhFormattedNumbersOnly; break;
        case TesmorKeyboard::email: hints = Qt::ImhEmailCharactersOnly; break;
        case TesmorKeyboard::phone: hints = Qt::ImhDialableCharactersOnly; break;
        case TesmorKeyboard::text: break;
        }
        m_line->setInputMethodHints(hints);
        row->addWidget(m_line, 1);
    }
    if (m_p.suffix) {
        // Adding the suffix to the row makes it a child of the field. m_suffix remembers it so
        // that setParams() can remove it when another one takes its place.
        m_suffix = m_p.suffix;
        row->addSpacing(8);
        row->addWidget(m_p.suffix, 0, Qt::AlignVCenter);
    }
    applyLook();
    updateLimitNote();
    // A disabled field must not keep the sunken well and the badge. Where the editor's FocusOut
    // has already cleared the flag, this does nothing.
    if (m_hasFocus && !m_p.enabled)
        setHasFocus(false);
    m_well->setNeuStyle(m_well->neuStyle(), false);
    // The same formula stands in the constructor and in setHasFocus(); change all of them
    // together, or the well's look will differ depending on which one was applied last.
    m_well->setStyleFunction([this](const QWidget *w) {
        return surfaceStyle(TesmorTokens::surface2(w), wellDepth(), themeIntensity(w), 1.0, m_p.corner,
                            TesmorTokens::stroke(w), 1);
    });
}

void NeuField::applyLook()
{
    QWidget *ed = editor();
    if (!ed)
        return;
    QPalette pal = ed->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, onSurface(this, 235, 230));
    // Disabled text keeps the full text colour and stays readable; the flat well shows the state
    // instead.
    pal.setColor(QPalette::Disabled, QPalette::Text, onSurface(this, 235, 230));
    pal.setColor(QPalette::PlaceholderText, onSurface(this, 130, 120));
    pal.setColor(QPalette::Window, TesmorTokens::bg(this)); // keeps the brightness readable for tokens
    ed->setPalette(pal);
    ed->setAutoFillBackground(false);
    if (m_multi)
        m_multi->viewport()->setAutoFillBackground(false);
    // A style sheet on a page around the field (a scroll area made see-
    // through) hands the editor to the style-sheet style, which paints its
    // panel in the default base colour: a second rectangle inside the well.
    // The editor's own rule keeps it see-through wherever it stands.
    if (m_line && m_line->styleSheet().isEmpty())
        m_line->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
}

// isHidden() asks whether the note itself was hidden, so the text is also reported while the whole
// page is not on screen.
QString NeuField::limitText() const { return m_note && !m_note->isHidden() ? m_note->text() : QString(); }

bool NeuField::overLimit() const { return m_note && m_note->overLimit(); }

// Fields are tried in the caller's order and the search stops at the first refusal, so list them
// as they appear on the form. Null entries and fields without a limit are skipped.
std::optional<QString> NeuField::refusalOf(const QList<NeuField *> &fields)
{
    for (NeuField *f : fields)
        if (f && f->m_p.limit)
            if (auto refusal = tesmor::limits::tooLong(*f->m_p.limit, f->text())) {
                pointAtField(f);
                return refusal;
            }
    return std::nullopt;
}

// The note is made anew each time because it is bound to one editor, which setParams() may have
// replaced. Call it after the editor exists; appending to the column puts the note below the well.
void NeuField::updateLimitNote()
{
    delete m_note;
    m_note = nullptr;
    if (!m_p.limit || !editor())
        return;
    m_note = new FieldLimitNote(editor(), *m_p.limit, this);
    m_note->setContentsMargins(NeuPaint::shadowExtent(4), 2, 0, 0);
    static_cast<QVBoxLayout *>(layout())->addWidget(m_note);
}

// onEditingComplete replaces the default move of focus, but onSubmitted runs in either case and
// always last.
void NeuField::completeEditing()
{
    if (m_p.onEditingComplete) {
        // Called through a copy: the callback may call setParams(), which overwrites m_p and would
        // destroy the function while it runs.
        auto cb = m_p.onEditingComplete;
        cb();
    } else if (m_p.nextFocus) {
        // With the tab reason a QLineEdit selects its content, as if the user had tabbed into it.
        m_p.nextFocus->setFocus(Qt::TabFocusReason);
    } else if (QWidget *ed = editor(); ed && !m_p.onSubmitted) {
        // A field whose Enter hands its text over (adds an address, runs a
        // search) keeps the focus: a refusal is corrected where it was typed,
        // and the next entry is typed there too.
        ed->clearFocus();
    }
    if (m_p.onSubmitted) {
        auto cb = m_p.onSubmitted;
        // The text is read only now, so it includes whatever onEditingComplete changed.
        cb(text());
    }
}

// Repeated calls with the same value end at once, so focusChanged is emitted only on a real
// change.
void NeuField::setHasFocus(bool f)
{
    if (f == m_hasFocus)
        return;
    // Set before the style is computed, because wellDepth() reads it.
    m_hasFocus = f;
    m_well->setNeuStyle(surfaceStyle(TesmorTokens::surface2(this), wellDepth(), themeIntensity(this), 1.0, m_p.corner,
                                     TesmorTokens::stroke(this), 1));
    if (m_iconSlot) {
        // A fade cut short turns round where it stands: focus lost at 0.6 runs from 0.6 to 0, not
        // from 1. The value is read before stop(), after which the animation no longer counts as
        // running.
        const double from = m_fade->state() == QAbstractAnimation::Running ? m_fade->currentValue().toDouble()
                                                                           : (f ? 0.0 : 1.0);
        m_fade->stop();
        m_fade->setStartValue(from);
        m_fade->setEndValue(f ? 1.0 : 0.0);
        if (isVisible())
            m_fade->start();
        m_iconSlot->update();
    }
    emit focusChanged(f);
}

bool NeuField::eventFilter(QObject *o, QEvent *e)
{
    // A field that opens a chooser when pressed (a day's calendar) opens it
    // wherever its well is pressed, its icon and the margin around the text
    // included; the text takes the keys once the chooser closes.
    if ((o == m_placeholder || o == m_row || o == m_well) && e->type() == QEvent::MouseButtonPress && m_p.onTap &&
        m_p.enabled) {
        if (QWidget *ed = editor())
            ed->setFocus(Qt::MouseFocusReason);
        m_p.onTap();
        // Consuming the press keeps it from travelling on to the row and the well, which are
        // filtered too and would call onTap again.
        return true;
    }
    if ((o == m_placeholder || o == m_row) && (e->type() == QEvent::Move || e->type() == QEvent::Resize)) {
        if (m_iconSlot && m_placeholder) {
            // The slot sticks out past the placeholder by the shadow on each side: with an extent
            // of 5 it starts 5 pixels up and to the left and measures 44. The row's own moves
            // count as well, since the placeholder gets no event when only its parent shifts.
            const int ex = IconSlot::extent();
            const QPoint at = m_placeholder->mapTo(m_well, QPoint(0, 0));
            m_iconSlot->setGeometry(at.x() - ex, at.y() - ex, int(kSlot) + 2 * ex, int(kSlot) + 2 * ex);
            m_iconSlot->raise();
        }
        // Only observed: the widgets still have to process their own moves and resizes.
        return false;
    }
    QWidget *ed = editor();
    if (o == ed && e->type() == QEvent::KeyPress && m_p.onTap && m_p.enabled) {
        // The chooser a press on the field opens opens from the keyboard too,
        // with the keys a drop-down or a date box opens with.
        auto *ke = static_cast<QKeyEvent *>(e);
        if ((ke->key() == Qt::Key_Down && ke->modifiers() == Qt::AltModifier) ||
            (ke->key() == Qt::Key_F4 && ke->modifiers() == Qt::NoModifier)) {
            m_p.onTap();
            return true;
        }
    }
    if (o == ed) {
        if (e->type() == QEvent::FocusIn)
            setHasFocus(true);
        else if (e->type() == QEvent::FocusOut)
            setHasFocus(false);
        else if (e->type() == QEvent::MouseButtonPress && m_p.onTap && m_p.enabled)
            m_p.onTap();
        else if (e->type() == QEvent::KeyPress && m_multi && o == m_multi) {
            auto *ke = static_cast<QKeyEvent *>(e);
            // Modifiers are not looked at, so Shift+Enter completes the field too. Consuming the
            // key keeps a line break out of the text.
            if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) &&
                effectiveAction() != TesmorInputAction::newline) {
                completeEditing();
                return true;
            }
        }
    } else if (m_multi && o == m_multi->viewport() && e->type() == QEvent::MouseButtonPress && m_p.onTap &&
               m_p.enabled) {
        // The press is not consumed, so the editor still places its cursor.
        m_p.onTap();
    }
    return QWidget::eventFilter(o, e);
}

// The editor's colours are computed values and do not follow a theme change by themselves.
// applyLook() sets the palette of the editor, not of the field, so it does not lead back here.
void NeuField::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::PaletteChange)
        applyLook();
    QWidget::changeEvent(e);
}
