/*
 * Drives a label sheet maker: it loads stored settings, holds the items to print, lays them out as
 * pages of cells and prints those pages. Items come from a search list or from the ticked rows of
 * an imported file, and the input mode decides which of the two is copied into m_items. A change
 * to items, counts or label size rebuilds the pages. Settings and label types load apart from each
 * other: the setters store nothing until the settings are in, and the stored skip count appears
 * once both loads have ended. A print saves first, paints from copied pages and then records the
 * labels used.
 */
#include "naljepnice/vm/label_preview_state.h"

#include "core/api/api_exception.h"
#include "core/files/atomic_write.h"
#include "core/fonts/fonts.h"
#include "core/imports/import_cell_readers.h"
#include "core/imports/import_worker.h"
#include "core/imports/import_pipeline.h"
#include "core/offers/ponuda_api.h"
#include "core/preferences.h"
#include "db/user_activity_logger.h"
#include "naljepnice/data/label_import_parser.h"
#include "naljepnice/utils/label_items.h"
#include "naljepnice/utils/label_search.h"
#include "naljepnice/utils/sheet_geometry.h"
#include "naljepnice/utils/sheet_printing.h"
#include "naljepnice/vm/label_import_dialog_state.h"
#include "naljepnice/vm/label_maker_ui.h"
#include "naljepnice/vm/sheet_print_job.h"
#include "utils/coro_utils.h"
#include "utils/hr_format.h"
#include "utils/log_utils.h"
#include "utils/newest_only.h"
#include "utils/number_text.h"
#include "utils/text_utils.h"
#include "utils/typed_amount.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <memory>

namespace tj = tesmor::json;

const QString LabelPreviewScreenState::kInputModeKey = QStringLiteral("labels_input_mode_v1");
const QString LabelPreviewScreenState::kImportItemsKey = QStringLiteral("labels_import_items_v1");
const QString LabelPreviewScreenState::kImportSelectedKey = QStringLiteral("labels_import_selected_ids_v1");
const QString LabelPreviewScreenState::kSearchItemsKey = QStringLiteral("labels_search_items_v1");
// This file is read first at the next start. The preference under kImportItemsKey holds the same
// rows only when the file could not be written.
const QString LabelPreviewScreenState::kImportCacheName = QStringLiteral("labels_import_items_v2.json");

namespace {

const QString kCustomTypesKey = QStringLiteral("customLabelTypes");
const QString kSelectedTypeKey = QStringLiteral("selectedLabelTypeName");
// Goes into skipCountKey together with the label type to form the key of a skip count.
const QString kSkipMaker = QStringLiteral("labels");

// An error this maker raises itself; it reads "Exception: " + message.
class LabelImportError : public TesmorException
{
public:
    using TesmorException::TesmorException;
    QString toString() const override { return QStringLiteral("Exception: ") + m_message; }
};

// A setting the store could not write: a print stops before it begins, so
// the labels it would use are never left uncounted.
class SettingsNotWrittenError : public TesmorException
{
public:
    SettingsNotWrittenError()
        : TesmorException(QString::fromUtf8("postavke naljepnica ne mogu se spremiti (disk pun ili mapa postavki "
                                            "zaštićena od pisanja). Ispis je zaustavljen da se ne izgubi broj "
                                            "iskorištenih naljepnica."))
    {
    }
};

// The rows and the mode stay as shown, but the next start will not have them.
QString notStoredText()
{
    return QString::fromUtf8("Uvezene stavke i način unosa nisu spremljeni: postavke se ne mogu zapisati.");
}

const QString kLabelFamily = QStringLiteral("Kanit");
// The size of a column with none stored, and again of a column each time it is ticked on.
constexpr double kDefaultFontSize = 8.0;

// A stored value of another kind than its key's keeps that setting at its
// default; the other settings still load.
void leftAtDefault(const QString &key)
{
    qDebug() << "labels: a stored setting of another kind is left at its default:" << key;
}

// Each reader answers nothing for a missing key or a value of another kind.
template <typename T>
std::optional<T> storedValue(const Preferences &prefs, const QString &key,
                             std::optional<T> (Preferences::*get)(const QString &) const)
{
    // Tested apart from the getter so that a missing key, normal on a first start, stays silent
    // and only a present value of another kind is logged.
    if (!prefs.contains(key))
        return std::nullopt;
    std::optional<T> v = (prefs.*get)(key);
    if (!v)
        leftAtDefault(key);
    return v;
}

std::optional<double> storedReal(const Preferences &prefs, const QString &key)
{
    return storedValue(prefs, key, &Preferences::getDouble);
}

std::optional<qint64> storedInt(const Preferences &prefs, const QString &key)
{
    return storedValue(prefs, key, &Preferences::getInt);
}

std::optional<QString> storedText(const Preferences &prefs, const QString &key)
{
    return storedValue(prefs, key, &Preferences::getString);
}

std::optional<QStringList> storedTextList(const Preferences &prefs, const QString &key)
{
    return storedValue(prefs, key, &Preferences::getStringList);
}

// A stored JSON object of numbers (whole numbers only with `whole`), its
// entries in stored order; missing or not an object: no entry; an entry of
// another kind is left out.
QList<std::pair<QString, Json>> storedNumberObject(const Preferences &prefs, const QString &key, bool whole)
{
    const std::optional<QString> text = storedText(prefs, key);
    QList<std::pair<QString, Json>> out;
    if (!text)
        return out;
    const std::optional<Json> parsed = tj::parse(*text);
    if (!parsed || !parsed->is_object()) {
        leftAtDefault(key);
        return out;
    }
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        // With whole, 400 passes while 400.5 and the text "400" are left out. Without it whole
        // numbers are taken too, as is_number covers them; the finite test below then concerns
        // reals only.
        const bool ok = whole ? it.value().is_number_integer() : it.value().is_number();
        if (ok && (whole || std::isfinite(it.value().get<double>())))
            out.push_back({tj::q(it.key()), it.value()});
        else
            leftAtDefault(key + u'.' + tj::q(it.key()));
    }
    return out;
}

// Column keys of older versions, stored under the import files' names.
QString translatedColumnKey(const QString &stored)
{
    if (stored == u"SIFRA_ROBE")
        return QStringLiteral("sku");
    if (stored == u"NAZIV_ROBE_USLUGE")
        return QStringLiteral("naziv");
    if (stored == u"JMJ")
        return QStringLiteral("jmj");
    // Two old price columns become one key. In the size and weight objects the entry read later
    // wins; a column list that holds both ends up with mpc twice.
    if (stored == u"CIJENA" || stored == u"CIJENA_S_PDV_OM")
        return QStringLiteral("mpc");
    // An unknown key goes through unchanged and is dropped by the isColumnKey test that follows
    // each call.
    return stored;
}

bool isColumnKey(const QString &key) { return LabelPreviewScreenState::baseColumns().contains(key); }

int weightFromStored(qint64 stored)
{
    // The range is tested on the 64-bit number, before the cast: 4294967696 would otherwise be cut
    // down to 400 and pass for a stored weight.
    return stored >= INT_MIN && stored <= INT_MAX ? LabelPreviewScreenState::_fontWeightToInt(int(stored)) : 400;
}

template <typename Map> QStringList sortedKeys(const Map &map)
{
    // QHash lists its keys in an order that can differ from run to run. Sorting fixes the order in
    // which the entries are written.
    QStringList keys = map.keys();
    keys.sort();
    return keys;
}

QByteArray readWhole(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw LabelImportError(QStringLiteral("Ne mogu procitati odabranu datoteku."));
    bool ok = false;
    // A file that opened may still fail while it is read, so ok is asked separately; without it a
    // partial read could go on to the parser as if it were the whole file.
    QByteArray bytes = tesmor::imports::readFileBytes(f, &ok);
    if (!ok)
        throw LabelImportError(QStringLiteral("Ne mogu procitati odabranu datoteku."));
    return bytes;
}

} // namespace

