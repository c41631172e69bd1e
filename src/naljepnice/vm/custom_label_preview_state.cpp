/*
 * Holds the state of the declaration maker: the text, its fonts and alignment, the label type and
 * the counts, and turns them into preview pages and a print. At start it loads the types, the font
 * and the settings, in that order, and writes no setting before they are in. Setters change a
 * field, store it where it is a stored setting, and notify; most also mark the pages out of date,
 * and _ensurePages() rebuilds them when next asked. A print saves the settings first, works on
 * copies of the pages, and afterwards adds the cells it used to the stored skip count of its label
 * type.
 */
#include "naljepnice/vm/custom_label_preview_state.h"
#include "utils/hr_format.h"

#include "core/api/api_exception.h"
#include "core/fonts/fonts.h"
#include "core/preferences.h"
#include "db/user_activity_logger.h"
#include "naljepnice/utils/sheet_geometry.h"
#include "naljepnice/utils/sheet_printing.h"
#include "naljepnice/vm/sheet_maker_ui.h"
#include "naljepnice/vm/sheet_print_job.h"
#include "utils/coro_utils.h"
#include "utils/json_utils.h"
#include "utils/text_utils.h"

#include <QDebug>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>

namespace tj = tesmor::json;

namespace {

const QString kDeclarationTypesKey = QStringLiteral("customLabelTypes");
const QString kDeclarationSkipMaker = QStringLiteral("declarations");
const QString kMultilineKey = QStringLiteral("multiline");

QString rowTextKey(const QString &rowKey) { return QStringLiteral("custom_label_") + rowKey + QStringLiteral("Text"); }

// A stored JSON object whose values are all numbers (`numbers`) or of any
// kind; nothing when the key is missing, of another kind or does not read.
std::optional<Json> storedObject(const Preferences &prefs, const QString &key, bool numbers)
{
    const std::optional<QString> text = prefs.getString(key);
    if (!text)
        return std::nullopt;
    std::optional<Json> parsed = tj::parse(*text);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    if (numbers)
        for (const Json &v : *parsed)
            if (!v.is_number())
                return std::nullopt;
    return parsed;
}

// A stored weight, its fraction dropped, in the four weights the screen offers.
int weightBand(double stored)
{
    // Truncated before the comparison, so 300.9 still counts as 300. By the bands below 350 gives
    // 400, 599 gives 500, and 600 or more gives 600.
    const double w = std::trunc(stored);
    if (w <= 300)
        return 300;
    if (w < 500)
        return 400;
    if (w < 600)
        return 500;
    return 600;
}

QString alignName(Qt::Alignment a)
{
    // The stored word for an alignment, which stringToTextAlign() reads back; whatever is neither
    // left nor right is stored as centred.
    if (a & Qt::AlignLeft)
        return QStringLiteral("start");
    if (a & Qt::AlignRight)
        return QStringLiteral("end");
    return QStringLiteral("center");
}

// The row keys first, in their order, then any other key of `map`.
template <typename Map> QStringList orderedKeys(const QStringList &rowKeys, const Map &map)
{
    QStringList keys;
    for (const QString &k : rowKeys)
        if (map.contains(k))
            keys.push_back(k);
    QStringList rest;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (!rowKeys.contains(it.key()))
            rest.push_back(it.key());
    // Sorted so that the result does not depend on the order in which the map hands out its keys.
    rest.sort();
    return keys + rest;
}

} // namespace

CustomLabelPreviewScreenState::CustomLabelPreviewScreenState(DeclarationMakerServices services, SheetMakerUi *ui,
                                                             QObject *parent)
    : SafeChangeNotifier(parent), m_services(services), m_ui(ui)
{
    // Rows row1 to row8 with the same defaults _loadSettings() falls back to: size 8, weight 400,
    // centred. They are what shows until the stored settings arrive.
    for (int i = 1; i <= 8; ++i) {
        const QString key = QStringLiteral("row%1").arg(i);
        m_rowKeys.push_back(key);
        m_rowTexts.insert(key, QString());
        m_fontSizePerRow.insert(key, 8);
        m_fontWeightPerRow.insert(key, 400);
        m_horizontalAlignmentPerRow.insert(key, Qt::AlignHCenter);
    }
}

