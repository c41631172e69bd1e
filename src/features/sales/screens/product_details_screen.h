/*
 * Declares a page widget that owns its view model and the widgets that show it. The private sync()
 * carries the model's state to the widgets the screen steers itself, while changeEvent() and
 * eventFilter() react to theme and width. The accessors hand out plain pointers that stay the
 * screen's own.
 */
#pragma once
#include "utils/date_range.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class DsSpinner;
class DsText;
class NeuIconAction;
class NeuPill;
class ProductDetailsVM;
class ProductLinesTable;
class ProductSummaryCard;
class ProductTrendCard;
class QScrollArea;
class QStackedLayout;
class QVariantAnimation;
class SalesApi;
class TesmorKpiWrap;
class TesmorNeuAppBar;

// One article's retail sales over a period: totals, a per-day chart and the
// sold lines. Opened from the retail analysis screen on its page stack.
class ProductDetailsScreen : public QWidget
{
    Q_OBJECT
public:
    // Starts loading before it returns, so creating the screen is enough to fetch its data.
    ProductDetailsScreen(SalesApi &api, QString sku, std::optional<QString> name, std::optional<QString> jmj,
                         tesmor::DateRange range, QWidget *parent = nullptr);
    ~ProductDetailsScreen() override;

    QString sku() const;
    // Valid only as long as the screen, which is the model's parent.
    ProductDetailsVM *vm() const { return m_vm; }

    // What tests look at.
    TesmorNeuAppBar *appBar() const { return m_appBar; }
    DsSpinner *loadingSpinner() const { return m_spinner; }
    QScrollArea *list() const { return m_list; }
    QWidget *errorStrip() const { return m_errorStrip; }
    QString errorText() const;
    QWidget *errorCloseButton() const { return m_errorClose; }
    NeuIconAction *copyButton() const { return m_copy; }
    NeuIconAction *toLinesButton() const { return m_toLines; }
    NeuIconAction *refreshButton() const { return m_refresh; }
    QList<NeuPill *> headerPills() const { return m_pills; }
    TesmorKpiWrap *kpis() const { return m_kpis; }
    ProductTrendCard *trendCard() const { return m_trend; }
    ProductSummaryCard *summaryCard() const { return m_summary; }
    ProductLinesTable *linesTable() const { return m_lines; }

    // Scrolls the list until the lines card is in view (350 ms, easing out).
    void scrollToLines();

protected:
    void changeEvent(QEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void sync();
    void copySku();

    // Set in the initialiser list and not replaced afterwards.
    ProductDetailsVM *m_vm;
    TesmorNeuAppBar *m_appBar = nullptr;
    // Page 0 is the spinner, page 1 the list.
    QStackedLayout *m_pages = nullptr;
    DsSpinner *m_spinner = nullptr;
    QScrollArea *m_list = nullptr;
    // Kept so that eventFilter() can recognise the column's resize and read its margins.
    QWidget *m_column = nullptr;
    QWidget *m_errorStrip = nullptr;
    DsText *m_errorLabel = nullptr;
    QWidget *m_errorClose = nullptr;
    NeuIconAction *m_copy = nullptr;
    NeuIconAction *m_toLines = nullptr;
    NeuIconAction *m_refresh = nullptr;
    // In the order SKU, unit, period; sync() reaches the unit by its index.
    QList<NeuPill *> m_pills;
    TesmorKpiWrap *m_kpis = nullptr;
    ProductTrendCard *m_trend = nullptr;
    ProductSummaryCard *m_summary = nullptr;
    ProductLinesTable *m_lines = nullptr;
    QVariantAnimation *m_scrollAnim = nullptr;
    // What the tiles showed when last set; sync() rebuilds them only when this differs.
    QString m_kpiKey;
};
