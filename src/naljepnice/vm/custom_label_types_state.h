#pragma once
// The label types editor without a widget: the built-in types, the user's own
// types of "customLabelTypes" (this editor is their only writer), adding one
// from the five fields and deleting one, each written at once and entered in
// the audit log.
#include "core/api/state/field_refusal.h"
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "naljepnice/models/custom_label_type.h"
#include "utils/typed_amount.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class Preferences;
class UserActivityLogger;

// The five fields of the add form, as typed.
struct LabelTypeFields
{
    QString name;
    tesmor::TypedAmount width;
    tesmor::TypedAmount height;
    tesmor::TypedAmount horizontalMargin;
    tesmor::TypedAmount verticalMargin;
};

class CustomLabelTypesState : public SafeChangeNotifier
{
    Q_OBJECT
public:
    // A message for the user; `error` for a refusal or a failure.
    using Snack = std::function<void(const QString &message, bool error)>;
    CustomLabelTypesState(Preferences &prefs, UserActivityLogger &logger, Snack snack, QObject *parent = nullptr);

    // Loads the types and queues the access entry of the audit log.
    void initState();
    // The stored types in order; an entry that does not read is left out (and
    // so is not written back by the next add or delete).
    void _loadCustomLabelTypes();
    const QList<CustomLabelType> &customLabelTypes() const { return m_customLabelTypes; }
    static QList<CustomLabelType> builtInLabelTypes() { return CustomLabelType::builtIns(); }
    // True while an add or a delete is being written: both wait until then.
    bool busy() const { return m_ops.busy(); }

    // A size field's amount (TypedAmount::value: "62,5" and "62.5" agree);
    // nothing for an empty text or one that does not read.
    static std::optional<double> parseDecimalField(const tesmor::TypedAmount &typed);
    // A name, four finite sizes, width and height above 0, margins 0 or more.
    static bool _validate(const LabelTypeFields &fields);
    // Why the fields cannot be added, naming the first field that is wrong
    // and its rule ("Širina (mm): upiši broj veći od 0, npr. 38 ili 21,2.");
    // empty when _validate takes them.
    static QString _fieldProblem(const LabelTypeFields &fields);
    // The same, with the field it names: "name", "width", "height",
    // "horizontalMargin" or "verticalMargin", the form's order.
    static tesmor::FieldRefusal fieldRefusal(const LabelTypeFields &fields);
    // Why a type of valid sizes is still refused: a side under the readable
    // minimum, no label on the sheet at all (a label or margins larger than
    // the sheet), or more labels on a sheet than a print can take (sizes
    // typed in metres); empty when it may be added.
    static QString _sizeProblem(const CustomLabelType &type);
    // Adds the type of the fields and writes the list; true once it is
    // written (the form is then cleared). Invalid fields show the snack bar
    // with _fieldProblem and add nothing;
    // sizes _sizeProblem refuses show its text and add nothing.
    QCoro::Task<bool> _addLabelType(LabelTypeFields fields);
    // Deletes the type a row showed at `index` and writes the list; nothing
    // when that row no longer holds that type.
    QCoro::Task<void> _deleteLabel(int index, CustomLabelType shown);

    // "Š: 38 mm, V: 21,2 mm  •  Rub H: 10 mm, Rub V: 10 mm".
    static QString sizeLine(const CustomLabelType &type);
    // The audit entry of an added type, its sizes written 40.5, 20.0, ...
    static QString createdDetails(const CustomLabelType &type);

    static const QString kStoreKey; // "customLabelTypes"

private:
    // Writes the list; throws when the store could not be written.
    void _saveCustomLabelTypes();

    Preferences &m_prefs;
    UserActivityLogger &m_logger;
    Snack m_snack;
    VmOperations m_ops{*this};
    QList<CustomLabelType> m_customLabelTypes;
};