CustomLabelPreviewScreenState::~CustomLabelPreviewScreenState() = default;

// ---------------------------------------------------------------------------
// Start and settings

void CustomLabelPreviewScreenState::initState()
{
    UserActivityLogger *logger = &m_services.logger;
    // Runs once control is back in the event loop. With this as the context object, Qt drops the
    // call if the screen is destroyed first.
    QTimer::singleShot(0, this, [this, logger] {
        if (!isDisposed())
            tesmor::fireAndForget(logger->access(QStringLiteral("Deklaracije"),
                                                 QStringLiteral("Otvoren ekran DeklaracijeScreen")),
                                  "declarations: access entry");
    });
    QTimer::singleShot(0, this, [this] {
        // The lambda captures nothing and takes the screen as a parameter: the closure is gone
        // once this timer callback returns, while a parameter is copied into the coroutine's own
        // frame. The QPointer turns null if the screen is destroyed, so it is tested after each
        // await before a member is touched.
        auto chain = [](QPointer<CustomLabelPreviewScreenState> self) -> QCoro::Task<void> {
            QCoro::Task<void> types = self->_loadCustomLabelTypes();
            co_await std::move(types);
            if (!self || self->isDisposed())
                co_return;
            QCoro::Task<void> fonts = self->_loadFonts();
            co_await std::move(fonts);
            if (!self || self->isDisposed())
                co_return;
            // Has to follow the types: the skip count is looked up under a key made from the
            // selected type's name and sizes.
            QCoro::Task<void> settings = self->_loadSettings();
            co_await std::move(settings);
            if (!self || self->isDisposed())
                co_return;
            self->_bindControllerListeners();
            self->_markDirty();
        };
        tesmor::fireAndForget(chain(this), "declarations: start");
    });
}

QCoro::Task<void> CustomLabelPreviewScreenState::_loadCustomLabelTypes()
{
    const std::optional<QStringList> stored = m_services.prefs.getStringList(kDeclarationTypesKey);
    if (stored) {
        try {
            m_customLabelTypes = naljepnice::decodeLabelTypes(*stored);
        } catch (const LabelTypeError &e) {
            // The types and the selection stay as they were.
            qDebug() << "declarations: stored label types do not read:" << e.message();
            co_return;
        }
    }
    // Fills only an empty selection, so a type already chosen stays. first() needs a list with at
    // least one type in it.
    if (!m_selectedLabelType)
        m_selectedLabelType = allLabelTypes().first();
    _markDirty();
}

QCoro::Task<void> CustomLabelPreviewScreenState::_loadFonts()
{
    // The faces are registered at start-up; this only makes sure they are
    // there before a print.
    tesmor::ensureFonts();
    // Without the family m_labelFont stays unset; a print then calls this method once more and
    // goes on whatever the outcome.
    if (!QFontDatabase::families().contains(QStringLiteral("Kanit"))) {
        qDebug() << "declarations: the label font is missing";
        co_return;
    }
    m_labelFont = QFont(QStringLiteral("Kanit"));
    co_return;
}