// Only keeps what it is given; the items are taken and the loads begun by initState. ui may be
// null, so the methods here test m_ui before they ask or tell the user something.
LabelPreviewScreenState::LabelPreviewScreenState(LabelMakerServices services, LabelMakerUi *ui,
                                                 QList<LabelItem> initialItems, QObject *parent)
    : SafeChangeNotifier(parent), m_services(std::move(services)), m_ui(ui),
      m_initialItems(std::move(initialItems))
{
}

LabelPreviewScreenState::~LabelPreviewScreenState() = default;

// ---------------------------------------------------------------------------
// Start and settings

void LabelPreviewScreenState::initState()
{
    // The items must be in before the loads start: a search list that is not empty is how
    // _loadSettings knows that it must not put the stored one in its place.
    m_items = m_initialItems;
    m_searchItems = m_items;
    // A QCoro task starts running as soon as it is called, so each load goes as far as its first
    // wait before the next begins. Which one finishes first is left open: m_settingsLoaded and
    // m_typesLoaded meet in reduceStoredSkip.
    tesmor::fireAndForget(_loadFonts(), "labels: fonts");
    tesmor::fireAndForget(_loadSettings(), "labels: settings");
    tesmor::fireAndForget(_loadCustomLabelTypes(), "labels: label types");
    UserActivityLogger *logger = &m_services.logger;
    // With this as the timer's context the call is dropped if the object is destroyed first;
    // isDisposed covers one that is disposed but still there.
    QTimer::singleShot(0, this, [this, logger] {
        if (!isDisposed())
            tesmor::fireAndForget(logger->access(QStringLiteral("Naljepnice"),
                                                 QStringLiteral("Otvoren ekran NaljepnicePreviewScreen")),
                                  "labels: access entry");
    });
}

QCoro::Task<void> LabelPreviewScreenState::_loadSettings()
{
    // The one wait of this method comes first. What follows runs without a break, so no other code
    // on this thread sees settings that are half loaded.
    QPointer<LabelPreviewScreenState> self(this);
    QCoro::Task<QList<LabelItem>> loading = _loadImportedItemsFromStorage();
    const QList<LabelItem> rows = co_await std::move(loading);
    // After a wait self is asked before isDisposed, because a destroyed object has no state left
    // to ask. The other coroutines here keep the same order.
    if (!self || isDisposed())
        co_return;
    const Preferences &prefs = m_services.prefs;
    const QString mode = prefs.getString(kInputModeKey).value_or(QString::fromLatin1(kSearchMode));
    const ImportIdSet chosenIds(prefs.getStringList(kImportSelectedKey).value_or(QStringList()));
    // Each setting on its own: one of another kind keeps its default, and
    // the others, the imported rows among them, still load.
    m_lineSpacing = storedReal(prefs, QStringLiteral("lineSpacing")).value_or(0.7);
    m_verticalOffset = storedReal(prefs, QStringLiteral("verticalOffset")).value_or(2.0);
    QStringList columns;
    for (const QString &stored : storedTextList(prefs, QStringLiteral("selectedColumns")).value_or(QStringList())) {
        // The translation comes before the test: CIJENA is no column key itself, but mpc, which it
        // becomes, is one.
        const QString key = translatedColumnKey(stored);
        if (isColumnKey(key))
            columns.push_back(key);
    }
    m_selectedColumns = columns;
    QHash<QString, double> sizes;
    for (const auto &[stored, value] : storedNumberObject(prefs, QStringLiteral("fontSizePerColumn"), false)) {
        const QString key = translatedColumnKey(stored);
        if (isColumnKey(key))
            sizes.insert(key, value.get<double>());
    }
    m_fontSizePerColumn = sizes;
    QHash<QString, int> weights;
    for (const auto &[stored, value] : storedNumberObject(prefs, QStringLiteral("fontWeightPerColumn"), true)) {
        const QString key = translatedColumnKey(stored);
        if (isColumnKey(key))
            weights.insert(key, weightFromStored(value.get<qint64>()));
    }
    m_fontWeightPerColumn = weights;
    QMap<QString, double> overrides;
    // These keys are article codes and not columns, so they are neither translated nor checked
    // against the base columns.
    for (const auto &[sku, value] : storedNumberObject(prefs, QStringLiteral("label_price_overrides"), false))
        overrides.insert(sku, value.get<double>());
    m_priceOverrides = overrides;
    m_currencySuffix = storedText(prefs, QStringLiteral("selectedCurrencySuffix")).value_or(QStringLiteral("EUR"));
    m_repeatText = QString::number(storedInt(prefs, QStringLiteral("repeatCount")).value_or(1));
    // The type's own count is shown once the types are in (reduceStoredSkip).
    m_skipText = QStringLiteral("0");
    m_storeAheadOfSkip = false;
    // Marks the 0 in the field as a placeholder. reduceStoredSkip puts the stored count there only
    // while the field still reads that 0.
    m_storedSkip = 0;
    if (const std::optional<QString> grid = storedText(prefs, QStringLiteral("selectedGridOption")))
        m_gridOption = gridOptionFromName(*grid).value_or(GridOption::thinGrid);
    // No usable column is stored on a first start, or when each stored key is unknown. All base
    // columns are then shown; sizes and weights that were stored for them are kept and only the
    // gaps are filled.
    if (m_selectedColumns.isEmpty()) {
        m_selectedColumns = baseColumns();
        for (const QString &key : m_selectedColumns) {
            if (!m_fontSizePerColumn.contains(key))
                m_fontSizePerColumn.insert(key, kDefaultFontSize);
            if (!m_fontWeightPerColumn.contains(key))
                m_fontWeightPerColumn.insert(key, 400);
        }
    }
    m_importedItems = rows;
    m_selectedImportIds = chosenIds;
    // The items picked when the screen was last open, unless the screen was
    // given items or some were picked while the settings loaded (stored
    // below, once the settings are in).
    const bool pickedMeanwhile = !m_searchItems.isEmpty();
    if (!pickedMeanwhile) {
        m_searchItems =
            naljepnice::_decodeImportedItemsFromPrefs(prefs.getStringList(kSearchItemsKey).value_or(QStringList()));
        for (LabelItem &item : m_searchItems)
            item.importId.clear(); // a picked item has no import id; the decoder makes one
    }
    // A stored text other than the import mode's name gives search mode, so m_inputMode holds one
    // of the two names from here on.
    m_inputMode = mode == QLatin1String(kImportMode) ? QString::fromLatin1(kImportMode)
                                                      : QString::fromLatin1(kSearchMode);
    // An empty choice is read as one not made yet, so every row is ticked. _switchInputMode
    // follows the same rule; the sync below would otherwise show an empty list beside imported
    // rows.
    if (_isImportMode() && !m_importedItems.isEmpty() && m_selectedImportIds.isEmpty())
        chooseAllImportedRows();
    _syncSelectedDataFromMode();
    // Set before storeSearchItems, which does nothing while this is false, and after the sync, so
    // that the pages are built from the items of the loaded mode.
    m_settingsLoaded = true;
    if (pickedMeanwhile)
        storeSearchItems();
    // reduceStoredSkip rebuilds the pages itself when it answers true, so they are built here only
    // when it did not.
    if (!reduceStoredSkip())
        _rebuildPages();
    safeNotify();
}

// Each load calls this at its end: the first call finds the other's flag still false, the second
// does the work. True means that the pages were rebuilt too. When the types are loaded again
// later, m_storedSkip is empty and the field in use is left alone.
bool LabelPreviewScreenState::reduceStoredSkip()
{
    // The count of the type the loads selected is shown once both have
    // finished, unless one was typed meanwhile.
    if (!m_settingsLoaded || !m_typesLoaded || !m_storedSkip)
        return false;
    // The marker is used up whichever way the comparison below goes, so a count typed meanwhile
    // cannot be overwritten by a later load of the types.
    const qint64 placed = *m_storedSkip;
    m_storedSkip.reset();
    if (m_skipText != QString::number(placed))
        return false; // typed over meanwhile
    showStoredSkip();
    return true;
}

