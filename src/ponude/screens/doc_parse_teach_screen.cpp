/*
 * Builds a three-step editor for a vendor profile and keeps it in step with its view model. The
 * widgets are made once in the constructor. An edit goes straight to the view model, whose changed
 * signal runs rebuild(); that shows the current step and copies back what the scan, the marked
 * header and the test produced. save() awaits the view model and puts the saved key into the
 * shared result before the page is left. Callbacks that can run late hold a QPointer to the screen
 * and check it first.
 */
#include "ponude/screens/doc_parse_teach_screen.h"

#include "app/theme/tesmor_tokens.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "ponude/vm/doc_parse_teach_vm.h"
#include "ponude/widgets/doc_parse_bits.h"
#include "utils/coro_utils.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

using namespace docparse_ui;

namespace {
// The button comes back without a parent; the layout it is added to gives it one, and with that an
// owner.
NeuSoftButton *button(const QString &label, const QString &icon, std::function<void()> onPressed, double depth = 2)
{
    NeuSoftButton::Params p;
    p.label = label;
    p.icon = icon;
    p.depth = depth;
    p.onPressed = std::move(onPressed);
    return new NeuSoftButton(p);
}
} // namespace

// The view model is created as a child of the screen, so Qt deletes it together with the page. The
// result is shared with the caller, and this class writes it only after a successful save.
DocParseTeachScreen::DocParseTeachScreen(DocParseApi &api, QString rawText, qint64 userId, QString ownCompanyName,
                                         std::shared_ptr<std::optional<QString>> result, QWidget *parent)
    : QWidget(parent), m_vm(new DocParseTeachVM(api, std::move(rawText), userId, std::move(ownCompanyName), this)),
      m_result(std::move(result))
{
    setObjectName(QStringLiteral("DocParseTeachScreen"));
    QPointer<DocParseTeachScreen> self(this);
    // The app bar holds this host for as long as the page lives, while rebuild() swaps the save
    // button inside it. The layout has to exist from the start, because rebuild() uses
    // m_saveHost->layout() without a check.
    m_saveHost = new QWidget;
    auto *sh = new QHBoxLayout(m_saveHost);
    sh->setContentsMargins(0, 0, 0, 0);
    TesmorNeuAppBar::Params bar;
    bar.title = QStringLiteral("Učenje profila");
    bar.icon = QStringLiteral("school");
    bar.helpKey = QString::fromUtf8("Doc parse - Učenje");
    bar.actions = {m_saveHost};
    bar.showBack = true;
    bar.onBack = [self] {
        if (self)
            self->leave();
    };

    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(16, 8, 16, 16);
    col->setSpacing(10);
    // Adds one field to the given column. The key serves as object name, as index in m_fields and
    // as the name its limit is looked up by. It is also the label unless one is passed, so
    // "uom_regex" shows as itself while "sample" gets its own wording.
    const auto field = [this, self](const QString &key, int lines, QVBoxLayout *into, const QString &label = {}) {
        NeuFieldParams p;
        p.label = label.isEmpty() ? key : label;
        p.maxLines = lines;
        p.dense = true;
        // The sample row and the test text are no field of the profile.
        p.limit = tesmor::limits::vendorProfile::profileField(key.toStdString());
        // Two keys have setters of their own; any other key is taken as a profile field, so typing
        // in "uom_regex" ends in setField("uom_regex", t). The same split decides where the
        // starting text is read from below.
        p.onChanged = [self, key](const QString &t) {
            if (!self)
                return;
            if (key == QLatin1String("sample"))
                self->m_vm->setSampleLine(t);
            else if (key == QLatin1String("test"))
                self->m_vm->setTestText(t);
            else
                self->m_vm->setField(key, t);
        };
        auto *f = new NeuField(p);
        f->setObjectName(key);
        f->setText(key == QLatin1String("sample") ? m_vm->sampleLine()
                   : key == QLatin1String("test") ? m_vm->testText()
                                                  : m_vm->field(key));
        m_fields.insert(key, f);
        into->addWidget(f);
    };
    const QStringList titles{QStringLiteral("Vendor"), QStringLiteral("Stavke"), QStringLiteral("Totals")};
    // Each pass makes one card: a title that stays visible and a body that can be hidden. Titles
    // and bodies are appended in the same order, so position i in both lists is step i of the view
    // model, which rebuild() relies on.
    for (int i = 0; i < 3; ++i) {
        QVBoxLayout *stepCol = nullptr;
        QWidget *c = card(&stepCol);
        auto *title = new DsText(QStringLiteral("%1  %2").arg(i + 1).arg(titles[i]), 16, 700, onSurface(240, 230));
        m_stepTitles << title;
        stepCol->addWidget(title);
        auto *stepBody = new QWidget;
        auto *b = new QVBoxLayout(stepBody);
        b->setContentsMargins(0, 4, 0, 0);
        b->setSpacing(8);
        if (i == 0) {
            for (const char *k : {"vendor_key", "vendor_name", "detect_regex", "doc_type_regex", "date_regex"})
                field(QString::fromLatin1(k), 1, b);
        } else if (i == 1) {
            b->addWidget(heading(QStringLiteral("Raw text"), 14));
            auto *raw = new QPlainTextEdit(m_vm->rawText());
            raw->setReadOnly(true);
            QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            mono.setPixelSize(12);
            raw->setFont(mono);
            raw->setMaximumHeight(200);
            raw->setLineWrapMode(QPlainTextEdit::NoWrap);
            raw->setObjectName(QStringLiteral("rawText"));
            b->addWidget(raw);
            // The header row the user marks in the raw text (or the line the
            // cursor stands on) becomes the items-header pattern.
            QPointer<QPlainTextEdit> rawView(raw);
            auto *markHeader = button(QStringLiteral("Označeno je zaglavlje stavki"), QStringLiteral("view_list"),
                                      [self, rawView] {
                                          if (!self || !rawView)
                                              return;
                                          // textCursor() gives a copy, so moving it leaves the
                                          // user's visible selection as it is. The mark is widened
                                          // to whole lines: with "A", "Kod Naziv" and "B" on three
                                          // lines and only positions 4 to 6 marked, the range
                                          // grows to 2 to 11 and the text is "Kod Naziv". With
                                          // nothing marked both ends are the cursor, which gives
                                          // the line it stands on.
                                          QTextCursor c = rawView->textCursor();
                                          const int from = std::min(c.selectionStart(), c.selectionEnd());
                                          const int to = std::max(c.selectionStart(), c.selectionEnd());
                                          c.setPosition(from);
                                          c.movePosition(QTextCursor::StartOfBlock);
                                          c.setPosition(to, QTextCursor::KeepAnchor);
                                          c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                                          // A mark over several lines arrives with U+2029 between
                                          // them instead of a newline, as selectedText() returns
                                          // it.
                                          if (const auto warning = self->m_vm->headerFromMarked(c.selectedText()))
                                              snack(self, *warning, PonudaSnackKind::warning);
                                      });
            markHeader->setObjectName(QStringLiteral("headerFromMarked"));
            b->addWidget(markHeader, 0, Qt::AlignLeft);
            // The number beside each key is the line count handed to the field as maxLines.
            for (const auto &[k, lines] : std::initializer_list<std::pair<const char *, int>>{
                     {"items_header_regex", 1}, {"items_end_regex", 1}, {"ignore_recap_line_regex", 1},
                     {"uom_regex", 1}, {"number_regex", 2}, {"item_row_regex", 3}})
                field(QString::fromLatin1(k), lines, b);
            field(QStringLiteral("sample"), 2, b, QStringLiteral("Sample stavka (1 red)"));
            auto *scanRow = new QWidget;
            auto *sr = new QHBoxLayout(scanRow);
            sr->setContentsMargins(0, 0, 0, 0);
            auto *scan = button(QStringLiteral("Auto-scan"), QStringLiteral("auto_fix_high"), [self] {
                if (!self)
                    return;
                // The coroutine lambda captures nothing and takes the screen as a parameter,
                // because parameters live in the coroutine frame. A capture would go with the
                // temporary lambda at the end of this statement, while the scan may still be
                // waiting.
                tesmor::fireAndForget(
                    [](QPointer<DocParseTeachScreen> s) -> QCoro::Task<void> {
                        // The page may be closed during the scan, so the pointer is asked again
                        // before the warning is shown.
                        const std::optional<QString> warning = co_await s->m_vm->autoScanItemRow();
                        if (s && warning)
                            snack(s, *warning, PonudaSnackKind::warning);
                    }(self),
                    "teach: auto-scan");
            });
            scan->setObjectName(QStringLiteral("autoScan"));
            sr->addWidget(scan);
            auto *message = new DsText(QString(), 12.5, 500, onSurface(170, 160));
            message->setMaxLines(0);
            m_scanMessage = message;
            sr->addWidget(message, 1);
            b->addWidget(scanRow);
            field(QStringLiteral("test"), 4, b, QStringLiteral("Test box (raw_text ili sample)"));
            auto *test = button(QStringLiteral("Test"), QStringLiteral("play_arrow"), [self] {
                if (self)
                    tesmor::fireAndForget(self->m_vm->runTest(), "teach: test");
            });
            test->setObjectName(QStringLiteral("testButton"));
            b->addWidget(test, 0, Qt::AlignRight);
            // An empty column for now; rebuild() fills it through showTestResult() from the view
            // model's latest test result.
            auto *results = new QWidget;
            m_results = new QVBoxLayout(results);
            m_results->setContentsMargins(0, 0, 0, 0);
            m_results->setSpacing(4);
            b->addWidget(results);
        } else {
            field(QStringLiteral("postprocess_json"), 4, b);
            auto *hint = new DsText(QString::fromUtf8("U item_row_regex možeš koristiti {UOM} i {NUM} kao placeholder.\n"
                                                      "Za zgnječene brojeve koristi postprocess_json.decimals_seq."),
                                    12.5, 500, onSurface(170, 160));
            hint->setMaxLines(0);
            b->addWidget(hint);
        }
        // The controls sit inside the body, so they hide with it and just the current step's pair
        // can be pressed.
        b->addWidget(stepControls(i));
        m_stepBodies << stepBody;
        stepCol->addWidget(stepBody);
        col->addWidget(c);
    }
    col->addStretch(1);
    placePage(this, new TesmorNeuAppBar(bar), page);
    // Connected last, because rebuild() uses the step lists, the scan message, the results column
    // and the save host without checking them. The direct call after it gives the page its first
    // state, since no signal has arrived yet.
    connect(m_vm, &DocParseTeachVM::changed, this, &DocParseTeachScreen::rebuild);
    rebuild();
}

