/*
 * Builds the shared widgets of the document reader: cards, label and value rows, messages, the
 * profile test result, the confidence pill and the dialog that completes a draft. The builders
 * return new widgets without a parent, which the caller places in a layout. showTestResult()
 * composes kvRow() and errorText() into a box it empties first. askDraftDetails() is a coroutine
 * that builds its form from the empty texts, and its result passes from the dialog's action to the
 * waiting caller through a shared answer.
 */
#include "ponude/widgets/doc_parse_bits.h"

#include "app/theme/tesmor_tokens.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_card.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_form_dialog.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "utils/text_utils.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

namespace docparse_ui {

// `column` must point to a valid pointer, as it is written without a check. The card itself is
// returned, and rows added to the column later appear inside it.
QWidget *card(QVBoxLayout **column)
{
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    *column = col;
    return new NeuCard(body, NeuCard::Params{QMargins(18, 16, 18, 16), std::nullopt, 0, 18});
}

QWidget *heading(const QString &text, double size) { return new DsText(text, size, 700, onSurface(240, 230)); }

void placePage(QWidget *screen, TesmorNeuAppBar *bar, QWidget *page)
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // An unfilled viewport lets the background of the shell show through behind the page.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(page);
    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new TesmorScreenShell({.appBar = bar, .body = scroll}));
}

QWidget *kvRow(const QString &label, const std::optional<QString> &value, int labelWidth)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto *l = new DsText(label, 13.5, 600, onSurface(160, 150));
    // A fixed label width makes the values of rows below each other start at the same x.
    l->setFixedWidth(labelWidth);
    h->addWidget(l);
    // An absent value and an empty one look the same to the reader: both show the dash.
    const bool empty = !value || value->isEmpty();
    auto *v = new DsText(empty ? QString::fromUtf8("—") : *value, 13.5, 600, onSurface(235, 225));
    v->setMaxLines(0);
    h->addWidget(v, 1);
    return row;
}

QWidget *errorText(const QString &text)
{
    auto *t = new DsText(text, 13.5, 500, fixedColor(QColor(0xEF, 0x44, 0x44)));
    t->setMaxLines(0);
    return t;
}

void snack(const QWidget *context, const QString &message, PonudaSnackKind kind)
{
    NeuSnackType type = NeuSnackType::info;
    switch (kind) {
    case PonudaSnackKind::info: type = NeuSnackType::info; break;
    case PonudaSnackKind::success: type = NeuSnackType::success; break;
    case PonudaSnackKind::warning: type = NeuSnackType::warning; break;
    case PonudaSnackKind::error: type = NeuSnackType::error; break;
    }
    showNeuSnackBar(context, message, type);
}

void showTestResult(QVBoxLayout *box, const ponude::docparse::ProfileTestResult &r, int labelWidth)
{
    // The box is reused from test to test, so the rows or the error of the previous run must go
    // first.
    clearLayout(box);
    // An error replaces the four rows altogether, so partial matches are not shown beside it.
    if (r.error) {
        box->addWidget(errorText(*r.error));
        return;
    }
    box->addWidget(kvRow(QStringLiteral("detect_regex"), r.detect, labelWidth));
    box->addWidget(kvRow(QStringLiteral("doc_type_regex"), r.docType, labelWidth));
    box->addWidget(kvRow(QStringLiteral("date_regex"), r.date, labelWidth));
    box->addWidget(kvRow(QStringLiteral("item_row_regex (count)"), r.rowCount, labelWidth));
}

ConfidenceBadgeView::ConfidenceBadgeView(ponude::docparse::ConfidenceBadge badge, QWidget *parent)
    : QWidget(parent), m_badge(std::move(badge))
{
    setObjectName(QStringLiteral("confidenceBadge"));
    QFont f = font();
    f.setPixelSize(m_badge.present ? 13 : 14);
    f.setBold(m_badge.present);
    setFont(f);
    // The size is measured with the widget's font, so this must follow setFont(). The badge cannot
    // change after construction, which is why one fixed size is enough.
    setFixedSize(sizeHint());
}