CustomLabelType LabelPreviewScreenState::currentType() const
{
    // Before the types are in nothing is selected; the fallback lets skipKey form a key at that
    // time as well.
    return m_selectedLabelType.value_or(CustomLabelType::f01());
}

QString LabelPreviewScreenState::skipKey() const { return naljepnice::skipCountKey(kSkipMaker, currentType()); }

void LabelPreviewScreenState::showStoredSkip()
{
    // Whole sheets a print used stay behind: the stored count within one sheet.
    const qint64 stored = storedInt(m_services.prefs, skipKey()).value_or(0);
    const int perPage = _calculateLabelsPerPage();
    // With 24 labels to a sheet a stored 30 is one full sheet and 6 more, so the field shows 6.
    // When no label fits there is no sheet to reduce by, and the stored count is shown as it is.
    m_skipText = QString::number(perPage > 0 ? naljepnice::skipWithinSheet(stored, perPage) : stored);
    // Field and store agree again, so the next save may write the count.
    m_storeAheadOfSkip = false;
    _rebuildPages();
}

// An empty text means that these counts can be printed. _rebuildPages and the print ask this same
// method, which keeps the preview and the print from disagreeing about what is refused.
QString LabelPreviewScreenState::countProblem() const
{
    return naljepnice::countProblem(skipCount(), repeatCount(), m_items.size(), _calculateLabelsPerPage());
}

QList<Preferences::Entry> LabelPreviewScreenState::settingEntries(bool withSkip) const
{
    using Entry = Preferences::Entry;
    using Type = Preferences::Type;
    // Everything is collected first so that the caller can hand the store one list. The counts go
    // in as numbers parsed from their fields, not as the text that was typed.
    QList<Entry> entries;
    entries << Entry{QStringLiteral("lineSpacing"), Type::Double, m_lineSpacing}
            << Entry{QStringLiteral("verticalOffset"), Type::Double, m_verticalOffset}
            << Entry{QStringLiteral("selectedColumns"), Type::StringList, m_selectedColumns};
    Json sizes = Json::object();
    for (const QString &key : sortedKeys(m_fontSizePerColumn))
        sizes[tj::s(key)] = m_fontSizePerColumn.value(key);
    entries << Entry::text(QStringLiteral("fontSizePerColumn"), tj::dumpText(sizes));
    Json weights = Json::object();
    // setFontWeightFor keeps whatever number it is given, so the weight is brought to a listed one
    // here: 450 is written as 400.
    for (const QString &key : sortedKeys(m_fontWeightPerColumn))
        weights[tj::s(key)] = _fontWeightToInt(m_fontWeightPerColumn.value(key));
    entries << Entry::text(QStringLiteral("fontWeightPerColumn"), tj::dumpText(weights));
    Json overrides = Json::object();
    // m_priceOverrides is a QMap, which runs in key order already and needs no sortedKeys.
    for (auto it = m_priceOverrides.cbegin(); it != m_priceOverrides.cend(); ++it)
        overrides[tj::s(it.key())] = it.value();
    entries << Entry::text(QStringLiteral("label_price_overrides"), tj::dumpText(overrides))
            << Entry::text(QStringLiteral("selectedCurrencySuffix"), m_currencySuffix)
            << Entry::integer(QStringLiteral("repeatCount"), repeatCount())
            << Entry::text(QStringLiteral("selectedGridOption"), gridOptionName(m_gridOption));
    // After a print the field keeps the count it printed from, so that a
    // misfed sheet prints again in the same places; the store holds where
    // the next opening starts, and no setting saved meanwhile takes it back.
    if (withSkip && !m_storeAheadOfSkip)
        entries << Entry::integer(skipKey(), skipCount());
    // Until a type is selected the stored name is left alone; writing the fallback of currentType
    // instead would lose the user's choice.
    if (m_selectedLabelType)
        entries << Entry::text(kSelectedTypeKey, m_selectedLabelType->name());
    return entries;
}

QCoro::Task<void> LabelPreviewScreenState::_saveSettings()
{
    // Both writes are tried even when the first one fails, and only then is the failure thrown.
    // Unlike storeSettings this includes the input mode and the imported rows, and it is not held
    // back until the settings are loaded.
    bool written = m_services.prefs.setAll(settingEntries(true));
    QCoro::Task<bool> persisting = _persistInputModeAndImportState();
    written &= co_await std::move(persisting);
    if (!written)
        throw SettingsNotWrittenError();
}

void LabelPreviewScreenState::storeSettings(bool withSkip)
{
    // Before the stored settings are in, the defaults shown must not replace them.
    if (!m_settingsLoaded || isDisposed())
        return;
    // The last outcome goes in and the new one comes back. storeSearchItems uses the same member,
    // so both kinds of save share one record of failure.
    m_storeFailed = naljepnice::storeMakerSettings(m_services.prefs, settingEntries(withSkip), m_ui, m_storeFailed);
}

QCoro::Task<void> LabelPreviewScreenState::_loadFonts()
{
    // The faces are registered at start-up; this only makes sure they are
    // there before a print sets text in them.
    tesmor::ensureFonts();
    // Without the family m_labelFont stays empty and no error is raised; a print that finds it
    // empty calls this method again before it paints.
    if (!QFontDatabase::families().contains(kLabelFamily)) {
        qDebug() << "labels: the label font is missing";
        co_return;
    }
    m_labelFont = QFont(kLabelFamily);
    safeNotify();
}

int LabelPreviewScreenState::_fontWeightToInt(int weight)
{
    // Lets only the listed weights through, so 800 or 450 becomes 400. Weights pass here both when
    // they are read from the store and when they are written.
    switch (weight) {
    case 300:
    case 400:
    case 500:
    case 600:
    case 700:
    case 900:
        return weight;
    default:
        return 400;
    }
}

// ---------------------------------------------------------------------------
// Label types and geometry

QList<CustomLabelType> LabelPreviewScreenState::allLabelTypes() const
{
    return naljepnice::allLabelTypes(m_customLabelTypes);
}

QCoro::Task<void> LabelPreviewScreenState::_loadCustomLabelTypes()
{
    // Runs at start and again once the type editor closes. The saved name is looked up anew each
    // time, so a selected type that was deleted in the editor gives way to the first of the list.
    const Preferences &prefs = m_services.prefs;
    QList<CustomLabelType> decoded;
    try {
        decoded = naljepnice::decodeLabelTypes(prefs.getStringList(kCustomTypesKey).value_or(QStringList()));
    } catch (const LabelTypeError &e) {
        // One broken entry stops the whole load: the types, the selection and
        // the geometry stay as they were.
        qDebug() << "labels: stored label types do not read:" << e.message();
        // Set on failure too. Otherwise reduceStoredSkip would go on waiting for the types and the
        // skip field would stay at its placeholder 0.
        m_typesLoaded = true;
        if (reduceStoredSkip())
            safeNotify();
        co_return;
    }
    const std::optional<QString> saved = prefs.getString(kSelectedTypeKey);
    m_customLabelTypes = decoded;
    const QList<CustomLabelType> all = allLabelTypes();
    // A saved name wins, even over the present selection; without one the selection so far is
    // kept, and with neither the first type is taken. Each way leaves m_selectedLabelType filled,
    // which the dereference below needs.
    if (saved) {
        const CustomLabelType *named = naljepnice::firstNamed(all, *saved);
        // first() needs a list that is not empty, so allLabelTypes has to answer at least one type
        // even when the user has none of their own.
        m_selectedLabelType = named ? *named : all.first();
    } else if (!m_selectedLabelType) {
        m_selectedLabelType = all.first();
    }
    _applyLabelType(*m_selectedLabelType);
    m_typesLoaded = true;
    if (!reduceStoredSkip())
        _rebuildPages();
    safeNotify();
}