// The view model is told to stop while the screen is still whole; as a child object it is deleted
// later, by the base class.
DocParseTeachScreen::~DocParseTeachScreen() { m_vm->dispose(); }

// Makes the pair of buttons that closes a step. The outer steps differ: on step 0 the second
// button leaves the page, and on step 2 the first one saves. Elsewhere they ask the view model to
// move, and the page follows through rebuild(). The object names carry the index, such as "next0"
// and "back2".
QWidget *DocParseTeachScreen::stepControls(int index)
{
    QPointer<DocParseTeachScreen> self(this);
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 6, 0, 0);
    h->setSpacing(10);
    auto *next = button(index == 2 ? QStringLiteral("Spremi") : QStringLiteral("Dalje"),
                        index == 2 ? QStringLiteral("save") : QStringLiteral("arrow_downward"), [self, index] {
                            if (!self)
                                return;
                            if (index == 2)
                                self->save();
                            else
                                self->m_vm->nextStep();
                        });
    next->setObjectName(QStringLiteral("next%1").arg(index));
    auto *back = button(index == 0 ? QStringLiteral("Odustani") : QStringLiteral("Nazad"), QString(), [self, index] {
        if (!self)
            return;
        if (index == 0)
            self->leave();
        else
            self->m_vm->previousStep();
    }, 0);
    back->setObjectName(QStringLiteral("back%1").arg(index));
    h->addWidget(next);
    h->addWidget(back);
    h->addStretch(1);
    return row;
}