QSize ConfidenceBadgeView::sizeHint() const
{
    const QString text = m_badge.present ? m_badge.text : QString::fromUtf8("—");
    const QSize t = fontMetrics().size(0, text);
    // The pill adds 12 px at each side and 5 px above and below its text: a text of 40 by 16 gives
    // 64 by 26. The bare dash gets no padding.
    return m_badge.present ? QSize(t.width() + 24, t.height() + 10) : t;
}

void ConfidenceBadgeView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_badge.present) {
        p.setPen(TesmorTokens::textMuted(this));
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, QString::fromUtf8("—"));
        return;
    }
    QColor fill = m_badge.colour, border = m_badge.colour, text = m_badge.colour;
    fill.setAlpha(40);
    border.setAlpha(120);
    text.setAlpha(235);
    // Half a pixel inward, the 1 px border falls on whole pixels and is not cut at the widget's
    // edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    // A radius of half the height rounds the ends fully into a pill.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(text);
    p.drawText(rect(), Qt::AlignCenter, m_badge.text);
}

QCoro::Task<std::optional<ponude::docparse::DraftDetails>> askDraftDetails(QWidget *context,
                                                                          ponude::docparse::DraftDetails known)
{
    struct Ask
    {
        // A pointer to the member lets one loop read the known text and one loop write the typed
        // text for whichever of the three details is asked.
        QString ponude::docparse::DraftDetails::*text;
        QString label, icon, missing;
    };
    const Ask asks[] = {
        {&ponude::docparse::DraftDetails::broj, QStringLiteral("Broj ponude"), QStringLiteral("tag"),
         QStringLiteral("broj ponude")},
        {&ponude::docparse::DraftDetails::kupac, QStringLiteral("Kupac"), QStringLiteral("person"),
         QStringLiteral("kupca")},
        {&ponude::docparse::DraftDetails::dobavljac, QString::fromUtf8("Dobavljač"), QStringLiteral("local_shipping"),
         QString::fromUtf8("dobavljača")}};
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    col->addWidget(new DsText(QString::fromUtf8("Dokument ne navodi sve što draft ponuda treba. Upiši što nedostaje."),
                              13.5, 500, onSurface(200, 190)));
    QList<std::pair<Ask, QPointer<NeuField>>> fields;
    // Known texts get no field. When none is empty the dialog still opens, with the hint alone,
    // and saving answers `known` unchanged.
    for (const Ask &a : asks) {
        if (!(known.*a.text).isEmpty())
            continue;
        auto *f = new NeuField({.label = a.label, .icon = a.icon});
        f->setObjectName(a.label);
        col->addWidget(f);
        // The question is kept beside its field, so that the action can tell which detail to fill
        // and which word to name when it is missing.
        fields.append({a, f});
    }
    // The action runs inside the dialog while this coroutine waits, so the two share the answer
    // through the heap instead of a local variable.
    auto answer = std::make_shared<std::optional<ponude::docparse::DraftDetails>>();
    auto action = [fields, known, answer]() -> QCoro::Task<std::optional<QString>> {
        // Starting from `known` carries over the details that were not asked for.
        ponude::docparse::DraftDetails typed = known;
        QStringList missing;
        for (const auto &[ask, field] : fields) {
            // A field that no longer exists counts as empty, and so does one holding blanks alone.
            // The save is then refused.
            const QString t = field ? tesmor::trim(field->text()) : QString();
            if (t.isEmpty())
                missing << ask.missing;
            typed.*(ask.text) = t;
        }
        // Naming all the gaps at once spares repeated attempts: without number and customer the
        // message reads "Upiši broj ponude i kupca." Returning a text keeps the dialog open, and
        // the answer stays unset.
        if (!missing.isEmpty())
            co_return QString::fromUtf8("Upiši %1.").arg(missing.join(QStringLiteral(" i ")));
        *answer = typed;
        co_return std::nullopt;
    };
    std::shared_ptr<NeuFormDialog> dialog =
        openNeuFormDialog(context,
                          {.title = QStringLiteral("Podaci za draft ponudu"), .icon = QStringLiteral("edit_note"),
                           .body = body, .confirmLabel = QStringLiteral("Spremi draft")},
                          std::move(action));
    const bool saved = co_await neuFormDialogClosed(dialog);
    // The answer counts when the dialog reports a save; giving up yields nothing even if some
    // fields were filled.
    co_return saved ? *answer : std::nullopt;
}

} // namespace docparse_ui