QCoro::Task<void> CustomLabelPreviewScreenState::_loadSettings()
{
    // Only this screen writes these keys; a value of another kind takes the
    // default of its field.
    const Preferences &prefs = m_services.prefs;
    m_lineSpacing = prefs.getDouble(QStringLiteral("custom_label_lineSpacing")).value_or(0.7);
    m_verticalOffset = prefs.getDouble(QStringLiteral("custom_label_verticalOffset")).value_or(2.0);
    // Read for the eight rows only; a missing text becomes an empty one, which replaces whatever
    // the row held.
    for (const QString &key : m_rowKeys)
        m_rowTexts.insert(key, prefs.getString(rowTextKey(key)).value_or(QString()));

    // A stored object replaces the whole map, and one value that is not a number rejects all of it
    // in favour of the defaults. A row the object lacks gets no entry, while a key outside the
    // eight rows is kept and written back by settingEntries().
    const std::optional<Json> sizes = storedObject(prefs, QStringLiteral("custom_label_fontSizePerRow"), true);
    m_fontSizePerRow.clear();
    if (sizes) {
        for (auto it = sizes->begin(); it != sizes->end(); ++it)
            m_fontSizePerRow.insert(tj::q(it.key()), it.value().get<double>());
    } else {
        for (const QString &key : m_rowKeys)
            m_fontSizePerRow.insert(key, 8);
    }
    // Handled like the sizes, except that each weight is brought to one of the four offered: a
    // stored 700 is loaded as 600.
    const std::optional<Json> weights = storedObject(prefs, QStringLiteral("custom_label_fontWeightPerRow"), true);
    m_fontWeightPerRow.clear();
    if (weights) {
        for (auto it = weights->begin(); it != weights->end(); ++it)
            m_fontWeightPerRow.insert(tj::q(it.key()), weightBand(it.value().get<double>()));
    } else {
        for (const QString &key : m_rowKeys)
            m_fontWeightPerRow.insert(key, 400);
    }
    // Values of any kind are let through here, since a text other than "start" or "end" simply
    // reads as centred.
    const std::optional<Json> aligns =
        storedObject(prefs, QStringLiteral("custom_label_horizontalAlignmentPerRow"), false);
    m_horizontalAlignmentPerRow.clear();
    if (aligns) {
        for (auto it = aligns->begin(); it != aligns->end(); ++it)
            m_horizontalAlignmentPerRow.insert(tj::q(it.key()), stringToTextAlign(tj::text(it.value())));
    } else {
        for (const QString &key : m_rowKeys)
            m_horizontalAlignmentPerRow.insert(key, Qt::AlignHCenter);
    }

    m_multilineText = prefs.getString(QStringLiteral("custom_label_multilineText")).value_or(QString());
    m_multilineFontSize = prefs.getDouble(QStringLiteral("custom_label_multilineFontSize")).value_or(8);
    m_multilineFontWeight =
        weightBand(double(prefs.getInt(QStringLiteral("custom_label_multilineFontWeight")).value_or(400)));
    m_multilineAlignment = stringToTextAlign(
        prefs.getString(QStringLiteral("custom_label_multilineAlignment")).value_or(QStringLiteral("center")));
    m_repeatText = QString::number(prefs.getInt(QStringLiteral("custom_label_repeatCount")).value_or(1));
    // Needs the label type in place, as both the key and the sheet size used for the remainder
    // come from it.
    showStoredSkip();
    // Set after the last field is read: from here on storeSettings() may write, because the fields
    // no longer hold mere defaults.
    m_settingsLoaded = true;
    _markDirty();
    co_return;
}

QList<Preferences::Entry> CustomLabelPreviewScreenState::settingEntries(bool withSkip) const
{
    using Entry = Preferences::Entry;
    using Type = Preferences::Type;
    // The one list of what is stored, used both by the save before a print and by the save after
    // an edit. A setting added here also has to be read in _loadSettings(), under the same key and
    // type.
    QList<Entry> entries;
    entries << Entry{QStringLiteral("custom_label_lineSpacing"), Type::Double, m_lineSpacing}
            << Entry{QStringLiteral("custom_label_verticalOffset"), Type::Double, m_verticalOffset};
    Json sizes = Json::object();
    Json weights = Json::object();
    Json aligns = Json::object();
    for (const QString &key : orderedKeys(m_rowKeys, m_fontSizePerRow))
        sizes[tj::s(key)] = m_fontSizePerRow.value(key);
    for (const QString &key : orderedKeys(m_rowKeys, m_fontWeightPerRow))
        weights[tj::s(key)] = _fontWeightToInt(m_fontWeightPerRow.value(key));
    for (const QString &key : orderedKeys(m_rowKeys, m_horizontalAlignmentPerRow))
        aligns[tj::s(key)] = tj::s(alignName(m_horizontalAlignmentPerRow.value(key)));
    // The repeat count goes in as a parsed number, so a field that does not read as a whole number
    // is stored as 1.
    entries << Entry::text(QStringLiteral("custom_label_fontSizePerRow"), tj::dumpText(sizes))
            << Entry::text(QStringLiteral("custom_label_fontWeightPerRow"), tj::dumpText(weights))
            << Entry::text(QStringLiteral("custom_label_horizontalAlignmentPerRow"), tj::dumpText(aligns))
            << Entry::integer(QStringLiteral("custom_label_repeatCount"), repeatCount());
    // After a print the field keeps the count it printed from (a misfed
    // sheet prints again in the same places); no setting saved meanwhile
    // takes the stored count back.
    if (withSkip && !m_storeAheadOfSkip)
        entries << Entry::integer(skipKey(), skipCount());
    // Row texts are written as they are, empty ones included, so clearing a row also clears its
    // stored text.
    for (const QString &key : m_rowKeys)
        entries << Entry::text(rowTextKey(key), m_rowTexts.value(key));
    entries << Entry::text(QStringLiteral("custom_label_multilineText"), m_multilineText)
            << Entry{QStringLiteral("custom_label_multilineFontSize"), Type::Double, m_multilineFontSize}
            << Entry::integer(QStringLiteral("custom_label_multilineFontWeight"), _fontWeightToInt(m_multilineFontWeight))
            << Entry::text(QStringLiteral("custom_label_multilineAlignment"), alignName(m_multilineAlignment));
    return entries;
}