void DocParseTeachScreen::rebuild()
{
    // Titles up to the current step take the accent, while one body is visible. On step 1 titles 0
    // and 1 are accented, title 2 is muted and body 1 is shown. The three fields below are written
    // only where their text differs from the view model's.
    for (int i = 0; i < m_stepBodies.size(); ++i) {
        m_stepBodies[i]->setVisible(i == m_vm->step());
        static_cast<DsText *>(m_stepTitles[i])
            ->setColor(i <= m_vm->step() ? ColorFn([](const QWidget *w) { return TesmorTokens::accent(w); })
                                         : onSurface(150, 140));
    }
    // Fields the scan and the marked header fill.
    for (const QString &k : {QStringLiteral("items_header_regex"), QStringLiteral("item_row_regex"),
                             QStringLiteral("postprocess_json")})
        if (NeuField *f = m_fields.value(k); f && f->text() != m_vm->field(k))
            f->setText(m_vm->field(k));
    static_cast<DsText *>(m_scanMessage)->setText(m_vm->scanMessage());
    showTestResult(m_results, m_vm->testResult(), 160);
    // The old button has to go before the new one is added, or each change would leave one more in
    // the app bar.
    clearLayout(m_saveHost->layout());
    QPointer<DocParseTeachScreen> self(this);
    const bool saving = m_vm->saving();
    // While a save is running the button gets another label and an empty callback, so a press on
    // it does not reach save() a second time.
    auto *saveButton = button(saving ? QStringLiteral("Spremam...") : QStringLiteral("Spremi profil"),
                              QStringLiteral("save"), saving ? std::function<void()>() : [self] {
                                  if (self)
                                      self->save();
                              });
    saveButton->setObjectName(QStringLiteral("saveProfile"));
    m_saveHost->layout()->addWidget(saveButton);
}

void DocParseTeachScreen::leave()
{
    // Outside a page stack there is nothing to pop, and the call does nothing.
    if (PageStack *stack = PageStack::of(this))
        stack->popNow();
}

void DocParseTeachScreen::save()
{
    QPointer<DocParseTeachScreen> self(this);
    tesmor::fireAndForget(
        [](QPointer<DocParseTeachScreen> s) -> QCoro::Task<void> {
            // The save can outlive the page: if the screen is gone when it returns, neither the
            // message nor the result is touched.
            const DocParseTeachVM::SaveOutcome outcome = co_await s->m_vm->save();
            if (!s)
                co_return;
            snack(s, outcome.message, outcome.kind);
            // Without a key the page stays open with its input and just the message shows. With
            // one, the key is stored before leaving, so the holder of the shared result finds it
            // once the page is gone. The result pointer must not be null here.
            if (outcome.savedKey) {
                *s->m_result = outcome.savedKey;
                s->leave();
            }
        }(self),
        "teach: save");
}
