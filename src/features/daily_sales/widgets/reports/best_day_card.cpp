/*
 * Shows one day and its amount beside a round badge on a raised card. The constructor builds the
 * whole widget tree with two empty texts, and setBestDay() later fills just those, so the card can
 * be reused for each new period. The getters read the labels back and so return the formatted
 * texts, not the raw values.
 */
#include "features/daily_sales/widgets/reports/best_day_card.h"

#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_surface.h"
#include "utils/hr_format.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

BestDayCard::BestDayCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BestDayCard"));
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    // Captures nothing, so the style and colour functions below can hold copies of it and read the
    // accent anew at each call.
    auto accent = [](const QWidget *w) { return TesmorTokens::accent(w); };
    row->addWidget(dsIconTile(
        QStringLiteral("emoji_events"), 54, 28,
        [accent](const QWidget *w) { return tesmor::withAlpha(accent(w), TesmorTokens::isDark(w) ? 235 : 220); },
        [accent](const QWidget *w) {
            // The corner of 27 is half the 54 px box, which makes the tile a circle.
            NeuStyle s = dsStyle(w, 3, 0.8, 0.18, 27, TesmorTokens::tint(w, accent(w), 20, 14),
                                 TesmorTokens::pillAccentBorder(w, accent(w)));
            return s;
        }));

    auto *col = new QVBoxLayout;
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *title = new DsText(QStringLiteral("Najbolji dan u periodu"), 13.5, 600, onSurface(235, 230));
    title->setLetterSpacing(0.2);
    m_date = new DsText(QString(), 12.5, 500, onSurface(185, 170));
    m_amount = new DsText(QString(), 20, 600, [accent](const QWidget *w) {
        return tesmor::withAlpha(accent(w), TesmorTokens::isDark(w) ? 235 : 225);
    });
    m_amount->setLetterSpacing(0.2);
    col->addWidget(title);
    col->addSpacing(4);
    col->addWidget(m_date);
    col->addSpacing(6);
    col->addWidget(m_amount);
    // The stretch of 1 gives the text column the width that the badge leaves.
    row->addLayout(col, 1);

    auto *card = dsSurface(body, QMargins(14, 14, 14, 14), [](const QWidget *w) {
        return TesmorNeuPlus::style(w, NeuState::raised, 18);
    });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
}

// A text that cannot be parsed comes back unchanged, so the card still shows something. The locale
// is fixed, so the system language has no influence: "2025-01-06" gives the Croatian weekday, then
// "06.", the month's name and "2025." with the closing dot.
QString BestDayCard::fmtDate(const QString &date)
{
    const std::optional<QDate> d = tesmor::parseYyyyMmDd(date);
    if (!d)
        return date;
    return QLocale(QLocale::Croatian, QLocale::Croatia).toString(*d, QStringLiteral("dddd, dd. MMMM yyyy."));
}

void BestDayCard::setBestDay(const BestDay &day)
{
    m_date->setText(fmtDate(day.date));
    m_amount->setText(tesmor::formatMoneyHrEur(day.amount));
}

// Empty until setBestDay() has been called.
QString BestDayCard::dateText() const { return m_date->text(); }
QString BestDayCard::amountText() const { return m_amount->text(); }
