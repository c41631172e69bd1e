/*
 * Fills a row of captioned dropdowns with the report choices and keeps them in step with the view
 * model. The constructor builds the widgets once and ends with sync(), which is also the way to
 * refresh them later. Data runs in a loop: sync() copies lists and current choices out of the view
 * model, and a choice by the user goes back through a handler to the matching setter. The bar
 * stores no choice itself and connects to no signal of the view model, so its owner must call
 * sync() after a change.
 */
#include "features/daily_sales/widgets/reports/report_filter_bar.h"

#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_surface.h"
#include "features/daily_sales/vm/daily_sales_vm.h"
#include "app/widgets/neu_filter_dropdown.h"
#include "app/widgets/ds_wrap.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_text.h"

#include <QAbstractItemView>
#include <QDate>
#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using tesmor::over;
using tesmor::withAlpha;

// ---------------------------------------------------------------- bar

namespace {
// Stacks a caption line over drop and fixes the size of the whole. drop becomes a child of the
// returned widget, which has no parent yet, so the caller must put it in a layout.
QWidget *pill(const QString &label, const QString &icon, QWidget *drop, int width)
{
    auto *w = new QWidget;
    w->setFixedWidth(width);
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(7);
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(new DsIcon(icon, 15, onSurface(190, 170)));
    auto *t = new DsText(label, 12, 700, onSurface(200, 185));
    head->addWidget(t, 1);
    col->addLayout(head);
    col->addWidget(drop);
    // The height comes from the layout's size hint, so it is read only after the caption and the
    // dropdown are in; read earlier, it would leave them out.
    w->setFixedHeight(w->sizeHint().height());
    return w;
}

// The dropdowns carry choices as strings, so an enum travels as its number: an enumerator of value
// 2 becomes "2", and the handler in sync() turns it back with toInt() and a cast. Both directions
// must keep the same form.
QString periodValue(ReportPeriod p) { return QString::number(int(p)); }
QString employeeValue(EmployeeFilter f) { return QString::number(int(f)); }
QString sourceValue(DataSource s) { return QString::number(int(s)); }
} // namespace

// The part before the first dash is the year, the next one the month: "2025-03" gives 2025 and 3,
// so names[2] and "Ožujak 2025". A bare "2025" gives "Siječanj 2025".
QString ReportFilterBar::humanMonthHr(const QString &key)
{
    static const QStringList names{QStringLiteral("Siječanj"), QStringLiteral("Veljača"), QStringLiteral("Ožujak"),
                                   QStringLiteral("Travanj"),  QStringLiteral("Svibanj"), QStringLiteral("Lipanj"),
                                   QStringLiteral("Srpanj"),   QStringLiteral("Kolovoz"), QStringLiteral("Rujan"),
                                   QStringLiteral("Listopad"), QStringLiteral("Studeni"), QStringLiteral("Prosinac")};
    const QStringList parts = key.split(QLatin1Char('-'));
    bool ok = false;
    int year = parts.value(0).toInt(&ok);
    if (!ok)
        year = QDate::currentDate().year();
    int month = parts.size() > 1 ? parts[1].toInt(&ok) : 1;
    // Without a second part ok still holds the result of the year, so the size is tested again
    // before ok is taken as the month's.
    if (parts.size() > 1 && !ok)
        month = 1;
    // Keeps the index within the twelve names: "2025-13" ends as month 12 and "2025-00" as month
    // 1.
    month = std::clamp(month, 1, 12);
    return names[month - 1] + QLatin1Char(' ') + QString::number(year);
}

