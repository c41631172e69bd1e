#pragma once
// The declaration maker without a widget: one declaration (a block of text or
// eight rows with fonts of their own), the label type, the repeat and skip
// counts and the display settings, the pages cut from them (rebuilt lazily,
// at the next build after a change) and the print. The screen shows this
// state and reports the user's edits to it.
#include "utils/typed_amount.h"
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "core/preferences.h"
#include "naljepnice/models/custom_label_type.h"
#include "naljepnice/models/grid_options.h"
#include "naljepnice/models/label_input_mode.h"
#include "naljepnice/utils/custom_label_preview_painter.h"
#include "naljepnice/utils/sheet_geometry.h"

#include <QCoro/QCoroTask>
#include <QFont>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>
#include <optional>

class SheetMakerUi;
class UserActivityLogger;

struct DeclarationMakerServices
{
    Preferences &prefs;
    UserActivityLogger &logger;
};

class CustomLabelPreviewScreenState : public SafeChangeNotifier
{
    Q_OBJECT
public:
    CustomLabelPreviewScreenState(DeclarationMakerServices services, SheetMakerUi *ui, QObject *parent = nullptr);
    ~CustomLabelPreviewScreenState() override;

    // ---- Start and settings.
    // Queues the access entry of the audit log and the load chain (types,
    // font, settings, listeners, then the pages marked out of date).
    void initState();
    QCoro::Task<void> _loadCustomLabelTypes();
    QCoro::Task<void> _loadFonts();
    QCoro::Task<void> _loadSettings();
    // Every change of a setting or a text is stored as it happens; a print
    // stores them all once more first (and stops when it cannot).
    QCoro::Task<void> _saveSettings();
    void _bindControllerListeners();
    static int _fontWeightToInt(int weight);
    static Qt::Alignment stringToTextAlign(const QString &text);

    // ---- Label types.
    QList<CustomLabelType> allLabelTypes() const;
    const std::optional<CustomLabelType> &selectedLabelType() const { return m_selectedLabelType; }
    const QList<CustomLabelType> &customLabelTypes() const { return m_customLabelTypes; }
    void selectLabelType(const CustomLabelType &type);

    // ---- Pages.
    // At least 1, from the selected type (the sizes of "F-01" while none is).
    int _calculateLabelsPerPage() const;
    QList<DeclarationMap> _generateAllLabels() const;
    // Rebuilds the pages when they are out of date; every build calls it
    // first, and so does a print.
    void _ensurePages();
    // The cells a print leaves free on its last sheet, after the skipped
    // cells and the declarations (none for a blank one: nothing is printed
    // on its labels); none while a count is refused.
    std::optional<int> _calculateRemainingLabels() const;
    // Whether the declaration of the current mode holds no text to print.
    bool declarationIsBlank() const;
    // Marks the pages out of date and redraws.
    void _markDirty();
    bool isDirty() const { return m_isDirty; }
    const QList<DeclarationPage> &pages() const { return m_pages; }
    const QList<quint64> &pageKeys() const { return m_pageKeys; }
    // The painter of page `index` with the current settings and the style
    // maps of the current input mode.
    CustomLabelPreviewPainter _previewPageCard(int index) const;
    // What the maker says when the declaration does not fit its label as
    // set: shrunk (to what share of its sizes) or cut; empty when it fits.
    QString textFitNote() const;