QCoro::Task<void> CustomLabelPreviewScreenState::_saveSettings()
{
    // Unlike storeSettings(), a failed write throws. The print awaits this before it makes any
    // page, so nothing is printed from a position that could not be recorded.
    if (!m_services.prefs.setAll(settingEntries(true)))
        throw TesmorException(QString::fromUtf8(
            "postavke deklaracija ne mogu se spremiti (disk pun ili mapa postavki zaštićena od pisanja). Ispis je "
            "zaustavljen da se ne izgubi broj iskorištenih naljepnica."));
    co_return;
}

void CustomLabelPreviewScreenState::storeSettings(bool withSkip)
{
    // Before the stored settings are in, the defaults shown must not replace them.
    if (!m_settingsLoaded || isDisposed())
        return;
    // The last outcome is passed in and the new one kept, which carries the failure state from one
    // edit to the next.
    m_storeFailed = naljepnice::storeMakerSettings(m_services.prefs, settingEntries(withSkip), m_ui, m_storeFailed);
}

void CustomLabelPreviewScreenState::_bindControllerListeners()
{
    // The setters of the texts and counts mark the pages out of date themselves.
}

int CustomLabelPreviewScreenState::_fontWeightToInt(int weight)
{
    // Not the same rule as weightBand(): a weight outside the four becomes 400 here, so 700 is
    // stored as 400, although a stored 700 would load as 600.
    switch (weight) {
    case 300:
    case 500:
    case 600:
        return weight;
    default:
        return 400;
    }
}

Qt::Alignment CustomLabelPreviewScreenState::stringToTextAlign(const QString &text)
{
    // Reverses alignName(); "center" and unknown words both end up centred.
    if (text == u"start")
        return Qt::AlignLeft;
    if (text == u"end")
        return Qt::AlignRight;
    return Qt::AlignHCenter;
}

// ---------------------------------------------------------------------------
// Label types

QList<CustomLabelType> CustomLabelPreviewScreenState::allLabelTypes() const
{
    return naljepnice::allLabelTypes(m_customLabelTypes);
}

void CustomLabelPreviewScreenState::selectLabelType(const CustomLabelType &type)
{
    // Assigned before the skip count is looked up, because skipKey() and the labels per page both
    // read the selected type. Before the settings are in, the lookup is left to _loadSettings().
    m_selectedLabelType = type;
    // Each type keeps its own skip count: the field shows the new one's.
    if (m_settingsLoaded)
        showStoredSkip();
    _markDirty();
}

QString CustomLabelPreviewScreenState::skipKey() const
{
    // Follows the current selection, so code that waits in between has to take the key beforehand,
    // as the print does.
    return naljepnice::skipCountKey(kDeclarationSkipMaker, effectiveType());
}

void CustomLabelPreviewScreenState::showStoredSkip()
{
    // The sheets a print used stay behind: the count within one sheet.
    const qint64 skip = m_services.prefs.getInt(skipKey()).value_or(0);
    // The stored count may run past one sheet: 130 used cells on sheets of 24 show as 10, because
    // five full sheets make up the other 120.
    m_skipText = QString::number(naljepnice::skipWithinSheet(skip, _calculateLabelsPerPage()));
    // The field now shows the stored position again, so a later save may include the skip count.
    m_storeAheadOfSkip = false;
}

