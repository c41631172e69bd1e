#pragma once
// The shelf-label maker without a widget: the label types and the sheet
// geometry, the articles that go on labels (searched one by one or chosen
// from an imported file) with their price overrides, the display settings,
// the pages cut from all of it, and the print. The screen shows this state
// and reports the user's edits to it.
#include "utils/typed_amount.h"
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "core/preferences.h"
#include "naljepnice/models/custom_label_type.h"
#include "naljepnice/models/grid_options.h"
#include "naljepnice/models/import_id_set.h"
#include "naljepnice/models/label_item.h"
#include "naljepnice/utils/sheet_geometry.h"
#include "naljepnice/utils/label_preview_painter.h"
#include "naljepnice/vm/label_import_dialog_state.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFont>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

class LabelMakerUi;
class PonudaApi;
class UserActivityLogger;

struct LabelMakerServices
{
    PonudaApi &api;
    Preferences &prefs;
    UserActivityLogger &logger;
    // Where "labels_import_items_v2.json" lives; empty: the application's data folder.
    QString importCacheFolder;
};

class LabelPreviewScreenState : public SafeChangeNotifier
{
    Q_OBJECT
public:
    static constexpr const char *kSearchMode = "search";
    static constexpr const char *kImportMode = "import";

    // `initialItems` go through the item normalisation at start (the rail's
    // screen passes none).
    LabelPreviewScreenState(LabelMakerServices services, LabelMakerUi *ui, QList<LabelItem> initialItems = {},
                            QObject *parent = nullptr);
    ~LabelPreviewScreenState() override;

    // ---- Start and settings.
    // Takes the initial items, then starts the font, settings and type loads
    // without waiting for them, and queues the access entry of the audit log.
    void initState();
    QCoro::Task<void> _loadSettings();
    // Throws with the text to show when a setting could not be written.
    // (Every change of a setting is stored as it happens too.)
    QCoro::Task<void> _saveSettings();
    QCoro::Task<void> _loadFonts();
    // 300, 400, 500, 600, 700 and 900 as they are; any other weight as 400.
    static int _fontWeightToInt(int weight);

    // ---- Label types and geometry.
    QList<CustomLabelType> allLabelTypes() const;
    QCoro::Task<void> _loadCustomLabelTypes();
    void _applyLabelType(const CustomLabelType &type);
    // The drop-down's choice: selected, then applied.
    void selectLabelType(const CustomLabelType &type);
    int _calculateLabelsPerPage() const;
    // The cells the last sheet of a print keeps free: after the skipped
    // cells and repeat x items (never negative; 0 when no label fits); none
    // while a count is refused.
    std::optional<int> _calculateRemainingLabels() const;
    const std::optional<CustomLabelType> &selectedLabelType() const { return m_selectedLabelType; }
    const QList<CustomLabelType> &customLabelTypes() const { return m_customLabelTypes; }
    double labelWidth() const { return m_labelWidth; }
    double labelHeight() const { return m_labelHeight; }
    double horizontalMargin() const { return m_horizontalMargin; }
    double verticalMargin() const { return m_verticalMargin; }

    // ---- Pages.
    QList<LabelCell> _generatePreviewLabels() const;
    void _rebuildPages();
    const QList<LabelPage> &pages() const { return m_pages; }
    const QList<quint64> &pageKeys() const { return m_pageKeys; }
    // The painter of page `index` with the current settings: what its card
    // shows and what a print renders.
    LabelPreviewPainter _previewPageCard(int index) const;

