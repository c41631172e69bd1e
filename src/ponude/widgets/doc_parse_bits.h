#pragma once
#include "ponude/utils/doc_parse_rules.h"
#include "ponude/vm/ponuda_snack_kind.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

class QVBoxLayout;
class TesmorNeuAppBar;

// Small pieces the document reader's three screens share.
namespace docparse_ui {

// A card holding a column; the column is handed back for its rows.
QWidget *card(QVBoxLayout **column);
QWidget *heading(const QString &text, double size = 16);
// Lays out `screen`: the app bar on top and `page` below it, scrolling.
void placePage(QWidget *screen, TesmorNeuAppBar *bar, QWidget *page);
// A label in a box `labelWidth` wide (muted, semi-bold) and the value beside
// it, "—" when the value is absent or empty.
QWidget *kvRow(const QString &label, const std::optional<QString> &value, int labelWidth = 150);
// A text in the theme's error colour, wrapped.
QWidget *errorText(const QString &text);
void snack(const QWidget *context, const QString &message, PonudaSnackKind kind);
// The four rows of a profile test in `box` (emptied first), or its error
// in red in their place.
void showTestResult(QVBoxLayout *box, const ponude::docparse::ProfileTestResult &r, int labelWidth);

// Asks for what a draft offer lacks: a field for each empty text of `known`
// (the offer's number, the customer, the supplier), each to be filled
// before "Spremi draft" closes it. Answers `known` with the typed texts, or
// nothing when the user gave up.
QCoro::Task<std::optional<ponude::docparse::DraftDetails>> askDraftDetails(QWidget *context,
                                                                          ponude::docparse::DraftDetails known);

// The confidence pill: its colour at alpha 40 inside, 120 on the border,
// 235 for the text; "—" in muted text without a confidence.
class ConfidenceBadgeView : public QWidget
{
    Q_OBJECT
public:
    explicit ConfidenceBadgeView(ponude::docparse::ConfidenceBadge badge, QWidget *parent = nullptr);
    const ponude::docparse::ConfidenceBadge &badge() const { return m_badge; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    ponude::docparse::ConfidenceBadge m_badge;
};

} // namespace docparse_ui
