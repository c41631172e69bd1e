#pragma once
#include "naljepnice/models/label_item.h"
#include "naljepnice/vm/label_preview_state.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <memory>

class DsText;
class LabelSearchField;
class NeuDropdown;
class NeuField;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class SheetMakerWidgetUi;
class SheetPageArea;
class SheetPageList;
namespace naljepnice {
class ValueSlider;
}

// "Izrada naljepnica", the shelf-label maker: the articles (searched or
// imported), the printed columns and their fonts, the display settings and
// the label type on the left; every A4 sheet as it will print on the right.
// From a body 1000 wide the two sides stand side by side (the left one
// 0.38 of the width, kept within 420..560); narrower, one column scrolls.
class LabelPreviewScreen : public QWidget
{
    Q_OBJECT
public:
    // `services.prefs` and `services.logger` also serve the label types
    // editor it opens.
    explicit LabelPreviewScreen(LabelMakerServices services, QList<LabelItem> initialItems = {},
                                QWidget *parent = nullptr);
    ~LabelPreviewScreen() override;

    LabelPreviewScreenState *state() const { return m_state; }

    // Layout by the body's width.
    bool isWide() const { return m_wide; }
    double leftPanelWidth() const { return m_panelWidth; }
    bool isCompact() const { return m_compact; }
    static double panelWidthFor(double bodyWidth);

    // Parts the tests reach as a user would.
    QWidget *body() const { return m_body; }
    LabelSearchField *searchField() const { return m_search; }
    QWidget *selectedList() const { return m_selectedHost; }
    // The rows of the selected labels, in order, and the parts of one row.
    QList<QWidget *> selectedRows() const;
    QWidget *dragHandle(int row) const;
    QWidget *removeButton(int row) const;
    QWidget *priceButton(int row) const;
    DsText *emptyListText() const { return m_emptyList; }
    // The column list's rows, in order.
    QList<QWidget *> columnRows() const;
    NeuField *repeatField() const { return m_repeat; }
    NeuField *skipField() const { return m_skip; }
    DsText *countNote() const { return m_countNote; }
    naljepnice::ValueSlider *lineSpacingSlider() const { return m_lineSpacing; }
    naljepnice::ValueSlider *offsetSlider() const { return m_offset; }
    NeuDropdown *currencyDropdown() const { return m_currency; }
    NeuDropdown *gridDropdown() const { return m_grid; }
    NeuDropdown *typeDropdown() const { return m_type; }
    DsText *remainingText() const { return m_remaining; }
    DsText *pageCountText() const { return m_pageCount; }
    // Why the preview shows no page for counts a print refuses.
    DsText *previewRefusal() const { return m_previewRefusal; }
    // The page cards built (those in view) and the pages the list holds.
    const QList<SheetPageArea *> &pageAreas() const;
    int pageCardCount() const;
    QScrollArea *pagesScroll() const;

private:
    void buildLeftPanel();
    void buildRightPanel();
    void placePanels(bool wide);
    void applyWidth(int bodyWidth);
    void refresh();
    void rebuildModeButtons();
    void rebuildSelectedList();
    void rebuildColumnRows();
    // Puts the focus on the tick box of column row `index` (nothing beyond
    // the list's ends) and scrolls the panel only as far as it needs.
    void focusColumnBox(int index);
    QCoro::Task<void> openTypeEditor();
    QCoro::Task<void> openFontDialog(QString column);
    // A drag of row `from` released at `globalY`.
    void dropRow(int from, int globalY);
    void showDropMark(int globalY);
    // Row `from` moved one place up (-1) or down (1) from the keyboard.
    void stepRow(int from, int step);

    LabelMakerServices m_services;
    std::unique_ptr<SheetMakerWidgetUi> m_ui;
    LabelPreviewScreenState *m_state;

    QWidget *m_body = nullptr;
    QStackedLayout *m_layouts = nullptr;
    QScrollArea *m_leftScroll = nullptr;
    QScrollArea *m_rightScroll = nullptr;
    QScrollArea *m_narrowScroll = nullptr;
    QVBoxLayout *m_narrowColumn = nullptr;
    QWidget *m_leftPanel = nullptr;
    QWidget *m_rightPanel = nullptr;
    bool m_wide = false;
    bool m_compact = false;
    double m_panelWidth = 0;
    int m_arrangedFor = -1; // 1 wide, 0 narrow

    DsText *m_count = nullptr;
    QVBoxLayout *m_modeHost = nullptr;
    QString m_shownMode;
    QWidget *m_searchCard = nullptr;
    LabelSearchField *m_search = nullptr;
    QWidget *m_selectedSection = nullptr;
    QWidget *m_selectedHost = nullptr;
    QVBoxLayout *m_selectedRows = nullptr;
    DsText *m_emptyList = nullptr;
    QWidget *m_dropMark = nullptr;
    QString m_shownItems;
    // Where the keyboard goes once the chosen rows are made anew: a row and
    // the object name of its part (its handle, price or remove button).
    std::optional<std::pair<int, QString>> m_focusRowPart;
    QWidget *m_importSection = nullptr;
    DsText *m_importLine = nullptr;
    QVBoxLayout *m_columnsHost = nullptr;
    QString m_shownColumns;
    NeuField *m_repeat = nullptr;
    NeuField *m_skip = nullptr;
    DsText *m_countNote = nullptr; // why the counts cannot be printed
    NeuDropdown *m_currency = nullptr;
    NeuDropdown *m_grid = nullptr;
    naljepnice::ValueSlider *m_lineSpacing = nullptr;
    naljepnice::ValueSlider *m_offset = nullptr;
    DsText *m_remaining = nullptr;
    NeuDropdown *m_type = nullptr;

    DsText *m_pageCount = nullptr;
    DsText *m_previewRefusal = nullptr;
    SheetPageList *m_pages = nullptr;
};
