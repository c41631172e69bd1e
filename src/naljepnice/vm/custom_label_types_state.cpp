/*
 * Keeps the user's own label types as a list in memory and writes it back to a single preference
 * as JSON texts. A new type passes the field check, then the sheet check, and only then enters the
 * list; a deletion must still match the row the user saw. Both changes run through `m_ops`,
 * announce the new list before writing it, and make their audit entry only once the write has
 * succeeded. Refusals and failed writes reach the user through `m_snack`.
 */
#include "naljepnice/vm/custom_label_types_state.h"
#include "utils/hr_format.h"

#include "core/preferences.h"
#include "core/text/field_limit_check.h"
#include "db/user_activity_logger.h"
#include "naljepnice/utils/sheet_geometry.h"
#include "utils/coro_utils.h"
#include "utils/json_utils.h"
#include "utils/text_utils.h"
#include "utils/typed_amount.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>
#include <cmath>

// Types already saved are found only under this exact key, so changing it would make them
// disappear from the list.
const QString CustomLabelTypesState::kStoreKey = QStringLiteral("customLabelTypes");

namespace {

// A size as the rows show it: decimal comma, "." between thousands, at most
// three decimals, no trailing zeros.
QString sizeText(double v) { return tesmor::formatQtyHr(v); }

// The shortest text that reads back, with at least one decimal (20 gives 20.0).
QString realText(double v) { return tesmor::json::literalText(Json(v)); }

} // namespace

// `snack` may be empty; each use tests it first.
CustomLabelTypesState::CustomLabelTypesState(Preferences &prefs, UserActivityLogger &logger, Snack snack,
                                             QObject *parent)
    : SafeChangeNotifier(parent), m_prefs(prefs), m_logger(logger), m_snack(std::move(snack))
{
}

// The list is loaded before this returns, while the audit entry waits for the event loop. With
// `this` as the timer's context, the entry is dropped if the object is destroyed first; the
// `isDisposed` test covers an object that is disposed but still alive.
void CustomLabelTypesState::initState()
{
    _loadCustomLabelTypes();
    UserActivityLogger *logger = &m_logger;
    QTimer::singleShot(0, this, [this, logger] {
        if (!isDisposed())
            tesmor::fireAndForget(logger->access(QStringLiteral("Opcije naljepnica"),
                                                 QString::fromUtf8("Otvoren ekran CustomLabelTypeScreen (prilagođene naljepnice)")),
                                  "label types: access entry");
    });
}

// A preference that was never stored counts as an empty list.
void CustomLabelTypesState::_loadCustomLabelTypes()
{
    QList<CustomLabelType> types;
    for (const QString &entry : m_prefs.getStringList(kStoreKey).value_or(QStringList())) {
        // Caught per entry, so one unreadable text does not cost the user the remaining types.
        try {
            types.push_back(CustomLabelType::fromJsonText(entry));
        } catch (const LabelTypeError &e) {
            qDebug() << "label types: a stored entry does not read and is left out:" << e.message();
        }
    }
    // Replaces the whole list, so calling this again creates no duplicates.
    m_customLabelTypes = types;
    safeNotify();
}

// Writes the complete list each time, in its current order. A refused write becomes an exception,
// which keeps the add and delete bodies from reaching the line that marks them as done.
void CustomLabelTypesState::_saveCustomLabelTypes()
{
    QStringList entries;
    for (const CustomLabelType &t : m_customLabelTypes)
        entries.push_back(t.toJsonText());
    if (!m_prefs.setStringList(kStoreKey, entries))
        throw TesmorException(QStringLiteral("Postavke se ne mogu zapisati."));
}

std::optional<double> CustomLabelTypesState::parseDecimalField(const tesmor::TypedAmount &typed) { return typed.value(); }

QString CustomLabelTypesState::_fieldProblem(const LabelTypeFields &f) { return fieldRefusal(f).text; }