void LabelPreviewScreenState::_applyLabelType(const CustomLabelType &type)
{
    // The grid and the painter read these four copies and not m_selectedLabelType, so a new type
    // takes effect on the sheet only through here.
    m_labelWidth = type.width();
    m_labelHeight = type.height();
    m_horizontalMargin = type.horizontalMargin();
    m_verticalMargin = type.verticalMargin();
    _rebuildPages();
}

void LabelPreviewScreenState::selectLabelType(const CustomLabelType &type)
{
    // Selection and size both come before the skip count: skipKey forms its key from the selected
    // type, and showStoredSkip reduces the count by the labels that fit with the new size.
    m_selectedLabelType = type;
    _applyLabelType(type);
    // Each type keeps its own skip count: the field shows the new one's.
    if (m_settingsLoaded && m_typesLoaded) {
        // While either load is still running this step is left out, and reduceStoredSkip shows the
        // count when the later one ends.
        m_storedSkip.reset();
        showStoredSkip();
    }
    storeSettings();
    safeNotify();
}

int LabelPreviewScreenState::_calculateLabelsPerPage() const
{
    // Zero or less means that no label fits; callers test for it before they divide or step by
    // this number.
    return naljepnice::sheetGrid(m_labelWidth, m_labelHeight, m_horizontalMargin, m_verticalMargin).labelsPerPage();
}

naljepnice::RefusedCount LabelPreviewScreenState::refusedCount() const
{
    return naljepnice::refusedCount(skipCount(), repeatCount(), m_items.size(), _calculateLabelsPerPage());
}

std::optional<int> LabelPreviewScreenState::_calculateRemainingLabels() const
{
    return naljepnice::remainingLabels(skipCount(), repeatCount(), m_items.size(), _calculateLabelsPerPage());
}

// Both counts are parsed from the field's text at each call, so there is no second copy of the
// number that could differ from what the field shows.
int LabelPreviewScreenState::repeatCount() const { return naljepnice::wholeCount(m_repeatText, 1); }
int LabelPreviewScreenState::skipCount() const { return naljepnice::wholeCount(m_skipText, 0); }

// ---------------------------------------------------------------------------
// Pages

QList<LabelCell> LabelPreviewScreenState::_generatePreviewLabels() const
{
    // Skipped cells come first, then each item as many times as the repeat count says. A skip of 2
    // and a repeat of 3 with two items give 2 empty cells, 3 of the first item and 3 of the
    // second, as far as placedCells allows them all.
    const naljepnice::PlacedCells placed = naljepnice::placedCells(skipCount(), repeatCount(), m_items.size());
    // A negative repeat is taken as none, so the inner loop places nothing.
    const int repeat = std::max(repeatCount(), 0);
    QList<LabelCell> sequence;
    sequence.reserve(placed.used());
    for (int i = 0; i < placed.skipped; ++i)
        sequence.push_back(std::nullopt);
    for (const LabelItem &item : m_items) {
        // The override goes into a copy. m_items keeps the article's own price, which therefore
        // shows again as soon as the override is removed.
        LabelItem label = item;
        const QString sku = tesmor::trim(item.sku);
        if (!sku.isEmpty()) {
            const auto it = m_priceOverrides.constFind(sku);
            if (it != m_priceOverrides.constEnd())
                label.mpc = *it;
        }
        // used() bounds the repeats as well as the items, so the sequence cannot outgrow what
        // placedCells allowed, even in the middle of one item's repeats.
        for (int r = 0; r < repeat && sequence.size() < placed.used(); ++r)
            sequence.push_back(label);
        if (sequence.size() >= placed.used())
            break;
    }
    return sequence;
}

void LabelPreviewScreenState::_rebuildPages()
{
    // Both lists are cleared before the early returns below, so a refused layout leaves no page of
    // the previous one, and pages and keys stay equal in number.
    m_pages.clear();
    m_pageKeys.clear();
    const int perPage = _calculateLabelsPerPage();
    if (perPage <= 0)
        return; // no label fits on the sheet: no page at all
    // Counts a print refuses (a skip of a sheet or more, more labels than a
    // print holds) are previewed by no page either: the preview shows what a
    // print would print, and a count typed with digits too many never
    // builds the pages of a refused print.
    if (!countProblem().isEmpty())
        return;
    const QList<LabelCell> sequence = _generatePreviewLabels();
    // This is the case of no skip and no labels. The one page is filled with empty cells, so the
    // grid has its full number of places.
    if (sequence.isEmpty()) {
        // An empty sheet is still shown.
        m_pages.push_back(LabelPage(perPage, std::nullopt));
    } else {
        // With 24 to a page, 50 cells give pages of 24, 24 and 2: mid() stops at the end of the
        // list, so the last page can be shorter than perPage.
        for (qsizetype at = 0; at < sequence.size(); at += perPage)
            m_pages.push_back(sequence.mid(at, perPage));
    }
    // The counter goes on across rebuilds, so a rebuilt page gets a number that no earlier page
    // had, even at the same position.
    for (qsizetype i = 0; i < m_pages.size(); ++i)
        m_pageKeys.push_back(++m_nextPageKey);
}

LabelPreviewPainter LabelPreviewScreenState::_previewPageCard(int index) const
{
    // The painter receives copies of everything it draws from, which is what lets a print keep its
    // pages while the screen is edited. An index outside the list gives a page with no cells.
    LabelPreviewPainter p;
    p.pageLabels = m_pages.value(index);
    p.selectedColumns = m_selectedColumns;
    p.fontSizePerColumn = m_fontSizePerColumn;
    p.fontWeightPerColumn = m_fontWeightPerColumn;
    p.horizontalMargin = m_horizontalMargin;
    p.verticalMargin = m_verticalMargin;
    p.labelWidth = m_labelWidth;
    p.labelHeight = m_labelHeight;
    p.priceKeys = m_priceKeys;
    p.currencySuffix = m_currencySuffix;
    p.gridOption = m_gridOption;
    p.lineSpacing = m_lineSpacing;
    p.verticalOffset = m_verticalOffset;
    return p;
}

// ---------------------------------------------------------------------------
// Display settings

void LabelPreviewScreenState::setLineSpacing(double v)
{
    // Spacing changes how a cell is drawn and not which label it holds, so the pages are kept. The
    // same goes for the setters below, up to the repeat count.
    m_lineSpacing = v;
    storeSettings();
    safeNotify();
}

void LabelPreviewScreenState::setVerticalOffset(double v)
{
    m_verticalOffset = v;
    storeSettings();
    safeNotify();
}

void LabelPreviewScreenState::setSelectedColumns(const QStringList &columns)
{
    // Sizes and weights of columns that leave the list are kept here, whereas toggleColumn drops
    // them.
    m_selectedColumns = columns;
    storeSettings();
    safeNotify();
}

void LabelPreviewScreenState::setFontSizeFor(const QString &column, double size)
{
    m_fontSizePerColumn.insert(column, size);
    storeSettings();
    safeNotify();
}

void LabelPreviewScreenState::setFontWeightFor(const QString &column, int weight)
{
    m_fontWeightPerColumn.insert(column, weight);
    storeSettings();
    safeNotify();
}

void LabelPreviewScreenState::setGridOption(GridOption g)
{
    m_gridOption = g;
    storeSettings();
    safeNotify();
}

void LabelPreviewScreenState::setCurrencySuffix(const QString &suffix)
{
    m_currencySuffix = suffix;
    storeSettings();
    safeNotify();
}

