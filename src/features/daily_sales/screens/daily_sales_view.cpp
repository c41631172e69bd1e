#include "features/daily_sales/screens/daily_sales_view.h"

#include "core/files/desktop_opener.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/export_progress_layer.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "core/api/api_exception.h"
#include "core/files/table_export.h"
#include "utils/export_cells.h"
#include "features/daily_sales/screens/daily_sales_header_bar.h"
#include "features/daily_sales/vm/daily_sales_vm.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_neu_button.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/list_load_failure.h"
#include "app/widgets/neu_error_strip.h"
#include "features/daily_sales/widgets/reports/reports_tab.h"
#include "features/daily_sales/widgets/unos/unos_tab.h"
#include "utils/coro_utils.h"
#include "utils/excel_export_helper.h"

#include <QDir>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace {
constexpr int kMaxContentWidth = 1580;

// The dimmed layer with the "Učitavam" pill; input passes through it.
class LoadingOverlay : public QWidget
{
public:
    explicit LoadingOverlay(QWidget *parent) : QWidget(parent), m_timer(new QTimer(this))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("LoadingOverlay"));
        m_timer->setInterval(30);
        connect(m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 10) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent *) override { m_timer->start(); }
    void hideEvent(QHideEvent *) override { m_timer->stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(0, 0, 0, 80));
        const QFont f = TesmorMaterialTheme::font(14, 600);
        const double tw = QFontMetricsF(f).horizontalAdvance(QStringLiteral("Učitavam"));
        const QSizeF pill(18 + 18 + 10 + tw + 18, 48);
        const QRectF face(width() / 2.0 - pill.width() / 2, height() / 2.0 - pill.height() / 2, pill.width(), pill.height());
        NeuStyle s = TesmorNeuPlus::style(this, NeuState::inset, 16);
        s.setCorner(16);
        NeuPaint::surface(p, face, s, TesmorTokens::isDark(this));
        const QColor accent = TesmorMaterialTheme::scheme(TesmorTokens::isDark(this)).secondary;
        p.setPen(QPen(accent, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(face.left() + 18, face.center().y() - 9, 18, 18), -m_angle * 16, 270 * 16);
        p.setFont(f);
        p.setPen(TesmorTokens::text(this));
        p.drawText(QRectF(face.left() + 46, face.top(), tw + 4, face.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Učitavam"));
    }

private:
    QTimer *m_timer;
    int m_angle = 0;
};
} // namespace

DailySalesView::DailySalesView(const leave_guard::GuardedPage &form, DailySalesVM *vm, std::function<void()> onOrders,
                               QWidget *parent)
    : QWidget(parent), m_vm(vm), m_onOrders(std::move(onOrders)), m_errorAnim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("DailySalesView"));
    m_column = new QWidget(this);
    auto *col = new QVBoxLayout(m_column);
    col->setSpacing(0);
    m_header = new DailySalesHeaderBar;
    col->addWidget(new TesmorTopBar(m_header, QMargins(0, 0, 0, 0), QMargins(12, 12, 12, 12)));
    col->addSpacing(12);

    m_tabArea = new QWidget;
    m_tabStack = new QStackedLayout(m_tabArea);
    m_unos = new UnosTabResponsive(form, vm);
    m_reports = new ReportsTab(vm);
    m_tabStack->addWidget(m_unos);
    m_tabStack->addWidget(m_reports);
    // Nothing loaded yet: the failure in the tabs' place, since a form and
    // reports without their days would show 0,00 € for takings never read.
    QPointer<DailySalesVM> model(vm);
    m_failure = new ListLoadFailure([model] {
        if (model)
            tesmor::fireAndForget(model->refresh(true), "daily sales: again");
    });
    m_tabStack->addWidget(m_failure);
    col->addWidget(m_tabArea, 1);

    m_error = new NeuErrorStrip;
    m_error->setMaximumHeight(0);
    m_error->hide();
    col->addWidget(m_error);
    m_errorAnim->setDuration(160);
    m_errorAnim->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_errorAnim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_error->setMaximumHeight(v.toInt()); });
    connect(m_errorAnim, &QVariantAnimation::finished, this, [this] {
        if (m_error->maximumHeight() == 0)
            m_error->hide();
    });

    m_loading = new LoadingOverlay(this);
    if (m_vm)
        connect(m_vm, &SafeChangeNotifier::changed, this, &DailySalesView::sync);
    sync();
}

