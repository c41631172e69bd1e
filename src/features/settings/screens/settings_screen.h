#pragma once
// "Postavke": the settings hub. Switches the theme; shows a short summary of
// each group of settings with a tile that opens its editor on the page stack
// (the summary is read again when the editor closes); edits the import
// files' folders and names itself.
#include "core/files/folder_resolver.h"
#include "features/settings/vm/daily_sales_tools_vm.h"
#include "features/settings/vm/settings_hub_vm.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>
#include <functional>

class DailySalesApi;
class NeuField;
class Preferences;
class SalesApi;
class SettingsCard;
class SettingsKvRow;
class SettingsNavTile;
class StockApi;
class ThemeController;
class QStackedWidget;
class DsText;
class NeuTapSurface;

struct SettingsServices
{
    SalesApi &sales;
    StockApi &stock;
    DailySalesApi &dailySales;
    Preferences &prefs;
    ThemeController &theme;
    DailyReportSessionFactory reportSessions;
    // The service-PDF and offer-PDF pages, which belong to their features.
    std::function<QWidget *()> pdfSettingsPage;
    std::function<QWidget *()> pdfPonudePage;
    PdfSummaryKeys pdfKeys;
    FolderChooser chooser = {};               // default: the platform's folder dialog
    SettingsHubVM::TimerFactory timers = {};  // default: real timers
};

class SettingsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsScreen(SettingsServices services, QWidget *parent = nullptr);
    ~SettingsScreen() override;

    SettingsHubVM &vm() { return *m_vm; }
    // For tests: the tiles by title, the summary rows by label, the name fields.
    SettingsNavTile *tile(const QString &title) const { return m_tiles.value(title); }
    SettingsKvRow *row(const QString &key) const { return m_rows.value(key); }
    NeuField *nameField(SettingsHubVM::ImportKind k) const;
    QString schedulePanelText() const;
    QString recipientsLineText() const;
    NeuTapSurface *themeTile(int index) const { return m_themeTiles.value(index); }

private:
    QWidget *buildThemeCard();
    QWidget *buildScheduleCard();
    // The schedule editor, read-only for a role that may not change it.
    QWidget *scheduleEditor();
    QWidget *buildOrdersCard();
    QWidget *buildPdfCard();
    QWidget *buildPonudeCard();
    QWidget *buildImportCard();
    QWidget *buildToolsCard();
    SettingsNavTile *addTile(QWidget *card, const QString &icon, const QString &title, const QString &subtitle,
                             std::function<void()> onTap);
    // Pushes the page and runs `after` once it is gone.
    void open(QWidget *page, std::function<void()> after);
    QCoro::Task<void> openAndWait(QWidget *page, std::function<void()> after);
    QCoro::Task<void> chooseFolder(SettingsHubVM::ImportKind kind);
    void refresh();
    void putNamesInFields();

    SettingsServices m_s;
    SettingsHubVM *m_vm;
    QHash<QString, SettingsNavTile *> m_tiles;
    QHash<QString, SettingsKvRow *> m_rows;
    QHash<int, NeuField *> m_names;
    QList<NeuTapSurface *> m_themeTiles;
    QList<std::function<void()>> m_themeRefresh;
    SettingsCard *m_scheduleCard = nullptr;
    SettingsCard *m_ordersCard = nullptr;
    SettingsCard *m_importCard = nullptr;
    QStackedWidget *m_schedulePanel = nullptr;
    DsText *m_scheduleError = nullptr;
    DsText *m_scheduleHead = nullptr;
    DsText *m_schedulePill = nullptr;
    QStackedWidget *m_recipientsLine = nullptr;
    DsText *m_recipientsError = nullptr;
    QStackedWidget *m_importPanel = nullptr;
};