ReportFilterBar::ReportFilterBar(DailySalesVM *vm, QWidget *parent) : QWidget(parent), m_vm(vm)
{
    setObjectName(QStringLiteral("ReportFilterBar"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(16, 16, 16, 16);
    m_wrap = new DsWrap(12, 12);
    lay->addWidget(m_wrap);
    m_period = new NeuFilterDropdown(QStringLiteral("date_range"));
    m_month = new NeuFilterDropdown(QStringLiteral("calendar_month"));
    m_year = new NeuFilterDropdown(QStringLiteral("event"));
    m_employee = new NeuFilterDropdown(QStringLiteral("person"));
    m_source = new NeuFilterDropdown(QStringLiteral("storage"));
    m_wrap->addWidget(pill(QStringLiteral("Period"), QStringLiteral("date_range"), m_period, 240));
    m_wrap->addWidget(m_monthPill = pill(QStringLiteral("Mjesec"), QStringLiteral("calendar_month"), m_month, 240));
    m_wrap->addWidget(m_yearPill = pill(QStringLiteral("Godina"), QStringLiteral("event"), m_year, 170));
    m_wrap->addWidget(pill(QStringLiteral("Djelatnik"), QStringLiteral("person"), m_employee, 200));
    m_wrap->addWidget(pill(QStringLiteral("Izvor"), QStringLiteral("storage"), m_source, 210));
    // Comes last because sync() uses every dropdown, both stored pills and the wrap.
    sync();
}

void ReportFilterBar::sync()
{
    if (!m_vm)
        return;
    QList<std::pair<QString, QString>> periods;
    for (ReportPeriod p : daily_sales::kReportPeriodMenuOrder)
        periods << std::pair{daily_sales::label(p), periodValue(p)};
    m_period->setEntries(periods, periodValue(m_vm->reportPeriod()), QStringLiteral("date_range"));

    QList<std::pair<QString, QString>> months;
    // The entry shows the readable name but carries the raw key, so the handler passes "2025-03"
    // on to the view model, not "Ožujak 2025".
    for (const QString &m : m_vm->availableMonths())
        months << std::pair{humanMonthHr(m), m};
    m_month->setEntries(months, m_vm->selectedMonth(), QStringLiteral("calendar_month"));

    QList<std::pair<QString, QString>> years;
    for (int y : m_vm->availableYears())
        years << std::pair{QString::number(y), QString::number(y)};
    m_year->setEntries(years, QString::number(m_vm->selectedYear()), QStringLiteral("event"));

    QList<std::pair<QString, QString>> employees;
    for (EmployeeFilter f : daily_sales::kEmployeeFilterMenuOrder)
        employees << std::pair{daily_sales::label(f), employeeValue(f)};
    m_employee->setEntries(employees, employeeValue(m_vm->employeeFilter()), QStringLiteral("person"));

    QList<std::pair<QString, QString>> sources;
    for (DataSource s : daily_sales::kDataSourceMenuOrder)
        sources << std::pair{daily_sales::label(s), sourceValue(s)};
    m_source->setEntries(sources, sourceValue(m_vm->dataSource()), QStringLiteral("storage"));

    const bool monthShown = m_vm->reportPeriod() == ReportPeriod::customMonth;
    const bool yearShown = m_vm->reportPeriod() == ReportPeriod::year;
    // Equal values mean a mismatch here: a pill that is hidden and should be shown gives true ==
    // true. isHidden() reads the pill's own state, so the test also works while the tab itself is
    // not on screen, where isVisible() would be false.
    if (m_monthPill->isHidden() == monthShown || m_yearPill->isHidden() == yearShown) {
        m_monthPill->setVisible(monthShown);
        m_yearPill->setVisible(yearShown);
        m_wrap->updateGeometry();
        // sendEvent() delivers at once, so the wrap gets the layout request before sync() goes on,
        // not on a later turn of the event loop.
        QEvent relayout(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(m_wrap, &relayout);
    }

    // No choice while the view model loads, saves or sends.
    QPointer<DailySalesVM> vm(m_vm);
    // The handlers are replaced on each sync(), so the busy state counts as of the last one; an
    // empty function stands for no handler. The lambdas hold the guarded pointer because the
    // dropdowns keep them and may call them after the view model is gone.
    const bool busy = m_vm->busy();
    m_period->setHandler(busy ? std::function<void(const QString &)>() : [vm](const QString &v) {
        if (vm)
            vm->setReportPeriod(ReportPeriod(v.toInt()));
    });
    m_month->setHandler(busy ? std::function<void(const QString &)>() : [vm](const QString &v) {
        if (vm)
            vm->setSelectedMonth(v);
    });
    m_year->setHandler(busy ? std::function<void(const QString &)>() : [vm](const QString &v) {
        if (vm)
            vm->setSelectedYear(v.toInt());
    });
    m_employee->setHandler(busy ? std::function<void(const QString &)>() : [vm](const QString &v) {
        if (vm)
            vm->setEmployeeFilter(EmployeeFilter(v.toInt()));
    });
    m_source->setHandler(busy ? std::function<void(const QString &)>() : [vm](const QString &v) {
        if (vm)
            vm->setDataSource(DataSource(v.toInt()));
    });
}

void ReportFilterBar::paintEvent(QPaintEvent *)
{
    // One flat panel with the hairline border.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    NeuStyle s = TesmorNeuPlus::style(this, NeuState::flat, 16);
    s.border = {true, TesmorTokens::stroke(this), 1.0};
    // The half-pixel inset puts the middle of the one-pixel border on pixel centres: a width of
    // 200 is drawn from 0.5 to 199.5, so the line stays inside the widget and sharp.
    NeuPaint::surface(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), s, TesmorTokens::isDark(this));
}