    // ---- Display settings (none of them rebuilds the pages but the counts).
    double lineSpacing() const { return m_lineSpacing; }
    double verticalOffset() const { return m_verticalOffset; }
    const QStringList &selectedColumns() const { return m_selectedColumns; }
    GridOption gridOption() const { return m_gridOption; }
    const QHash<QString, double> &fontSizePerColumn() const { return m_fontSizePerColumn; }
    const QHash<QString, int> &fontWeightPerColumn() const { return m_fontWeightPerColumn; }
    const QString &currencySuffix() const { return m_currencySuffix; }
    const QStringList &priceKeys() const { return m_priceKeys; }
    const tesmor::AmountText &repeatText() const { return m_repeatText.shown(); }
    const tesmor::AmountText &skipText() const { return m_skipText.shown(); }
    const std::optional<QFont> &labelFont() const { return m_labelFont; }
    void setLineSpacing(double v);
    void setVerticalOffset(double v);
    void setSelectedColumns(const QStringList &columns);
    void setFontSizeFor(const QString &column, double size);
    void setFontWeightFor(const QString &column, int weight);
    void setGridOption(GridOption g);
    void setCurrencySuffix(const QString &suffix);
    // Why the counts cannot be printed (a skip of a sheet or more, more
    // labels than a print holds), said under the fields and refused by
    // "Ispis"; empty when they can.
    QString countProblem() const;
    naljepnice::RefusedCount refusedCount() const;
    // The repeat and skip fields, as typed; both rebuild the pages.
    void setRepeatText(const tesmor::TypedAmount &typed);
    void setSkipText(const tesmor::TypedAmount &typed);
    // "Šifra", "Naziv", "JMJ", "MPC"; any other key as it is.
    static QString _columnLabel(const QString &key);
    // "sku", "naziv", "jmj", "mpc": the only columns a label prints.
    static QStringList baseColumns();
    // The column list's rows: the selected columns in print order, then the
    // base columns not selected, in base order.
    QStringList columnOrder() const;
    // Ticked: appended at the end with 8.0 pt and weight 400, whatever it had;
    // unticked: its first entry and its font go.
    void toggleColumn(const QString &key, bool selected);
    // Whether the selected `key` (its first entry) can move `step` places
    // (-1 up, +1 down), and the swap with that neighbour.
    bool canMoveColumn(const QString &key, int step) const;
    void moveColumn(const QString &key, int step);
    // The font of a column: 8.0 pt and 400 where none is set.
    double fontSizeOf(const QString &column) const;
    int fontWeightOf(const QString &column) const;

    // ---- Items.
    const QList<LabelItem> &items() const { return m_items; }
    const QList<LabelItem> &searchItems() const { return m_searchItems; }
    const QList<LabelItem> &searchResults() const { return m_searchResults; }
    const QMap<QString, double> &priceOverrides() const { return m_priceOverrides; }
    const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    static QList<LabelItem> _copyItems(const QList<LabelItem> &items) { return items; }
    // The suggestions for `query`: the code search's rows, then the name
    // search's, each article once. A blank query asks nothing. Only the
    // newest query's rows are kept: an older query that ends later answers
    // nothing. A failure is shown ("Greška pri pretraživanju: ") and answers
    // an empty list.
    QCoro::Task<std::optional<QList<LabelItem>>> _searchRollup(QString query);
    // Adds an article in search mode, unless it has neither code nor name or
    // is listed already ("Artikal je već dodan.").
    void _addItem(const LabelItem &item);
    // Enter in the search field: adds the first row of the last search;
    // false when there is none (the screen then closes the list).
    bool _onSearchSubmitted();
    void _removeItemAt(int index);
    // A row dropped from position `from` at position `to` (the list's
    // numbering, in which `to` counts the row being moved).
    void _onReorder(int from, int to);
    // The override of the item's trimmed code, else its price.
    double _effectiveMpc(const LabelItem &item) const;
    QCoro::Task<void> _showPriceOverrideDialog(LabelItem item);
    // "Spremi" of the override dialog, read as a price asked for
    // (TypedAmount::askedPrice): "12,50" and "12.50" are 12.5, "1.234,50" is
    // 1234.5, in whole cents as an imported price; nullopt for a text that
    // does not read, reads two ways or is below zero (a shelf price is never
    // negative).
    static std::optional<double> parseOverrideInput(const tesmor::TypedAmount &typed);
    // Why the dialog keeps a text it cannot take: empty when it reads.
    static QString overrideInputProblem(const tesmor::TypedAmount &typed);
    // What the user is told of a price taken with more than two decimals
    // ("Cijena „12.345,678“ zaokružena je na 12.345,68."); empty for any other.
    static QString overrideRoundingNote(const tesmor::TypedAmount &typed);
    // The items whose labels would print a price of 0 (the price column
    // printed), by code (or name): a print asks before it goes on.
    QStringList zeroPriceItems() const;
    // The dialog's first text: two decimals with a comma, no grouping.
    static QString overridePrefill(double value);
    QCoro::Task<void> _openLabelTypeEditor();