void LabelPreviewScreenState::setRepeatText(const tesmor::TypedAmount &typed)
{
    m_repeatText = typed;
    // The repeat count decides how many cells there are, so the pages must be built again; storing
    // alone would leave the preview at the old number.
    _rebuildPages();
    storeSettings();
    safeNotify();
}

void LabelPreviewScreenState::setSkipText(const tesmor::TypedAmount &typed)
{
    m_skipText = typed;
    // A typed count takes over from the one the last print stored. If the flag stayed set,
    // settingEntries would leave out what was just typed.
    m_storeAheadOfSkip = false;
    _rebuildPages();
    // With true the skip count is written too, under the key of the selected type.
    storeSettings(true);
    safeNotify();
}

QString LabelPreviewScreenState::_columnLabel(const QString &key)
{
    if (key == u"sku")
        return QString::fromUtf8("Šifra");
    if (key == u"naziv")
        return QStringLiteral("Naziv");
    if (key == u"jmj")
        return QStringLiteral("JMJ");
    if (key == u"mpc")
        return QStringLiteral("MPC");
    return key;
}

QStringList LabelPreviewScreenState::baseColumns()
{
    return {QStringLiteral("sku"), QStringLiteral("naziv"), QStringLiteral("jmj"), QStringLiteral("mpc")};
}

QStringList LabelPreviewScreenState::columnOrder() const
{
    // Selected columns come first in the user's order, the rest after them in base order: with mpc
    // and sku selected the list reads mpc, sku, naziv, jmj.
    QStringList order = m_selectedColumns;
    for (const QString &key : baseColumns())
        if (!m_selectedColumns.contains(key))
            order.push_back(key);
    return order;
}

void LabelPreviewScreenState::toggleColumn(const QString &key, bool selected)
{
    if (selected) {
        // A column ticked on goes to the end and starts from the default size and weight, since
        // unticking removed its own.
        m_selectedColumns.push_back(key);
        m_fontSizePerColumn.insert(key, kDefaultFontSize);
        m_fontWeightPerColumn.insert(key, 400);
    } else {
        // A key stored twice loses its first entry first.
        const qsizetype at = m_selectedColumns.indexOf(key);
        if (at < 0)
            return;
        m_selectedColumns.removeAt(at);
        m_fontSizePerColumn.remove(key);
        m_fontWeightPerColumn.remove(key);
    }
    storeSettings();
    safeNotify();
}

bool LabelPreviewScreenState::canMoveColumn(const QString &key, int step) const
{
    const qsizetype at = m_selectedColumns.indexOf(key);
    // The first test is needed although the others look sufficient: a key that is not selected has
    // position -1, and a step of 1 would turn that into a valid 0.
    return at >= 0 && at + step >= 0 && at + step < m_selectedColumns.size();
}

void LabelPreviewScreenState::moveColumn(const QString &key, int step)
{
    if (!canMoveColumn(key, step))
        return;
    const qsizetype at = m_selectedColumns.indexOf(key);
    // The two columns change places. For a step of 1 or -1 that is a move by one; with a larger
    // step the columns between them would stay where they are.
    m_selectedColumns.swapItemsAt(at, at + step);
    storeSettings();
    safeNotify();
}

double LabelPreviewScreenState::fontSizeOf(const QString &column) const
{
    return m_fontSizePerColumn.value(column, kDefaultFontSize);
}

int LabelPreviewScreenState::fontWeightOf(const QString &column) const
{
    return m_fontWeightPerColumn.value(column, 400);
}

// ---------------------------------------------------------------------------
// Items

void LabelPreviewScreenState::setSearchText(const QString &text)
{
    // Neither searches nor notifies; _searchRollup is handed its query separately.
    m_searchText = text;
}

void LabelPreviewScreenState::setItems(QList<LabelItem> items)
{
    // An edited list comes in through here: _addItem, _removeItemAt and _onReorder change a copy
    // and hand it over, so the search list, the store and the pages follow together.
    m_items = std::move(items);
    m_searchItems = _copyItems(m_items);
    storeSearchItems();
    _rebuildPages();
    safeNotify();
}

void LabelPreviewScreenState::storeSearchItems()
{
    // Before the stored ones are in, an empty list must not replace them.
    if (!m_settingsLoaded || isDisposed())
        return;
    // Each item becomes a JSON text of its own, the form in which _loadSettings decodes the list
    // at the next start.
    QStringList texts;
    texts.reserve(m_searchItems.size());
    for (const LabelItem &item : m_searchItems)
        texts.push_back(tj::dumpText(naljepnice::itemToJson(item)));
    m_storeFailed = naljepnice::storeMakerSettings(
        m_services.prefs, {Preferences::Entry{kSearchItemsKey, Preferences::Type::StringList, texts}}, m_ui,
        m_storeFailed);
}

QCoro::Task<std::optional<QList<LabelItem>>> LabelPreviewScreenState::_searchRollup(QString query)
{
    // A failure answers an empty list; a superseded query answers nothing.
    auto answer = std::make_shared<std::optional<QList<LabelItem>>>(QList<LabelItem>());
    // search holds the service pointer and not this, so its two requests run on without reading
    // the screen's state. The service must outlive them.
    PonudaApi *api = &m_services.api;
    auto search = [api](QString q) -> QCoro::Task<QList<LabelItem>> {
        // One after the other, the name search first.
        const QString byName = QStringLiteral("naziv");
        const QString byCode = QStringLiteral("sifra");
        const QList<ArtiklPrijedlog> names = co_await api->searchSkuRollupArtikli(byName, q);
        const QList<ArtiklPrijedlog> codes = co_await api->searchSkuRollupArtikli(byCode, q);
        // The requests run names first, but the code matches are handed over as the first
        // argument.
        co_return naljepnice::mergeSearchRows(codes, names);
    };
    auto body = [this, query, answer, search]() -> QCoro::Task<void> {
        // answer is written only when newestOnly returns. If it throws, the empty list from above
        // stays, and that differs from the nothing given for an overtaken query.
        QCoro::Task<std::optional<QList<LabelItem>>> running =
            tesmor::newestOnly<LabelItem>(this, query, m_searchGeneration, m_searchResults, search);
        *answer = co_await std::move(running);
    };
    const auto failed = [this] {
        if (m_ui)
            m_ui->showSnack(m_ops.error().value_or(QString()), LabelSnackKind::error);
    };
    QCoro::Task<void> op = m_ops.run(QString::fromUtf8("Greška pri pretraživanju: "), body, {.onFailure = failed});
    co_await std::move(op);
    co_return std::optional<QList<LabelItem>>(*answer);
}

void LabelPreviewScreenState::_addItem(const LabelItem &item)
{
    // In import mode the list is made from the ticked rows, so an item added here would be lost at
    // the next sync.
    if (_isImportMode())
        return;
    const QString sku = tesmor::trim(item.sku);
    const QString naziv = tesmor::trim(item.naziv);
    if (sku.isEmpty() && naziv.isEmpty())
        return;
    for (const LabelItem &line : m_items) {
        // An item with a code is compared by code alone, so two articles of the same name but
        // different codes both go in. The name decides only when the new item has no code, and is
        // then compared with every line, including those that have one.
        const bool same = !sku.isEmpty() ? tesmor::trim(line.sku) == sku : tesmor::trim(line.naziv) == naziv;
        if (same) {
            if (m_ui)
                m_ui->showSnack(QString::fromUtf8("Artikal je već dodan."), LabelSnackKind::warning);
            return;
        }
    }
    QList<LabelItem> items = m_items;
    items.push_back(item);
    // Cleared before setItems, whose notification then announces the empty search text together
    // with the new list.
    m_searchText.clear();
    setItems(std::move(items));
}

bool LabelPreviewScreenState::_onSearchSubmitted()
{
    // True says that there was a first result to take, not that it went in: _addItem may still
    // refuse it as a duplicate.
    if (m_searchResults.isEmpty())
        return false;
    _addItem(m_searchResults.first());
    return true;
}

