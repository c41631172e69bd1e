#pragma once
// "Ponude - nadzorna ploča": the offers of a chosen year in figures (all and
// accepted), the accepted value per month as a bar or line chart, the top
// customers, and the six newest offers of any year, each opening its PDF.
#include "core/offers/ponuda.h"
#include "ponude/widgets/ponuda_pdf_ui.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

class CompanyProfileStore;
class NeuDropdown;
class NeuIconAction;
class PonudaApi;
class PonudeDashboardVM;
class Preferences;
class PonudeMonthChart;
class ListLoadFailure;
class QStackedLayout;
class QVBoxLayout;
class TesmorKpiWrap;

class PonudeDashboard : public QWidget
{
    Q_OBJECT
public:
    // `prefs` and `profile` serve the offers' PDFs.
    PonudeDashboard(PonudaApi &api, Preferences &prefs, CompanyProfileStore &profile, QWidget *parent = nullptr);
    ~PonudeDashboard() override;

    PonudeDashboardVM *vm() const { return m_vm; }
    void setPdfHooks(ponude::PdfUiHooks hooks) { m_pdfHooks = std::move(hooks); }

    // ---- Parts, for tests.
    NeuDropdown *yearSelector() const { return m_year; }
    NeuIconAction *chartToggle() const { return m_toggle; }
    NeuIconAction *refreshButton() const { return m_refresh; }
    TesmorKpiWrap *tilesAll() const { return m_tilesAll; }
    TesmorKpiWrap *tilesAccepted() const { return m_tilesAccepted; }
    PonudeMonthChart *chart() const { return m_chart; }
    // The texts shown in the top-customers and latest-offers cards.
    QStringList topTexts() const { return m_topTexts; }
    QStringList latestTexts() const { return m_latestTexts; }
    QList<QWidget *> latestRows() const { return m_latestRows; }
    bool showsSpinner() const;

    QCoro::Task<void> _otvoriPDF(Ponuda offer);

private:
    void rebuild();
    void snack(const QString &message);

    PonudaApi &m_api;
    Preferences &m_prefs;
    CompanyProfileStore &m_profile;
    PonudeDashboardVM *m_vm = nullptr;
    ponude::PdfUiHooks m_pdfHooks;
    NeuDropdown *m_year = nullptr;
    NeuIconAction *m_toggle = nullptr;
    NeuIconAction *m_refresh = nullptr;
    QWidget *m_yearPillSlot = nullptr;
    QStackedLayout *m_content = nullptr;
    ListLoadFailure *m_failure = nullptr;
    TesmorKpiWrap *m_tilesAll = nullptr;
    TesmorKpiWrap *m_tilesAccepted = nullptr;
    PonudeMonthChart *m_chart = nullptr;
    QVBoxLayout *m_topList = nullptr;
    QVBoxLayout *m_latestList = nullptr;
    QStringList m_topTexts;
    QStringList m_latestTexts;
    QList<QWidget *> m_latestRows;
    QString m_shownYear;
};
