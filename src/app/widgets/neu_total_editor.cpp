/*
 * Turns typing into filtered, delayed reports of a positive total. Each user edit reaches
 * _schedule, which keeps the accepted amount in m_pending and restarts the pause; return and focus
 * loss report at once and stop the timer so the same text is not reported twice. m_typed tells
 * whether the user changed the shown text, and without such a change nothing is reported. Text set
 * by the code does not emit textEdited and so starts no timer.
 */
#include "app/widgets/neu_total_editor.h"
#include "app/theme/tesmor_neu_plus.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_paint_util.h"
#include "app/widgets/typed_since_shown.h"
#include "utils/qt_one_shot_timer.h"
#include "utils/typed_amount.h"

#include <QEvent>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace tesmor::ui;
using tesmor::withAlpha;

NeuTotalEditor::NeuTotalEditor(const NeuTotalEditorParams &p, QWidget *parent)
    : QWidget(parent), m_p(p)
{
    // _schedule and the destructor use m_debounce without a null check, so it is set before
    // anything is connected.
    setDebounceTimer(std::make_unique<QtOneShotTimer>());

    m_edit = new QLineEdit;
    m_edit->setFrame(false);
    m_edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_edit->installEventFilter(this);
    m_edit->setText(formatted(m_p.value));
    m_typed = new TypedSinceShown(m_edit);
    connect(m_edit, &QLineEdit::textEdited, this, &NeuTotalEditor::_schedule);
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        if (!m_typed->edited())
            return;
        // An unusable text stays as typed on return; only leaving the box puts the total back.
        if (const auto v = accepted(m_edit->text())) {
            m_debounce->stop(); // reported now; no second report of the same text
            report(*v);
            m_edit->setText(formatted(*v));
        }
    });

    m_frame = TesmorNeuPlus::frame(m_edit, this, QMargins(10, 6, 10, 6), NeuState::inset, 12, {}, this);
    m_frame->setStyleFunction([](const QWidget *w) {
        NeuPlusOptions o;
        o.border = NeuBorder{true, TesmorTokens::neutralBorder(w), 1};
        return TesmorNeuPlus::style(w, NeuState::inset, 12, o);
    });
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_frame);
    // m_p.width and m_p.height describe the face. With an extent of 8, a width of 140 makes the
    // widget 156 wide.
    const int e = m_frame->shadowExtent();
    setFixedSize(int(m_p.width) + 2 * e, int(m_p.height) + 2 * e);
    applyLook();
}

NeuTotalEditor::~NeuTotalEditor()
{
    // Removal drops a pending report and must not report through the focus loss
    // that tearing down the editor causes.
    m_debounce->stop();
    // The line edit outlives this body: QWidget's destructor deletes it after the members,
    // m_debounce among them, are gone. A slot still connected then would work on destroyed
    // members.
    m_edit->removeEventFilter(this);
    m_edit->disconnect(this);
}

std::optional<double> NeuTotalEditor::_tryParse(const tesmor::TypedAmount &typed) { return typed.value(); }
std::optional<double> NeuTotalEditor::accepted(const tesmor::TypedAmount &typed) { return typed.positive(); }

QString NeuTotalEditor::formatted(double v) const { return m_p.format ? m_p.format(v) : QString::number(v); }

bool NeuTotalEditor::reportPending() const { return m_debounce->isActive(); }

void NeuTotalEditor::setDebounceTimer(std::unique_ptr<OneShotTimer> timer)
{
    if (m_debounce)
        m_debounce->stop();
    m_debounce = std::move(timer);
    // m_pending is read when the timer fires, so the latest accepted amount is the one reported.
    m_debounce->onTimeout([this] { report(m_pending); });
}

void NeuTotalEditor::_schedule(const QString &text)
{
    // Stopping first makes each keystroke restart the pause: with 400 ms, "12" at 0 and "125" at
    // 200 give one report, 125 at 600.
    m_debounce->stop();
    const auto v = accepted(text);
    // A later unusable keystroke withdraws the report, and so does typing
    // back what the box showed.
    if (!v || !m_typed->edited())
        return;
    m_pending = *v;
    m_debounce->start(m_p.debounceMs);
}

// cb is a copy, so a callback that calls setParams does not destroy the function being run.
void NeuTotalEditor::report(double v)
{
    // The callback current at this moment, not the one of the keystroke.
    if (auto cb = m_p.onChanged)
        cb(v);
}

void NeuTotalEditor::setParams(const NeuTotalEditorParams &p)
{
    const double old = m_p.value;
    m_p = p;
    const int e = m_frame->shadowExtent();
    setFixedSize(int(m_p.width) + 2 * e, int(m_p.height) + 2 * e);
    applyLook();
    // Focus holds back only the text; the new value, callback, size and look already apply.
    if (m_edit->hasFocus())
        return;
    if (m_p.value != old)
        m_edit->setText(formatted(m_p.value));
}

bool NeuTotalEditor::eventFilter(QObject *o, QEvent *e)
{
    // Tabbing through the box reports nothing: the shown total is rounded to
    // the cent, and taking it back would re-price every item.
    if (o == m_edit && e->type() == QEvent::FocusOut) {
        if (!m_typed->edited()) {
            // Shows a total that setParams may have brought in while the box had focus.
            m_edit->setText(formatted(m_p.value));
        } else if (const auto v = accepted(m_edit->text())) {
            m_debounce->stop();
            report(*v);
            m_edit->setText(formatted(*v));
        } else {
            m_edit->setText(formatted(m_p.value)); // undo the unusable edit
        }
    }
    // The base returns false, so the line edit still handles its own focus loss.
    return QWidget::eventFilter(o, e);
}

void NeuTotalEditor::applyLook()
{
    m_edit->setFont(typeface(13.5, 600));
    m_edit->setPlaceholderText(m_p.hint);
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Window, TesmorTokens::bg(this));
    pal.setColor(QPalette::Text, withAlpha(TesmorTokens::text(this), 235));
    pal.setColor(QPalette::PlaceholderText, onSurface(this, 120));
    m_edit->setPalette(pal);
}

void NeuTotalEditor::changeEvent(QEvent *e)
{
    // applyLook sets the palette of the line edit, not of this widget, so it does not bring this
    // event about again.
    if (e->type() == QEvent::PaletteChange)
        applyLook();
    QWidget::changeEvent(e);
}