// Reports only the first problem, in the order name, width, height, margins, together with the key
// of the field concerned. An empty text means that all fields pass.
tesmor::FieldRefusal CustomLabelTypesState::fieldRefusal(const LabelTypeFields &f)
{
    const QString name = tesmor::trim(f.name);
    if (name.isEmpty())
        return {QString::fromUtf8("Naziv naljepnice: upiši naziv."), QStringLiteral("name")};
    // Measured on the trimmed name, the same form `_addLabelType` stores.
    if (const std::optional<QString> tooLong = tesmor::limits::tooLong(tesmor::limits::labels::typeName, name))
        return {*tooLong, QStringLiteral("name")};
    struct Size
    {
        const char *label;
        const tesmor::TypedAmount &typed;
        bool zeroAllowed;
        const char *field;
    };
    const Size sizes[] = {{"Širina (mm)", f.width, false, "width"},
                          {"Visina (mm)", f.height, false, "height"},
                          {"Horizontalni rub (mm)", f.horizontalMargin, true, "horizontalMargin"},
                          {"Vertikalni rub (mm)", f.verticalMargin, true, "verticalMargin"}};
    for (const Size &size : sizes) {
        const std::optional<double> v = parseDecimalField(size.typed);
        // A width of 0 is refused, but a margin of 0 passes. Infinity and NaN are refused for all
        // four.
        const bool fits = v && std::isfinite(*v) && (size.zeroAllowed ? *v >= 0 : *v > 0);
        if (fits)
            continue;
        const QString label = QString::fromUtf8(size.label);
        const QString rule = size.zeroAllowed ? QString::fromUtf8("upiši broj 0 ili veći, npr. 10 ili 4,5")
                                              : QString::fromUtf8("upiši broj veći od 0, npr. 38 ili 21,2");
        const QString field = QString::fromLatin1(size.field);
        if (size.typed.isBlank())
            return {label + QStringLiteral(": ") + rule + u'.', field};
        // The three-argument `arg` fills all places in one pass, so a "%3" typed by the user stays
        // as typed.
        return {QString::fromUtf8("%1: %2 nije dobar broj, %3.").arg(label, size.typed.shown().quoted(), rule), field};
    }
    return {};
}

// A yes-or-no answer on the same number rules as `fieldRefusal`, but without the limit on the
// name's length.
bool CustomLabelTypesState::_validate(const LabelTypeFields &f)
{
    if (tesmor::trim(f.name).isEmpty())
        return false;
    const auto w = parseDecimalField(f.width);
    const auto h = parseDecimalField(f.height);
    const auto mh = parseDecimalField(f.horizontalMargin);
    const auto mv = parseDecimalField(f.verticalMargin);
    if (!w || !h || !mh || !mv)
        return false;
    for (double v : {*w, *h, *mh, *mv})
        if (!std::isfinite(v))
            return false;
    return *w > 0 && *h > 0 && *mh >= 0 && *mv >= 0;
}

// Expects sizes that passed the field check. Returns an empty text when the sheet can hold the
// type.
QString CustomLabelTypesState::_sizeProblem(const CustomLabelType &type)
{
    // Comes first because both sides are divisors below.
    if (type.width() < naljepnice::kMinLabelSideMm || type.height() < naljepnice::kMinLabelSideMm)
        return QString::fromUtf8("Naljepnica mora biti barem %1 × %1 mm da bi se tekst mogao pročitati (mjere se upisuju u "
                                 "milimetrima).")
            .arg(sizeText(naljepnice::kMinLabelSideMm));
    // Counted without the grid's bound: the sheet as the sizes ask for it.
    const double columns = std::floor((naljepnice::kPageWidthMm - 2 * type.horizontalMargin()) / type.width() + 1e-9);
    // The 1e-9 keeps a quotient that should be whole from rounding down when it lands just under.
    // On a 210 × 297 mm sheet, 38 × 21,2 mm labels with margins of 10 and 4,5 mm give 190 / 38 = 5
    // columns and 288 / 21,2 = 13 rows, so 65 labels.
    const double rows = std::floor((naljepnice::kPageHeightMm - 2 * type.verticalMargin()) / type.height() + 1e-9);
    // Margins wider than the sheet make a factor negative. Both are tested before multiplying,
    // since -1 columns times -2 rows would otherwise pass as 2 labels.
    const double count = columns > 0 && rows > 0 ? columns * rows : 0;
    if (count < 1)
        return QString::fromUtf8("Na list A4 (210 × 297 mm) ne stane nijedna naljepnica ovih mjera: širina i oba "
                                 "horizontalna ruba zajedno smiju imati najviše 210 mm, a visina i oba vertikalna "
                                 "ruba najviše 297 mm.");
    if (count > naljepnice::kMaxLabelsPerSheet)
        return QString::fromUtf8("Na list bi stalo %1 naljepnica, a najviše može %2. Mjere se upisuju u milimetrima.")
            .arg(tesmor::formatIntHr(qint64(count)), tesmor::formatIntHr(naljepnice::kMaxLabelsPerSheet));
    return {};
}