    // ---- Input modes and the import.
    const QString &inputMode() const { return m_inputMode; }
    bool _isImportMode() const;
    const QList<LabelItem> &importedItems() const { return m_importedItems; }
    const ImportIdSet &selectedImportIds() const { return m_selectedImportIds; }
    QCoro::Task<void> _switchInputMode(QString mode);
    void _syncSelectedDataFromMode();
    // False when a preference could not be written.
    QCoro::Task<bool> _persistInputModeAndImportState();
    QCoro::Task<void> _showImportSelectionDialog();
    // The chosen file's rows: empty when the user cancelled (the chooser, or
    // `cancel` while the file was read); throws with the text to show. A
    // legacy workbook is converted in a private folder first.
    QCoro::Task<ImportedRows> _pickImportedRows(CancelFlag cancel = {});
    QString _importCacheFile() const;
    // Never throws: false when the file could not be written.
    QCoro::Task<bool> _persistImportedItemsToStorage();
    QCoro::Task<QList<LabelItem>> _loadImportedItemsFromStorage();
    static QList<LabelItem> _decodeImportedItemsFromPrefs(const QStringList &entries);
    static QString _importItemId(const LabelItem &row, int position);
    // The rows of a label file's bytes (pure; see naljepnice/data/label_import_parser.h).
    static QList<LabelItem> _parseImportedRows(const QString &fileName, const QByteArray &bytes,
                                               naljepnice::LabelFileNotes *skipped = nullptr);

    // ---- Printing.
    QCoro::Task<void> _captureAllPagesAndPrint();

    // ---- Preference keys of this state.
    static const QString kInputModeKey;       // "labels_input_mode_v1"
    static const QString kImportItemsKey;     // "labels_import_items_v1"
    static const QString kImportSelectedKey;  // "labels_import_selected_ids_v1"
    // The items picked by search, kept when the screen is left (for the
    // declaration maker, say) and found again when it is opened.
    static const QString kSearchItemsKey; // "labels_search_items_v1"
    static const QString kImportCacheName;    // "labels_import_items_v2.json"

private:
    // The display settings, the label type, the counts and the price
    // overrides as stored, and their write after every change (nothing
    // before the stored ones have loaded; a failed write is said once).
    // The skip count only when asked: a print stores the labels it used
    // there, which another setting's change must not put back.
    QList<Preferences::Entry> settingEntries(bool withSkip) const;
    // After a print: the skip field shows the `used` cells it stored,
    // within one sheet of `perPage`.
    void storeSettings(bool withSkip = false);
    // The items picked by search, written under kSearchItemsKey.
    void storeSearchItems();
    // The count fields as numbers: 1 and 0 when they do not read.
    int repeatCount() const;
    int skipCount() const;
    void setItems(QList<LabelItem> items);
    void chooseAllImportedRows();
    // Once both the settings and the types are loaded: the stored skip count
    // reduced to one sheet of the type then applied. True when it rebuilt
    // the pages.
    bool reduceStoredSkip();
    // The type chosen, F-01 while none is; its skip count's preference key;
    // and that count shown in the skip field within one sheet.
    CustomLabelType currentType() const;
    QString skipKey() const;
    void showStoredSkip();

    LabelMakerServices m_services;
    LabelMakerUi *m_ui;
    VmOperations m_ops{*this};
    QList<LabelItem> m_initialItems;

    QString m_searchText;
    QList<LabelItem> m_items;
    QList<LabelItem> m_searchResults;
    quint64 m_searchGeneration = 0;
    QList<quint64> m_pageKeys;
    quint64 m_nextPageKey = 0;
    QList<LabelPage> m_pages;
    double m_lineSpacing = 0.7;
    double m_verticalOffset = 2.0;
    QStringList m_selectedColumns;
    GridOption m_gridOption = GridOption::thinGrid;
    QHash<QString, double> m_fontSizePerColumn;
    QHash<QString, int> m_fontWeightPerColumn;
    tesmor::TypedAmount m_repeatText = QStringLiteral("1");
    tesmor::TypedAmount m_skipText = QStringLiteral("0");
    double m_horizontalMargin = 10;
    double m_verticalMargin = 10;
    std::optional<CustomLabelType> m_selectedLabelType;
    double m_labelWidth = 38;
    double m_labelHeight = 21.2;
    QList<CustomLabelType> m_customLabelTypes;
    std::optional<QFont> m_labelFont;
    QStringList m_priceKeys{QStringLiteral("mpc"), QStringLiteral("MPC"), QStringLiteral("CIJENA"),
                            QStringLiteral("CIJENA_S_PDV_OM")};
    QString m_currencySuffix = QStringLiteral("EUR");
    QMap<QString, double> m_priceOverrides;
    QString m_inputMode = QString::fromLatin1(kSearchMode);
    QList<LabelItem> m_searchItems;
    QList<LabelItem> m_importedItems;
    ImportIdSet m_selectedImportIds;
    bool m_settingsLoaded = false;
    bool m_typesLoaded = false;
    bool m_storeFailed = false;
    // A print stored a count past the one the skip field shows.
    bool m_storeAheadOfSkip = false;
    std::optional<qint64> m_storedSkip;
};