QString CustomLabelPreviewScreenState::countProblem() const
{
    // The item count is 1 because this screen prints a single declaration, repeated.
    return naljepnice::countProblem(skipCount(), repeatCount(), 1, _calculateLabelsPerPage());
}

naljepnice::RefusedCount CustomLabelPreviewScreenState::refusedCount() const
{
    return naljepnice::refusedCount(skipCount(), repeatCount(), 1, _calculateLabelsPerPage());
}

CustomLabelType CustomLabelPreviewScreenState::effectiveType() const
{
    // Stands in while no type is selected, which is the case before the types are loaded and also
    // after stored types that did not read.
    return m_selectedLabelType ? *m_selectedLabelType : CustomLabelType::f01();
}

// ---------------------------------------------------------------------------
// Pages

int CustomLabelPreviewScreenState::_calculateLabelsPerPage() const
{
    // At least 1, so that the remainder in skipWithinSheet() does not divide by zero and the page
    // loop moves forward. A type that fits no label therefore cannot be recognised by this value;
    // the print asks sheetGrid() directly.
    return std::max(1, naljepnice::sheetGrid(effectiveType()).labelsPerPage());
}

// Parsed from the typed text at each call, so the field can hold unfinished input: unreadable text
// counts as 1 repeat here and as 0 skipped cells below.
int CustomLabelPreviewScreenState::repeatCount() const { return naljepnice::wholeCount(m_repeatText, 1); }
int CustomLabelPreviewScreenState::skipCount() const { return naljepnice::wholeCount(m_skipText, 0); }

DeclarationMap CustomLabelPreviewScreenState::declaration() const
{
    // Holds its keys even when the texts are empty. _ensurePages() relies on that: an empty map is
    // a skipped or filler cell, while a blank declaration is still a label.
    DeclarationMap map;
    if (m_inputMode == LabelInputMode::multipleRows) {
        for (const QString &key : m_rowKeys)
            map.insert(key, m_rowTexts.value(key));
    } else {
        map.insert(kMultilineKey, m_multilineText);
    }
    return map;
}

QList<DeclarationMap> CustomLabelPreviewScreenState::_generateAllLabels() const
{
    const int perPage = _calculateLabelsPerPage();
    const naljepnice::PlacedCells placed = naljepnice::placedCells(skipCount(), repeatCount(), 1);
    QList<DeclarationMap> sequence;
    sequence.reserve(std::max(placed.used(), perPage));
    // With 3 skipped cells, 5 repeats and 24 labels per sheet this gives 3 empty maps, 5 copies of
    // the declaration and 16 empty maps. Only a sequence shorter than one sheet is filled up, so
    // the last of several pages may be short.
    for (int i = 0; i < placed.skipped; ++i)
        sequence.push_back(DeclarationMap());
    const DeclarationMap map = declaration(); // shared by every cell
    for (int i = 0; i < placed.labels; ++i)
        sequence.push_back(map);
    while (sequence.size() < perPage)
        sequence.push_back(DeclarationMap());
    return sequence;
}

void CustomLabelPreviewScreenState::_ensurePages()
{
    // Makes repeated calls cheap: the pages are rebuilt only after _markDirty().
    if (!m_isDirty)
        return;
    m_pages.clear();
    m_pageKeys.clear();
    // Cleared before the counts are judged, so refused counts leave an empty page list that stands
    // until the next change.
    m_isDirty = false;
    // Counts a print refuses are previewed by no page either: the preview
    // shows what a print would print.
    if (!countProblem().isEmpty())
        return;
    const QList<DeclarationMap> sequence = _generateAllLabels();
    const int perPage = _calculateLabelsPerPage();
    for (qsizetype at = 0; at < sequence.size(); at += perPage) {
        DeclarationPage run = sequence.mid(at, perPage);
        // A run of skipped positions and filler alone is no page.
        const bool filled = std::any_of(run.cbegin(), run.cend(), [](const DeclarationMap &m) { return !m.isEmpty(); });
        // With a repeat count of 0 the whole sheet consists of empty cells, and the result is no
        // page at all.
        if (filled) {
            m_pages.push_back(std::move(run));
            // The counter is not reset on a rebuild, so a new page does not take over the key of
            // an earlier one.
            m_pageKeys.push_back(++m_nextPageKey);
        }
    }
}