// Takes the fields by value, so they stay valid while the coroutine is suspended. Gives true only
// after the type has been written.
QCoro::Task<bool> CustomLabelTypesState::_addLabelType(LabelTypeFields fields)
{
    if (busy())
        co_return false;
    if (const QString problem = _fieldProblem(fields); !problem.isEmpty()) {
        if (m_snack)
            m_snack(problem, true);
        co_return false;
    }
    // The dereferences rely on `_fieldProblem` having accepted all four numbers above.
    const CustomLabelType type(tesmor::trim(fields.name), *parseDecimalField(fields.width),
                               *parseDecimalField(fields.height), *parseDecimalField(fields.horizontalMargin),
                               *parseDecimalField(fields.verticalMargin));
    if (const QString problem = _sizeProblem(type); !problem.isEmpty()) {
        if (m_snack)
            m_snack(problem, true);
        co_return false;
    }
    bool added = false;
    auto body = [this, type, &added]() -> QCoro::Task<void> {
        m_customLabelTypes.push_back(type);
        safeNotify();
        _saveCustomLabelTypes();
        // Reached only when the save did not throw.
        added = true;
        co_return;
    };
    const auto failed = [this] {
        qDebug() << "label types: add not written:" << m_ops.error().value_or(QString());
        if (m_snack)
            m_snack(QStringLiteral("Naljepnica nije spremljena: ") + m_ops.error().value_or(QString()), true);
    };
    // Taken before the wait, because the object may be gone afterwards; `self` must therefore be
    // tested before any member is used.
    QPointer<CustomLabelTypesState> self(this);
    QCoro::Task<void> op = m_ops.run(QString(), body, {.onFailure = failed, .atEnd = {}});
    co_await std::move(op);
    if (!added || !self || isDisposed())
        co_return false;
    tesmor::fireAndForget(m_logger.create(QStringLiteral("Naljepnice"), QStringLiteral("Kreiran novi tip naljepnice"),
                                          createdDetails(type), QStringLiteral("label_type")),
                          "label types: create entry");
    if (m_snack)
        m_snack(QStringLiteral("Naljepnica spremljena."), false);
    co_return true;
}

// `shown` is the type the user saw at `index`. If the list has shifted since, the two differ and
// nothing is deleted, rather than a neighbouring type.
QCoro::Task<void> CustomLabelTypesState::_deleteLabel(int index, CustomLabelType shown)
{
    if (busy() || index < 0 || index >= m_customLabelTypes.size() || m_customLabelTypes[index] != shown)
        co_return;
    bool removed = false;
    auto body = [this, index, &removed]() -> QCoro::Task<void> {
        m_customLabelTypes.removeAt(index);
        safeNotify();
        _saveCustomLabelTypes();
        removed = true;
        co_return;
    };
    const auto failed = [this] {
        qDebug() << "label types: delete not written:" << m_ops.error().value_or(QString());
        if (m_snack)
            m_snack(QStringLiteral("Brisanje nije spremljeno: ") + m_ops.error().value_or(QString()), true);
    };
    QPointer<CustomLabelTypesState> self(this);
    QCoro::Task<void> op = m_ops.run(QString(), body, {.onFailure = failed, .atEnd = {}});
    co_await std::move(op);
    if (!removed || !self || isDisposed())
        co_return;
    // Uses `shown` because the list no longer holds the type.
    tesmor::fireAndForget(m_logger.delete_(QStringLiteral("Naljepnice"), QStringLiteral("Obrisan tip naljepnice"),
                                           QStringLiteral("Naziv: ") + shown.name(), QStringLiteral("label_type")),
                          "label types: delete entry");
}

QString CustomLabelTypesState::sizeLine(const CustomLabelType &t)
{
    return QString::fromUtf8("Š: %1 mm, V: %2 mm  •  Rub H: %3 mm, Rub V: %4 mm")
        .arg(sizeText(t.width()), sizeText(t.height()), sizeText(t.horizontalMargin()), sizeText(t.verticalMargin()));
}

// Sizes use the `realText` form here, so 20 reads "20.0" in the audit log but "20" in `sizeLine`.
QString CustomLabelTypesState::createdDetails(const CustomLabelType &t)
{
    return QString::fromUtf8("Naziv: %1, Širina: %2 mm, Visina: %3 mm, Rub H: %4 mm, Rub V: %5 mm")
        .arg(t.name(), realText(t.width()), realText(t.height()), realText(t.horizontalMargin()),
             realText(t.verticalMargin()));
}
