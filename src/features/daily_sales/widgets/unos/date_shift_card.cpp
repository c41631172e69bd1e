/*
 * Shows a day between a back and a forward chip and passes taps on to its owner. The constructor
 * only lays out three blank chips; they get their icons, text and actions from setParams(), which
 * must be called before the card is of use. The card does not store the date or move it: a tap
 * runs the owner's callback, and the owner calls setParams() again with the new day.
 */
#include "features/daily_sales/widgets/unos/date_shift_card.h"

#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_metric_chip.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

DateShiftCard::DateShiftCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DateShiftCard"));
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_prev = new TesmorMetricChip({});
    m_date = new TesmorMetricChip({});
    m_next = new TesmorMetricChip({});
    m_prev->setObjectName(QStringLiteral("PrevDayChip"));
    m_date->setObjectName(QStringLiteral("DateChip"));
    m_next->setObjectName(QStringLiteral("NextDayChip"));
    m_date->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(m_prev);
    // Only the date chip stretches, so the arrows stay at the edges and do not move as the weekday
    // name changes length.
    row->addWidget(m_date, 1);
    row->addWidget(m_next);
    col->addLayout(row);
    auto *note = new DsText(QStringLiteral("Dnevni unos (jedna smjena)"), 12, 500, onSurface(175, 160));
    note->setAlignment(Qt::AlignCenter);
    col->addWidget(note);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(dsCard(body, nullptr, 14));
}

QString DateShiftCard::dateText(const QDate &d)
{
    // The locale is fixed to Croatian, whatever the system uses, and built once. 5 March 2025
    // gives "srijeda, 05.03.2025."; an invalid date gives an empty text.
    static const QLocale hr(QLocale::Croatian, QLocale::Croatia);
    return hr.toString(d, QStringLiteral("dddd, dd.MM.yyyy."));
}

void DateShiftCard::setParams(const QDateTime &date, std::function<void()> onPrev, std::function<void()> onNext,
                              std::function<void()> onPick)
{
    const bool dark = TesmorTokens::isDark(this);
    // The colours are worked out now from the current theme and handed over as values, so a theme
    // change needs another setParams().
    const QColor side = tesmor::withAlpha(TesmorTokens::text(this), dark ? 190 : 170);
    TesmorMetricChipParams prev;
    prev.icon = QStringLiteral("chevron_left");
    prev.color = side;
    prev.onTap = std::move(onPrev);
    prev.showIndicator = false;
    // Copies the colour and the hidden indicator, but also the back action, so onTap must be
    // replaced below or ">" would step backwards.
    TesmorMetricChipParams next = prev;
    next.icon = QStringLiteral("chevron_right");
    next.onTap = std::move(onNext);
    TesmorMetricChipParams mid;
    mid.icon = QStringLiteral("calendar_today");
    mid.label = dateText(date.date());
    mid.selected = true;
    mid.color = TesmorTokens::accent(this);
    mid.onTap = std::move(onPick);
    mid.showIndicator = false;
    m_prev->setParams(prev);
    m_next->setParams(next);
    m_date->setParams(mid);
}