std::optional<int> CustomLabelPreviewScreenState::_calculateRemainingLabels() const
{
    // The counts are refused as typed, whatever the declaration holds.
    if (refusedCount() != naljepnice::RefusedCount::none)
        return std::nullopt;
    // A blank declaration counts as 0 items, so only the skipped cells are taken: 4 skipped on a
    // sheet of 24 leave 20. With 0 items a repeat count that is too high would pass as 0 labels,
    // hence the separate refusal test above.
    return naljepnice::remainingLabels(skipCount(), repeatCount(), declarationIsBlank() ? 0 : 1,
                                       _calculateLabelsPerPage());
}

bool CustomLabelPreviewScreenState::declarationIsBlank() const
{
    const DeclarationMap map = declaration();
    // Every field of the current mode has to be blank; text left in the other mode's fields does
    // not count.
    return std::all_of(map.cbegin(), map.cend(), [](const QString &text) { return tesmor::isBlank(text); });
}

void CustomLabelPreviewScreenState::_markDirty()
{
    // The flag is set before listeners hear of the change, so one that asks for pages at once gets
    // them rebuilt.
    m_isDirty = true;
    safeNotify();
}

CustomLabelPreviewPainter CustomLabelPreviewScreenState::_previewPageCard(int index) const
{
    const CustomLabelType type = effectiveType();
    CustomLabelPreviewPainter p;
    // value() gives an empty page for an index outside the list, which textFitNote() uses by
    // passing -1 when it needs just the settings.
    p.pageLabels = m_pages.value(index);
    p.inputMode = m_inputMode;
    if (m_inputMode == LabelInputMode::multipleRows) {
        p.rowKeys = m_rowKeys;
        p.fontSizePerRow = m_fontSizePerRow;
        p.fontWeightPerRow = m_fontWeightPerRow;
        p.horizontalAlignmentPerRow = m_horizontalAlignmentPerRow;
    } else {
        // The multiline text is handed over as a single row with its own size, weight and
        // alignment, so one painter serves both modes. The key has to match the one declaration()
        // uses.
        p.rowKeys = QStringList{kMultilineKey};
        p.fontSizePerRow = {{kMultilineKey, m_multilineFontSize}};
        p.fontWeightPerRow = {{kMultilineKey, m_multilineFontWeight}};
        p.horizontalAlignmentPerRow = {{kMultilineKey, m_multilineAlignment}};
    }
    p.horizontalMargin = type.horizontalMargin();
    p.verticalMargin = type.verticalMargin();
    p.labelWidth = type.width();
    p.labelHeight = type.height();
    p.gridOption = m_gridOption;
    p.lineSpacing = m_lineSpacing;
    p.verticalOffset = m_verticalOffset;
    p.baseFont = QGuiApplication::font();
    return p;
}

QString CustomLabelPreviewScreenState::textFitNote() const
{
    // Measures the current declaration against the painter's settings without needing a built
    // page, so the note also works while the counts are refused.
    const CustomLabelPreviewPainter::Fit fit = _previewPageCard(-1).fitOf(declaration());
    if (fit.cut)
        return QString::fromUtf8("Deklaracija ne stane u naljepnicu ni smanjena: kraj teksta je izostavljen (…). "
                                 "Skratite tekst, smanjite font ili odaberite veću naljepnicu.");
    // The percentage is rounded down, so a scale of 0.996 reads as 99 and not as an unshrunk 100;
    // the lower limit of 1 avoids showing 0.
    if (fit.shrunk())
        return QString::fromUtf8("Deklaracija ne stane u naljepnicu pa je tekst smanjen na %1 zadane veličine.")
            .arg(tesmor::formatPercentHr(std::max(1, int(std::floor(fit.scale * 100))), 0));
    return {};
}

// ---------------------------------------------------------------------------
// The declaration and its settings

void CustomLabelPreviewScreenState::setInputMode(LabelInputMode mode)
{
    // The mode is not among the stored settings, so nothing is saved here.
    m_inputMode = mode;
    _markDirty();
}