QRect DailySalesView::contentRect() const
{
    const int W = width();
    const int P = isCompact() ? 12 : 16;
    const int G = std::clamp((W - (std::min(W, kMaxContentWidth) + 2 * P)) / 2, 0, W);
    return QRect(G, 0, W - 2 * G, height());
}

void DailySalesView::placeContent()
{
    const bool compact = isCompact();
    auto *col = static_cast<QVBoxLayout *>(m_column->layout());
    if (compact)
        col->setContentsMargins(12, 10, 12, 12);
    else
        col->setContentsMargins(16, 12, 16, 14);
    m_column->setGeometry(contentRect());
    m_loading->setGeometry(rect());
    m_loading->raise();
}

void DailySalesView::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    placeContent();
    if (m_header->params().compact != isCompact())
        sync();
}

void DailySalesView::wheelEvent(QWheelEvent *e)
{
    // Over the empty side margins of a wide window the wheel scrolls the
    // reports list; over the content the lists scroll by themselves.
    e->ignore();
    if (!m_vm || m_shownTab != DailySalesTab::dnevno)
        return;
    const QRect content = contentRect();
    const double x = e->position().x();
    if (x >= content.left() && x <= content.right() + 1)
        return;
    QScrollBar *bar = m_reports->verticalScrollBar();
    const int delta = -e->angleDelta().y() * 100 / 120 - e->pixelDelta().y();
    const int target = std::clamp(bar->value() + delta, bar->minimum(), bar->maximum());
    if (target != bar->value())
        bar->setValue(target);
}

void DailySalesView::showTab(DailySalesTab tab, bool animate)
{
    QWidget *next = tab == DailySalesTab::unos ? static_cast<QWidget *>(m_unos) : static_cast<QWidget *>(m_reports);
    if (m_tabStack->currentWidget() == next) {
        m_shownTab = tab;
        return;
    }
    m_tabStack->setCurrentWidget(next);
    if (animate && m_tabArea->isVisible() && m_tabArea->width() > 0) {
        // The new body fades in over 220 ms; the effect is removed at the end
        // so the lists paint directly again.
        auto *effect = new QGraphicsOpacityEffect(next);
        effect->setOpacity(0.0);
        next->setGraphicsEffect(effect);
        auto *anim = new QVariantAnimation(effect);
        anim->setDuration(220);
        anim->setEasingCurve(QEasingCurve::OutCubic);
        anim->setStartValue(0.0);
        anim->setEndValue(1.0);
        QPointer<QWidget> target(next);
        connect(anim, &QVariantAnimation::valueChanged, effect, [effect](const QVariant &v) { effect->setOpacity(v.toDouble()); });
        connect(anim, &QVariantAnimation::finished, next, [target] {
            if (target)
                target->setGraphicsEffect(nullptr);
        });
        anim->start();
    }
    m_shownTab = tab;
}

