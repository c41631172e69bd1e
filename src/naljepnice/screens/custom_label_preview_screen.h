#pragma once
#include "naljepnice/vm/custom_label_preview_state.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>

class DsText;
class NeuDropdown;
class NeuField;
class NeuIconAction;
class NeuSoftButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class SheetMakerWidgetUi;
class SheetPageArea;
class SheetPageList;
namespace naljepnice {
class ValueSlider;
}

// "Izrada deklaracija", the declaration maker: one declaration written as a
// block of text or in eight rows with fonts of their own, the print settings
// and the label type on the left (460 wide from a body of 1000), every A4
// sheet as it will print on the right.
class CustomLabelPreviewScreen : public QWidget
{
    Q_OBJECT
public:
    explicit CustomLabelPreviewScreen(DeclarationMakerServices services, QWidget *parent = nullptr);
    ~CustomLabelPreviewScreen() override;

    CustomLabelPreviewScreenState *state() const { return m_state; }
    bool isWide() const { return m_wide; }
    QWidget *body() const { return m_body; }
    QWidget *settingsPanel() const { return m_settings; }

    // Parts the tests reach as a user would.
    QWidget *infoPill() const { return m_pill; }
    NeuSoftButton *printButton() const { return m_print; }
    NeuIconAction *printAction() const { return m_printAction; }
    QWidget *modeSwitch() const { return m_modeSwitch; }
    NeuField *multilineField() const { return m_multiline; }
    NeuDropdown *weightDropdown() const { return m_weight; }
    NeuDropdown *alignDropdown() const { return m_align; }
    naljepnice::ValueSlider *blockSizeSlider() const { return m_blockSize; }
    QList<NeuField *> rowFields() const { return m_rowFields; }
    QWidget *rowFontButton(int row) const;
    NeuField *repeatField() const { return m_repeat; }
    NeuField *skipField() const { return m_skip; }
    DsText *countNote() const { return m_countNote; }
    NeuDropdown *gridDropdown() const { return m_grid; }
    NeuDropdown *typeDropdown() const { return m_type; }
    DsText *remainingText() const { return m_remaining; }
    DsText *previewTitle() const { return m_previewTitle; }
    // Shown while the declaration does not fit its label as set.
    DsText *fitNote() const { return m_fitNote; }
    const QList<SheetPageArea *> &pageAreas() const;
    // The pill's five values in order: pages, per page, skipped, remaining, repeat.
    QStringList pillValues() const { return m_pillValues; }

    // "Prvi red" ... "Osmi red"; any other key as it is.
    static QString rowName(const QString &rowKey);

private:
    void buildSettings();
    void buildPreview();
    void arrange(bool wide);
    void refresh();
    QCoro::Task<void> openTypeEditor();
    QCoro::Task<void> openRowFontDialog(QString rowKey);

    DeclarationMakerServices m_services;
    std::unique_ptr<SheetMakerWidgetUi> m_ui;
    CustomLabelPreviewScreenState *m_state;

    QWidget *m_body = nullptr;
    bool m_wide = false;
    QWidget *m_settings = nullptr;
    QWidget *m_previewHeader = nullptr;
    SheetPageList *m_cardsWidget = nullptr;

    NeuIconAction *m_printAction = nullptr;
    QVBoxLayout *m_pillHost = nullptr;
    QWidget *m_pill = nullptr;
    QStringList m_pillValues;
    NeuSoftButton *m_print = nullptr;
    QVBoxLayout *m_modeHost = nullptr;
    QWidget *m_modeSwitch = nullptr;
    DsText *m_modeText = nullptr;
    int m_shownMode = -1;
    QWidget *m_blockSection = nullptr;
    QWidget *m_rowsSection = nullptr;
    NeuField *m_multiline = nullptr;
    NeuDropdown *m_weight = nullptr;
    NeuDropdown *m_align = nullptr;
    naljepnice::ValueSlider *m_blockSize = nullptr;
    QList<NeuField *> m_rowFields;
    QList<QWidget *> m_rowFontButtons;
    NeuField *m_repeat = nullptr;
    NeuField *m_skip = nullptr;
    DsText *m_countNote = nullptr; // why the counts cannot be printed
    NeuDropdown *m_grid = nullptr;
    naljepnice::ValueSlider *m_lineSpacing = nullptr;
    naljepnice::ValueSlider *m_offset = nullptr;
    DsText *m_remaining = nullptr;
    NeuDropdown *m_type = nullptr;
    DsText *m_previewTitle = nullptr;
    DsText *m_fitNote = nullptr;
};