void CustomLabelPreviewScreenState::setRowText(const QString &rowKey, const QString &text)
{
    m_rowTexts.insert(rowKey, text);
    storeSettings();
    _markDirty();
}

void CustomLabelPreviewScreenState::setRowFontSize(const QString &rowKey, double size)
{
    m_fontSizePerRow.insert(rowKey, size);
    storeSettings();
    _markDirty();
}

void CustomLabelPreviewScreenState::setRowFontWeight(const QString &rowKey, int weight)
{
    // Kept as given for drawing but stored through _fontWeightToInt(), so a weight other than 300,
    // 400, 500 or 600 comes back as 400 after a restart.
    m_fontWeightPerRow.insert(rowKey, weight);
    storeSettings();
    _markDirty();
}

void CustomLabelPreviewScreenState::setRowAlignment(const QString &rowKey, Qt::Alignment alignment)
{
    m_horizontalAlignmentPerRow.insert(rowKey, alignment);
    storeSettings();
    _markDirty();
}

void CustomLabelPreviewScreenState::setMultilineText(const QString &text)
{
    m_multilineText = text;
    storeSettings();
    _markDirty();
}

void CustomLabelPreviewScreenState::setMultilineFontSize(double size)
{
    m_multilineFontSize = size; // repaints; the pages stay
    storeSettings();
    safeNotify();
}

void CustomLabelPreviewScreenState::setMultilineFontWeight(int weight)
{
    m_multilineFontWeight = weight;
    storeSettings();
    _markDirty();
}

void CustomLabelPreviewScreenState::setMultilineAlignment(Qt::Alignment alignment)
{
    m_multilineAlignment = alignment;
    storeSettings();
    _markDirty();
}

void CustomLabelPreviewScreenState::setRepeatText(const tesmor::TypedAmount &typed)
{
    // Keeps what was typed; repeatCount() derives the number, and it is that number which is
    // stored.
    m_repeatText = typed;
    storeSettings();
    _markDirty();
}

void CustomLabelPreviewScreenState::setSkipText(const tesmor::TypedAmount &typed)
{
    m_skipText = typed;
    // Has to be cleared before storing: while it is set, settingEntries() leaves the skip count
    // out even when asked for it. A count typed by hand replaces the stored one.
    m_storeAheadOfSkip = false;
    storeSettings(true);
    _markDirty();
}

void CustomLabelPreviewScreenState::setLineSpacing(double v)
{
    // Enters only when a page is painted, not in how labels are split into pages, so a
    // notification is enough.
    m_lineSpacing = v;
    storeSettings();
    safeNotify();
}

void CustomLabelPreviewScreenState::setVerticalOffset(double v)
{
    m_verticalOffset = v;
    storeSettings();
    safeNotify();
}

void CustomLabelPreviewScreenState::setGridOption(GridOption g)
{
    // Not stored either; the grid choice lasts as long as this object.
    m_gridOption = g;
    _markDirty();
}

// ---------------------------------------------------------------------------
// Printing