void DailySalesView::sync()
{
    if (!m_vm)
        return;
    DailySalesVM *vm = m_vm;
    QPointer<DailySalesVM> g(vm);
    QPointer<DailySalesView> self(this);

    DailySalesHeaderBar::Params hp;
    hp.compact = isCompact();
    hp.tab = vm->tab();
    hp.busy = vm->busy();
    hp.onTab = [g](DailySalesTab t) {
        if (g)
            g->setTab(t);
    };
    hp.onRefresh = [g] {
        if (g)
            tesmor::fireAndForget(g->refresh(false), "daily sales: refresh");
    };
    hp.onExport = [self] {
        if (self)
            tesmor::fireAndForget(self->exportToExcel(), "daily sales: exportToExcel");
    };
    hp.onOrders = m_onOrders;
    m_header->setParams(hp);

    const bool nothingLoaded = !vm->loaded() && !vm->loading() && vm->error();
    m_failure->setText(nothingLoaded ? *vm->error() : QString());
    if (nothingLoaded)
        m_tabStack->setCurrentWidget(m_failure);
    else
        showTab(vm->tab(), m_shownTab != vm->tab());
    m_unos->sync();
    if (vm->tab() == DailySalesTab::dnevno)
        m_reports->sync();

    // The error strip grows in and out (160 ms); a failure shown in the
    // tabs' place is not said twice.
    const bool hasError = vm->error().has_value() && !nothingLoaded;
    if (hasError) {
        m_error->setMessage(*vm->error());
        m_error->setContentsMargins(0, 12, 0, 0);
    }
    const int target = hasError ? m_error->sizeHint().height() + 12 : 0;
    const int now = m_error->isHidden() ? 0 : m_error->maximumHeight();
    if (hasError)
        m_error->show();
    if (now != target && (hasError || !m_error->isHidden())) {
        m_errorAnim->stop();
        m_errorAnim->setStartValue(now);
        m_errorAnim->setEndValue(target);
        m_errorAnim->start();
    }

    m_loading->setVisible(vm->loading());
    if (vm->loading())
        m_loading->raise();
}

QStringList DailySalesView::periodExportHeaders()
{
    return {QStringLiteral("Datum"),   QStringLiteral("Maloprodaja"), QStringLiteral("Veleprodaja"),
            QStringLiteral("Ukupno"),  QStringLiteral("Rosvika"),     QStringLiteral("Melvira"),
            QStringLiteral("Web Shop"), QStringLiteral("Posjetitelji")};
}

QList<QVariantList> DailySalesView::periodExportRows(const PeriodStats &stats)
{
    QList<QVariantList> rows;
    rows.reserve(stats.daily.size());
    for (const DailyUi &d : stats.daily)
        rows << QVariantList{d.date,
                             export_cells::money(d.mp),
                             export_cells::money(d.vp),
                             export_cells::money(d.total),
                             export_cells::money(d.rosvikaTotal),
                             export_cells::money(d.melviraTotal),
                             export_cells::money(d.webTotal),
                             d.visitors};
    return rows;
}

QString DailySalesView::periodExportFileName(const QDateTime &now)
{
    return QStringLiteral("Dnevna_izvjesca_") + now.toString(QStringLiteral("yyyyMMdd_HHmm")) + QStringLiteral(".xlsx");
}

QCoro::Task<void> DailySalesView::exportToExcel()
{
    if (!m_vm || m_vm->busy())
        co_return;
    QPointer<DailySalesView> self(this);
    const PeriodStats stats = m_vm->periodStats();
    if (stats.daily.isEmpty()) {
        showNeuSnackBar(this, QStringLiteral("Nema podataka za export."), NeuSnackType::info, 4000);
        co_return;
    }
    try {
        QCoro::Task<table_export::End> exporting =
            table_export::runRows(periodExportFileName(QDateTime::currentDateTime()), periodExportHeaders(),
                                  periodExportRows(stats), givenOrDesktop(m_opener));
        const table_export::End end = co_await std::move(exporting);
        // The file is there either way; a missing viewer is only a note.
        if (self)
            showExportEnd(self, end);
    } catch (const std::exception &e) {
        // A failed export is never silent: the file may be open elsewhere or
        // the folder not writable.
        if (self)
            showNeuSnackBar(self, QStringLiteral("Greška pri exportu: ") + exceptionText(e), NeuSnackType::error, 5000);
    }
}