void LabelPreviewScreenState::_removeItemAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    QList<LabelItem> items = m_items;
    items.removeAt(index);
    setItems(std::move(items));
}

void LabelPreviewScreenState::_onReorder(int from, int to)
{
    if (from < 0 || from >= m_items.size())
        return;
    // The target position counts the moved row as still in its place. Moving B from 1 to 3 in A B
    // C D: once B is out the list is A C D, so the target becomes 2 and the result is A C B D.
    if (from < to)
        --to;
    // After takeAt the list is one shorter, so the old size less one is its end and the highest
    // position insert accepts. from passed its check, so the list is not empty and the upper bound
    // is not negative.
    to = std::clamp(to, 0, int(m_items.size()) - 1);
    QList<LabelItem> items = m_items;
    LabelItem moved = items.takeAt(from);
    items.insert(to, std::move(moved));
    setItems(std::move(items));
}

double LabelPreviewScreenState::_effectiveMpc(const LabelItem &item) const
{
    // The same lookup as in _generatePreviewLabels. The two must stay alike, or the price dialog
    // and the question about zero prices would speak of another price than the one printed.
    const QString sku = tesmor::trim(item.sku);
    if (!sku.isEmpty()) {
        const auto it = m_priceOverrides.constFind(sku);
        if (it != m_priceOverrides.constEnd())
            return *it;
    }
    return item.mpc;
}

std::optional<double> LabelPreviewScreenState::parseOverrideInput(const tesmor::TypedAmount &typed)
{
    // Answers a price for exactly those texts that overrideInputProblem raises no objection to:
    // both start from askedPrice and both refuse a missing or a negative value.
    const std::optional<double> v = typed.askedPrice().value;
    // A shelf price is never below zero.
    if (!v || *v < 0)
        return std::nullopt;
    return naljepnice::priceInCents(*v);
}

QString LabelPreviewScreenState::overrideRoundingNote(const tesmor::TypedAmount &typed)
{
    const std::optional<double> v = typed.askedPrice().value;
    bool rounded = false;
    // A text that is refused anyway gets no note, so a note cannot stand beside an objection to
    // the same text.
    if (!v || *v < 0)
        return {};
    const double cents = naljepnice::priceInCents(*v, &rounded);
    if (!rounded)
        return {};
    return QString::fromUtf8("Cijena %1 zaokružena je na %2.")
        .arg(typed.shown().quoted(), tesmor::formatMoneyHr(cents));
}

QStringList LabelPreviewScreenState::zeroPriceItems() const
{
    QStringList out;
    // Without the price column no price is printed, so a zero is of no consequence.
    if (!m_selectedColumns.contains(QStringLiteral("mpc")))
        return out;
    // The price with its override counts: an override above 0 takes an article off this list, and
    // an override of 0 puts it on. An item without a code is named by its name.
    for (const LabelItem &item : m_items)
        if (_effectiveMpc(item) == 0) {
            const QString sku = tesmor::trim(item.sku);
            out << (sku.isEmpty() ? tesmor::trim(item.naziv) : sku);
        }
    return out;
}

QString LabelPreviewScreenState::overrideInputProblem(const tesmor::TypedAmount &typed)
{
    const tesmor::TypedPrice price = typed.askedPrice();
    if (price.value && *price.value < 0)
        return QString::fromUtf8("Cijena ne može biti negativna: upiši iznos od 0 naviše, npr. 12,50.");
    if (price.value)
        return {};
    // A text such as 1.250 can mean 1.250,00 or 1,250. The second reading is shown with three
    // decimals so that its last digit is not rounded away in the question.
    if (price.twoWays) {
        // The two readings: the point grouping thousands, or a decimal mark.
        const double grouped = typed.value().value_or(0);
        return QString::fromUtf8("%1 se čita na dva načina (%2 ili %3): upiši cijenu sa zarezom.")
            .arg(typed.shown().quoted(), tesmor::formatMoneyHr(grouped),
                 tesmor::formatDecimalHr(price.asDecimal.value_or(0), 3));
    }
    if (typed.isBlank())
        return QStringLiteral("Upiši cijenu.");
    return QString::fromUtf8("%1 nije cijena: upiši broj, npr. 12,50.").arg(typed.shown().quoted());
}

QString LabelPreviewScreenState::overridePrefill(double value)
{
    return tesmor::formatDecimalHr(value, 2);
}

QCoro::Task<void> LabelPreviewScreenState::_showPriceOverrideDialog(LabelItem item)
{
    // The trimmed code is the key of m_priceOverrides, as in both lookups, so "A7" and " A7 "
    // share one override. An item without a code has nothing to be keyed by and is turned away.
    const QString sku = tesmor::trim(item.sku);
    if (sku.isEmpty()) {
        if (m_ui)
            m_ui->showSnack(QString::fromUtf8("Prepravak cijene traži SKU."), LabelSnackKind::warning);
        co_return;
    }
    if (!m_ui)
        co_return;
    QPointer<LabelPreviewScreenState> self(this);
    const QString title = QStringLiteral("Prepisivanje cijene (") + sku + u')';
    QCoro::Task<PriceOverrideAnswer> asking = m_ui->askPriceOverride(title, overridePrefill(_effectiveMpc(item)));
    const PriceOverrideAnswer answer = co_await std::move(asking);
    if (!self || isDisposed())
        co_return;
    switch (answer.kind) {
    case PriceOverrideAnswer::cancel:
        co_return;
    case PriceOverrideAnswer::remove:
        m_priceOverrides.remove(sku);
        break;
    case PriceOverrideAnswer::set:
        // The price the label shows already, saved again, changes nothing:
        // an article without an override goes on following its own price.
        if (!answer.note.isEmpty() && m_ui)
            m_ui->showSnack(answer.note, LabelSnackKind::info);
        if (answer.value == _effectiveMpc(item))
            co_return;
        m_priceOverrides.insert(sku, answer.value);
        break;
    }
    // Only a removed or a newly set price gets this far. The cells hold copied prices, so the
    // change shows only after the pages are built again.
    _rebuildPages();
    storeSettings();
    safeNotify();
}

QCoro::Task<void> LabelPreviewScreenState::_openLabelTypeEditor()
{
    if (!m_ui)
        co_return;
    QPointer<LabelPreviewScreenState> self(this);
    QCoro::Task<void> editing = m_ui->openLabelTypeEditor();
    co_await std::move(editing);
    if (!self || isDisposed())
        co_return;
    // The editor writes its types to the store and hands nothing back, so they are read again from
    // there each time it closes.
    QCoro::Task<void> loading = _loadCustomLabelTypes();
    co_await std::move(loading);
}

// ---------------------------------------------------------------------------
// Input modes and the import

bool LabelPreviewScreenState::_isImportMode() const { return m_inputMode == QLatin1String(kImportMode); }

void LabelPreviewScreenState::chooseAllImportedRows()
{
    // The position given to _importItemId must be the row's place in the whole imported list, here
    // and in _syncSelectedDataFromMode. With another position a row that has no stored id could
    // get a different one and lose its tick.
    m_selectedImportIds.clear();
    for (qsizetype i = 0; i < m_importedItems.size(); ++i)
        m_selectedImportIds.insert(_importItemId(m_importedItems[i], int(i)));
}

