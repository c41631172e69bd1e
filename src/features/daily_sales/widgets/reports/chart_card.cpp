/*
 * Puts a ready-made chart into a titled card whose colours are tinted by one accent. The
 * constructor does the work: it stacks a header row over an inset frame that holds the chart, then
 * wraps both in a raised surface. The accent is fixed at construction, while the theme part of
 * each colour is looked up again whenever a style function runs.
 */
#include "features/daily_sales/widgets/reports/chart_card.h"

#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/ds_bar.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/charts/report_chart_base.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using tesmor::over;
using tesmor::withAlpha;

ChartCard::ChartCard(const QString &title, const QString &icon, ReportChartBase *chart, int height, QColor accent,
                     QWidget *parent)
    : QWidget(parent), m_title(title), m_chart(chart), m_accent(accent)
{
    // With the height fixed, the header takes what it needs and the chart gets the rest.
    setFixedHeight(height);
    setObjectName(QStringLiteral("ChartCard"));

    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    // The functions capture the accent by value, since the surfaces call them long after the
    // constructor has returned.
    header->addWidget(dsIconTile(
        icon, 36, 18, onSurface(235, 225), [accent](const QWidget *w) {
            const bool dark = TesmorTokens::isDark(w);
            const QColor fill = over(QColor(0, 0, 0, dark ? 55 : 35), neuBase(w));
            // dsStyle sets the border width to 0 for a fully transparent colour; the alphas 155
            // and 135 keep the 1.1 px line visible.
            return dsStyle(w, 2.8, 0.85, 0.18, TesmorNeuPlus::_corner(w, 14), fill,
                           withAlpha(accent, dark ? 155 : 135), 1.1);
        }));
    auto *titleText = new DsText(title, 13.5, 600, onSurface(235, 230));
    titleText->setLetterSpacing(0.2);
    titleText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->addWidget(titleText, 1);
    // At 8 by 26 the bar gets a corner radius of 4, so it appears as a small upright capsule.
    header->addWidget(new DsBar(QSize(8, 26), fixedColor(accent, 190, 175)));
    col->addLayout(header);

    auto *frame = TesmorNeuPlus::frame(chart, this, QMargins(14, 14, 14, 14), NeuState::inset, 14, {}, nullptr);
    // The only stretch in the column, so the frame absorbs all height left below the header and
    // the 12 px gap.
    col->addWidget(frame, 1);

    // The card: padding 14, corner 18, a faint glow of the accent in its border.
    auto *card = dsSurface(body, QMargins(14, 14, 14, 14), [accent](const QWidget *w) {
        // Starts from the shared raised style and then replaces the corner and border, so these
        // lines must follow the call.
        NeuStyle s = TesmorNeuPlus::style(w, NeuState::raised, 18);
        s.setCorner(TesmorNeuPlus::_corner(w, 18));
        s.border = {true, over(withAlpha(accent, TesmorTokens::isDark(w) ? 60 : 45), TesmorTokens::stroke(w)), 1.0};
        return s;
    });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
}