    // ---- The declaration and its settings.
    LabelInputMode inputMode() const { return m_inputMode; }
    void setInputMode(LabelInputMode mode);
    const QStringList &rowKeys() const { return m_rowKeys; }
    QString rowText(const QString &rowKey) const { return m_rowTexts.value(rowKey); }
    void setRowText(const QString &rowKey, const QString &text);
    const QHash<QString, double> &fontSizePerRow() const { return m_fontSizePerRow; }
    const QHash<QString, int> &fontWeightPerRow() const { return m_fontWeightPerRow; }
    const QHash<QString, Qt::Alignment> &horizontalAlignmentPerRow() const { return m_horizontalAlignmentPerRow; }
    void setRowFontSize(const QString &rowKey, double size);
    void setRowFontWeight(const QString &rowKey, int weight);
    void setRowAlignment(const QString &rowKey, Qt::Alignment alignment);
    const QString &multilineText() const { return m_multilineText; }
    void setMultilineText(const QString &text);
    double multilineFontSize() const { return m_multilineFontSize; }
    int multilineFontWeight() const { return m_multilineFontWeight; }
    Qt::Alignment multilineAlignment() const { return m_multilineAlignment; }
    void setMultilineFontSize(double size);
    void setMultilineFontWeight(int weight);
    void setMultilineAlignment(Qt::Alignment alignment);
    const tesmor::AmountText &repeatText() const { return m_repeatText.shown(); }
    const tesmor::AmountText &skipText() const { return m_skipText.shown(); }
    void setRepeatText(const tesmor::TypedAmount &typed);
    void setSkipText(const tesmor::TypedAmount &typed);
    // The counts as numbers: 1 and 0 when the fields do not read.
    int repeatCount() const;
    int skipCount() const;
    // Why the counts cannot be printed (a skip of a sheet or more, more
    // declarations than a print holds), said under the fields and refused by
    // "Ispis"; empty when they can.
    QString countProblem() const;
    naljepnice::RefusedCount refusedCount() const;
    double lineSpacing() const { return m_lineSpacing; }
    double verticalOffset() const { return m_verticalOffset; }
    GridOption gridOption() const { return m_gridOption; }
    void setLineSpacing(double v);
    void setVerticalOffset(double v);
    void setGridOption(GridOption g);
    const std::optional<QFont> &labelFont() const { return m_labelFont; }

    // ---- Printing.
    QCoro::Task<void> _captureAndPrintAll();

private:
    // The settings and the declaration's texts as stored, and their write
    // after every change (nothing before the stored ones have loaded; a
    // failed write is said once).
    // The skip count only when asked: a print stores the labels it used
    // there, which another setting's change must not put back.
    QList<Preferences::Entry> settingEntries(bool withSkip) const;
    void storeSettings(bool withSkip = false);
    // The map every filled cell shares, from the current input mode.
    DeclarationMap declaration() const;
    CustomLabelType effectiveType() const;
    // The type's own skip count: its preference key, and the count shown in
    // the skip field within one sheet.
    QString skipKey() const;
    void showStoredSkip();

    DeclarationMakerServices m_services;
    SheetMakerUi *m_ui;
    VmOperations m_ops{*this};

    QList<quint64> m_pageKeys;
    quint64 m_nextPageKey = 0;
    QList<DeclarationPage> m_pages;
    bool m_isDirty = true;
    double m_lineSpacing = 0.7;
    double m_verticalOffset = 2.0;
    GridOption m_gridOption = GridOption::thinGrid;
    std::optional<CustomLabelType> m_selectedLabelType;
    QList<CustomLabelType> m_customLabelTypes;
    LabelInputMode m_inputMode = LabelInputMode::multiline;
    QStringList m_rowKeys;
    QHash<QString, QString> m_rowTexts;
    QHash<QString, double> m_fontSizePerRow;
    QHash<QString, int> m_fontWeightPerRow;
    QHash<QString, Qt::Alignment> m_horizontalAlignmentPerRow;
    QString m_multilineText;
    double m_multilineFontSize = 8;
    int m_multilineFontWeight = 400;
    Qt::Alignment m_multilineAlignment = Qt::AlignHCenter;
    tesmor::TypedAmount m_repeatText = QStringLiteral("1");
    tesmor::TypedAmount m_skipText = QStringLiteral("0");
    std::optional<QFont> m_labelFont;
    bool m_settingsLoaded = false;
    bool m_storeFailed = false;
    // A print stored a count past the one the skip field shows.
    bool m_storeAheadOfSkip = false;
};