QCoro::Task<void> LabelPreviewScreenState::_switchInputMode(QString mode)
{
    if (mode != QLatin1String(kSearchMode) && mode != QLatin1String(kImportMode))
        co_return;
    if (mode == m_inputMode)
        co_return;
    // m_inputMode still names the old mode here: on leaving search mode its list is put aside, so
    // that switching back finds it. Placed after the assignment below, the test would look at the
    // new mode instead.
    if (!_isImportMode())
        m_searchItems = _copyItems(m_items);
    m_inputMode = mode;
    if (_isImportMode() && !m_importedItems.isEmpty() && m_selectedImportIds.isEmpty())
        chooseAllImportedRows();
    _syncSelectedDataFromMode();
    _rebuildPages();
    safeNotify();
    // The screen has already changed by now. A failed write only brings a warning and does not
    // take the switch back.
    QPointer<LabelPreviewScreenState> self(this);
    QCoro::Task<bool> persisting = _persistInputModeAndImportState();
    const bool stored = co_await std::move(persisting);
    if (!stored && self && !isDisposed() && m_ui)
        m_ui->showSnack(notStoredText(), LabelSnackKind::warning);
}

void LabelPreviewScreenState::_syncSelectedDataFromMode()
{
    // Fills m_items from the source the mode names and leaves the pages alone, so each caller has
    // to see to the rebuild afterwards.
    if (!_isImportMode()) {
        m_items = _copyItems(m_searchItems);
        return;
    }
    QList<LabelItem> chosen;
    // Going through the rows and not through the ids keeps the order of the file; an id that no
    // longer has a row is passed over.
    for (qsizetype i = 0; i < m_importedItems.size(); ++i)
        if (m_selectedImportIds.contains(_importItemId(m_importedItems[i], int(i))))
            chosen.push_back(m_importedItems[i]);
    m_items = std::move(chosen);
}

QCoro::Task<bool> LabelPreviewScreenState::_persistInputModeAndImportState()
{
    // The state of this moment: a later switch writes its own.
    Preferences &prefs = m_services.prefs;
    const QString mode = m_inputMode;
    const QList<LabelItem> rows = m_importedItems;
    const QStringList ids = m_selectedImportIds.toList();
    // The later writes are tried whatever this one answers. stored gathers the results with &=, so
    // a single failure is enough to turn the answer false.
    bool stored = prefs.setString(kInputModeKey, mode);
    QCoro::Task<bool> writing = _persistImportedItemsToStorage();
    const bool written = co_await std::move(writing);
    if (written) {
        // With the file written, the copy in the preferences goes: a later start that cannot read
        // the file would otherwise take up old rows from it.
        stored &= prefs.remove(kImportItemsKey);
    } else {
        QStringList texts;
        texts.reserve(rows.size());
        for (const LabelItem &row : rows)
            texts.push_back(tj::dumpText(naljepnice::itemToJson(row)));
        stored &= prefs.setStringList(kImportItemsKey, texts);
    }
    stored &= prefs.setStringList(kImportSelectedKey, ids);
    co_return stored;
}

QString LabelPreviewScreenState::_importCacheFile() const
{
    // A folder given with the services replaces the application's data folder.
    const QString folder = m_services.importCacheFolder.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                               : m_services.importCacheFolder;
    return QDir(folder).filePath(kImportCacheName);
}

QCoro::Task<bool> LabelPreviewScreenState::_persistImportedItemsToStorage()
{
    const QString path = _importCacheFile();
    Json rows = Json::array();
    for (const LabelItem &row : m_importedItems)
        rows.push_back(naljepnice::itemToJson(row));
    try {
        // The folder may not exist yet on a first start; mkpath also answers true when it is
        // already there.
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            throw TesmorException(QStringLiteral("Mapa se ne može stvoriti."));
        writeFileAtomically(path, tj::dump(rows));
    } catch (...) {
        // The rows then go into the preference instead.
        tesmor::logCaught("labels: import cache file");
        co_return false;
    }
    co_return true;
}

QCoro::Task<QList<LabelItem>> LabelPreviewScreenState::_loadImportedItemsFromStorage()
{
    QFile file(_importCacheFile());
    // A blank file means no rows and ends the search here. One that is missing, does not open or
    // holds no JSON array falls through to the rows in the preferences.
    if (file.exists() && file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        if (tesmor::isBlank(QString::fromUtf8(bytes)))
            co_return QList<LabelItem>();
        const std::optional<Json> parsed = tj::parse(bytes);
        if (parsed && parsed->is_array())
            co_return naljepnice::_decodeImportedItemsList(*parsed);
    }
    co_return _decodeImportedItemsFromPrefs(m_services.prefs.getStringList(kImportItemsKey).value_or(QStringList()));
}

QList<LabelItem> LabelPreviewScreenState::_decodeImportedItemsFromPrefs(const QStringList &entries)
{
    return naljepnice::_decodeImportedItemsFromPrefs(entries);
}

QString LabelPreviewScreenState::_importItemId(const LabelItem &row, int position)
{
    return naljepnice::_importItemId(row, position);
}

QList<LabelItem> LabelPreviewScreenState::_parseImportedRows(const QString &fileName, const QByteArray &bytes,
                                                             naljepnice::LabelFileNotes *skipped)
{
    return naljepnice::_parseImportedRows(fileName, bytes, skipped);
}

QCoro::Task<void> LabelPreviewScreenState::_showImportSelectionDialog()
{
    if (!m_ui)
        co_return;
    // Both callbacks hold the guarded pointer and not this. The dialog state belongs to this
    // coroutine's frame, so it can still be reading a file after the screen has gone.
    QPointer<LabelPreviewScreenState> self(this);
    LabelImportDialogState::PickRows pick = [self](CancelFlag cancel) -> QCoro::Task<ImportedRows> {
        if (!self)
            co_return ImportedRows();
        QCoro::Task<ImportedRows> picking = self->_pickImportedRows(std::move(cancel));
        ImportedRows rows = co_await std::move(picking);
        co_return rows;
    };
    LabelImportDialogState::Snack snack = [self](const QString &text, LabelSnackKind kind) {
        if (self && self->m_ui && !self->isDisposed())
            self->m_ui->showSnack(text, kind);
    };
    auto dialog = std::make_unique<LabelImportDialogState>(_copyItems(m_importedItems), m_selectedImportIds,
                                                           std::move(pick), std::move(snack));
    QCoro::Task<bool> showing = m_ui->showImportSelectionDialog(*dialog);
    const bool apply = co_await std::move(showing);
    if (!apply || !self || isDisposed())
        co_return;
    // Rows and choice are taken together, before the sync, because the ids belong to these rows.
    // In search mode the sync only copies the search list again, so the new rows show after a
    // switch to import mode.
    m_importedItems = _copyItems(dialog->rows());
    m_selectedImportIds = dialog->choice();
    _syncSelectedDataFromMode();
    _rebuildPages();
    safeNotify();
    QCoro::Task<bool> persisting = _persistInputModeAndImportState();
    const bool stored = co_await std::move(persisting);
    if (!stored && self && !isDisposed() && m_ui)
        m_ui->showSnack(notStoredText(), LabelSnackKind::warning);
}