QCoro::Task<void> CustomLabelPreviewScreenState::_captureAndPrintAll()
{
    // Asks the grid itself, because _calculateLabelsPerPage() would report 1 for a type that fits
    // nothing.
    if (naljepnice::sheetGrid(effectiveType()).labelsPerPage() <= 0) {
        if (m_ui)
            m_ui->showSnack(naljepnice::nothingFitsText(), LabelSnackKind::error);
        co_return;
    }
    if (const QString problem = countProblem(); !problem.isEmpty()) {
        if (m_ui)
            m_ui->showSnack(problem, LabelSnackKind::error);
        co_return;
    }
    auto body = [this]() -> QCoro::Task<void> {
        QPointer<CustomLabelPreviewScreenState> self(this);
        // Taken before the waits below: the user may select another type while the print runs, and
        // the used cells belong to the sheet that was printed.
        const QString usedKey = skipKey();
        // What outlives the screen: the print goes on if it closes meanwhile.
        UserActivityLogger *logger = &m_services.logger;
        Preferences *prefs = &m_services.prefs;
        SheetMakerUi *ui = m_ui;
        // The print starts where the field says, also when it is where the
        // last print started.
        m_storeAheadOfSkip = false;
        // With the flag cleared this also stores the skip count from the field, so the stored
        // position equals the start of this print and the used cells can be added to it later.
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
        // Without an interface there is nothing to print through; the settings have been saved all
        // the same.
        if (!ui)
            co_return;
        // Brings the pages up to date, since an edit may have come after the preview last asked
        // for them.
        _ensurePages();
        // The print's own copy: edits made while it runs do not reach it.
        QList<CustomLabelPreviewPainter> pages;
        for (int i = 0; i < m_pages.size(); ++i)
            pages.push_back(_previewPageCard(i));
        const naljepnice::PlacedCells placed = naljepnice::placedCells(skipCount(), repeatCount(), 1);
        // A blank declaration prints nothing on its labels: they stay free
        // for the next print, as "Preostale naljepnice" said.
        const int printedLabels = declarationIsBlank() ? 0 : placed.labels;
        const QString mode = m_inputMode == LabelInputMode::multipleRows ? QStringLiteral("po redovima")
                                                                          : QString::fromUtf8("višeredni");
        SheetPrintJob job;
        job.pageCount = int(pages.size());
        job.pixelRatio = naljepnice::kDeclarationPixelRatio;
        // The painters are captured by value, so drawing a page reads nothing from the screen,
        // which may be gone by then.
        job.paintPage = [pages](QPainter &p, int i) { pages[i].paintPageArea(p); };
        job.auditModule = QStringLiteral("Deklaracije");
        job.auditAction = QStringLiteral("Ispis deklaracija");
        job.auditDetails = QString::fromUtf8("Način unosa: %1, broj stranica: %2, broj deklaracija: %3")
                               .arg(mode)
                               .arg(tesmor::formatIntHr(pages.size()))
                               .arg(tesmor::formatIntHr(placed.labels));
        job.auditDocumentType = QStringLiteral("deklaracija");
        // Progress goes to the interface only while the screen lives; the print itself does not
        // depend on it.
        job.onProgress = [self, ui](const std::optional<SheetPrintProgress> &progress) {
            if (self && !self->isDisposed() && ui)
                ui->showPrintProgress(progress);
        };
        // Read before the job is moved into the print call, after which its fields should not be
        // relied on.
        const int pageCount = job.pageCount;
        const int perPage = _calculateLabelsPerPage();
        QCoro::Task<SheetPrintOutcome> printing = naljepnice::printSheetJob(*ui, *logger, std::move(job));
        const SheetPrintOutcome printed = co_await std::move(printing);
        if (self && !isDisposed())
            naljepnice::sayIfStopped(m_ui, printed, pageCount);
        // If nothing went out, no label was used and the stored count stays as it is.
        if (!printed.wentOut())
            co_return;
        // Read again after the print, since a skip count typed meanwhile has been stored under
        // this key. With 5 stored and 30 cells counted as sent the new value is 35, which a sheet
        // of 24 later shows as 11. A negative stored count starts from 0.
        const qint64 stored = prefs->getInt(usedKey).value_or(0);
        const qint64 used =
            std::max<qint64>(stored, 0) + naljepnice::labelsSent(printed, placed.skipped, printedLabels, perPage);
        const bool written = prefs->setInt(usedKey, used);
        if (!self || isDisposed())
            co_return;
        // The screen stays as it printed (the field and the pages); the
        // stored count shows the next time a maker opens.
        m_storeAheadOfSkip = written;
        // Names the position within one sheet, the same figure the field would have shown next
        // time, so it can be typed in by hand.
        if (!written && ui)
            ui->showSnack(naljepnice::usedNotStoredText(naljepnice::skipWithinSheet(used, perPage)),
                          LabelSnackKind::warning);
    };
    const auto failed = [this] {
        if (m_ui)
            m_ui->showSnack(m_ops.error().value_or(QString()), LabelSnackKind::error);
    };
    // The checks above run outside this wrapper, while an exception from the save or the print
    // inside body is reported through failed, with this text as its prefix.
    QCoro::Task<void> op = m_ops.run(QStringLiteral("Ispis nije uspio: "), body, {.onFailure = failed});
    co_await std::move(op);
}