QCoro::Task<ImportedRows> LabelPreviewScreenState::_pickImportedRows(CancelFlag cancel)
{
    if (!m_ui)
        co_return ImportedRows();
    QCoro::Task<std::optional<QString>> choosing = m_ui->pickImportFile();
    const std::optional<QString> path = co_await std::move(choosing);
    // Nothing of this state is touched from here on: the screen may close
    // while a file is read.
    if (!path || path->isEmpty())
        co_return ImportedRows();
    const QFileInfo info(*path);
    QString name = info.fileName();
    QByteArray bytes;
    if (info.suffix().toLower() == u"xls" || tesmor::imports::isLegacyWorkbookFile(*path)) {
        // Converted in a private folder of our own, never beside the user's
        // file; a legacy workbook saved under another name is one all the same.
        const QString copyName = info.completeBaseName() + QStringLiteral(".xls");
        XlsXlsxConverter::LogFn log = [](const QString &line) { qDebug().noquote() << "[XLS->XLSX][labels]" << line; };
        QCoro::Task<QByteArray> converting = imports::readLegacyWorkbook(*path, copyName, log);
        bytes = co_await std::move(converting);
        // The bytes are now those of an .xlsx workbook, so the name handed to the parser changes
        // with them: cjenik.xls becomes cjenik.xlsx.
        name = info.completeBaseName() + QStringLiteral(".xlsx");
    } else {
        bytes = readWhole(*path);
    }
    // A conversion may have taken a while, so the flag is asked before the parsing starts and once
    // more after it.
    if (isCancelled(cancel))
        co_return ImportedRows();
    // The worker gets copies only, and the notes on skipped rows come back inside the returned
    // value, so it shares no data with the screen.
    std::function<ImportedRows()> parse = [bytes, name, cancel] {
        ImportedRows read;
        read.rows = naljepnice::_parseImportedRows(name, bytes, &read.skipped, cancel);
        return read;
    };
    QCoro::Task<ImportedRows> parsing = tesmor::imports::runInWorker<ImportedRows>(std::move(parse));
    ImportedRows read = co_await std::move(parsing);
    // "Odustani" while the file was read: nothing is taken.
    if (isCancelled(cancel))
        co_return ImportedRows();
    // Thrown and not returned, because LabelImportDialogState::importFile takes empty rows for a
    // cancelled chooser and would tell the user nothing.
    if (read.rows.isEmpty()) {
        QString message = QStringLiteral("Nisam nasao valjane retke. Ocekivani stupci su npr. SIFRA_ROBE, "
                                         "NAZIV_ROBE_USLUGE, JMJ, CIJENA_S_PDV_OM/CIJENA.");
        if (const QString notes = read.skipped.notes(); !notes.isEmpty())
            message += u' ' + notes;
        throw LabelImportError(message);
    }
    co_return read;
}

// ---------------------------------------------------------------------------
// Printing

QCoro::Task<void> LabelPreviewScreenState::_captureAllPagesAndPrint()
{
    // These two refusals match the early returns of _rebuildPages. In both cases there are no
    // pages, and the print would have nothing to paint.
    if (_calculateLabelsPerPage() <= 0) {
        if (m_ui)
            m_ui->showSnack(naljepnice::nothingFitsText(), LabelSnackKind::error);
        co_return;
    }
    if (const QString problem = countProblem(); !problem.isEmpty()) {
        if (m_ui)
            m_ui->showSnack(problem, LabelSnackKind::error);
        co_return;
    }
    // A price of 0 prints as "0,00 EUR" on the shelf: most often a price
    // missing from the list, so the user says whether it is meant.
    if (const QStringList zero = zeroPriceItems(); !zero.isEmpty() && m_ui) {
        QPointer<LabelPreviewScreenState> self(this);
        constexpr int kNamed = 5;
        // At most five articles are named: with seven the text lists five of them and ends in "i
        // još 2".
        QString named = QStringList(zero.mid(0, kNamed)).join(QStringLiteral(", "));
        if (zero.size() > kNamed)
            named += QString::fromUtf8(" i još ") + tesmor::formatIntHr(zero.size() - kNamed);
        const QString message = QString::fromUtf8("Cijena 0,00 %1 bit će ispisana na naljepnicama: %2. "
                                                  "Ispisati svejedno?")
                                    .arg(m_currencySuffix, named);
        QCoro::Task<bool> asking = m_ui->confirmPrint(QStringLiteral("Cijena 0,00"), message);
        const bool go = co_await std::move(asking);
        if (!go || !self || isDisposed())
            co_return;
    }
    auto body = [this]() -> QCoro::Task<void> {
        QPointer<LabelPreviewScreenState> self(this);
        // Taken before the first wait, so the labels used are counted for the type that was
        // printed even if another is chosen meanwhile.
        const QString usedKey = skipKey();
        // What outlives the screen: the print goes on if it closes meanwhile.
        UserActivityLogger *logger = &m_services.logger;
        Preferences *prefs = &m_services.prefs;
        LabelMakerUi *ui = m_ui;
        // The print starts where the field says, also when it is where the
        // last print started.
        m_storeAheadOfSkip = false;
        // This throws when the store refuses a write, which ends the body before a page is
        // painted; the text then reaches the user through failed.
        QCoro::Task<void> saving = _saveSettings();
        co_await std::move(saving);
        if (!self || isDisposed())
            co_return;
        if (!m_labelFont) {
            QCoro::Task<void> fonts = _loadFonts();
            co_await std::move(fonts);
            if (!self || isDisposed())
                co_return;
        }
        if (!ui)
            co_return;
        // The print's own copy: edits made while it runs do not reach it.
        QList<LabelPreviewPainter> pages;
        for (int i = 0; i < m_pages.size(); ++i)
            pages.push_back(_previewPageCard(i));
        // Worked out from the same counts and items as the pages copied above, with no wait
        // between them, so the audit entry and the stored count describe those pages.
        const naljepnice::PlacedCells placed = naljepnice::placedCells(skipCount(), repeatCount(), m_items.size());
        SheetPrintJob job;
        job.pageCount = int(pages.size());
        job.pixelRatio = naljepnice::labelPixelRatio(job.pageCount);
        job.paintPage = [pages](QPainter &p, int i) { pages[i].paintPageArea(p); };
        job.auditModule = QStringLiteral("Naljepnice");
        job.auditAction = QStringLiteral("Ispis naljepnica");
        job.auditDetails =
            QStringLiteral("Broj stranica: %1, Ukupno naljepnica: %2").arg(tesmor::formatIntHr(pages.size())).arg(tesmor::formatIntHr(placed.labels));
        job.auditDocumentType = QStringLiteral("naljepnice");
        job.onProgress = [self, ui](const std::optional<SheetPrintProgress> &progress) {
            // ui is a plain pointer that cannot tell whether its screen still exists. self answers
            // for it: once the state is gone or disposed, no progress is shown.
            if (self && !self->isDisposed() && ui)
                ui->showPrintProgress(progress);
        };
        // Kept apart because job is moved into the print on the next line, and the number is
        // needed again afterwards.
        const int pageCount = job.pageCount;
        QCoro::Task<SheetPrintOutcome> printing = naljepnice::printSheetJob(*ui, *logger, std::move(job));
        // Read before the wait. Afterwards this object may be gone, or another type may have
        // changed the number, while the labels went out on the old grid.
        const int perPage = _calculateLabelsPerPage();
        const SheetPrintOutcome printed = co_await std::move(printing);
        if (self && !isDisposed())
            naljepnice::sayIfStopped(m_ui, printed, pageCount);
        // Nothing went out, so no label was used and the stored count stays as it was.
        if (!printed.wentOut())
            co_return;
        // With a skip of 10, 24 labels to a sheet and 30 labels all sent, used is 40. The next
        // opening takes off the full sheet and starts at 16, while the field goes on showing 10
        // until then.
        const qint64 used = placed.skipped + naljepnice::labelsSent(printed, placed.skipped, placed.labels, perPage);
        // Written through the pointer copied at the start and before self is tested, so the labels
        // are counted even when the screen closed during the print.
        const bool stored = prefs->setInt(usedKey, used);
        if (!self || isDisposed())
            co_return;
        // The screen stays as it printed (the field and the pages); the
        // stored count shows the next time a maker opens.
        m_storeAheadOfSkip = stored;
        // After a failed write the flag above stays false, so later saves go on storing the
        // field's own count. The warning carries the place on the sheet that could not be
        // recorded.
        if (!stored && ui)
            ui->showSnack(naljepnice::usedNotStoredText(naljepnice::skipWithinSheet(used, perPage)),
                          LabelSnackKind::warning);
    };
    const auto failed = [this] {
        if (m_ui)
            m_ui->showSnack(m_ops.error().value_or(QString()), LabelSnackKind::error);
    };
    QCoro::Task<void> op = m_ops.run(QStringLiteral("Ispis nije uspio: "), body, {.onFailure = failed});
    co_await std::move(op);
}
