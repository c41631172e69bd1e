#pragma once
#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class DsText;
class LabelImportDialogState;
class NeuField;
class DsNeuButton;
class NeuPrimaryButton;
class NeuSoftButton;
class QListView;
class QStackedLayout;

// The rows of the import dialog that its filter lets through, as a list
// model; a row's check state is whether it is chosen for printing.
class LabelImportRowsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { SubtitleRole = Qt::UserRole + 1, SourceRowRole };
    explicit LabelImportRowsModel(LabelImportDialogState &state, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // Re-reads the state (after every change of it).
    void refresh();

private:
    LabelImportDialogState &m_state;
    QList<int> m_visible;
};

// The content of the import dialog: header, the import and choice buttons,
// the filter, the counter, the list of rows and "Odustani" / "Primijeni".
class LabelImportDialog : public QWidget
{
    Q_OBJECT
public:
    explicit LabelImportDialog(LabelImportDialogState &state, QWidget *parent = nullptr);

    QListView *list() const { return m_list; }
    LabelImportRowsModel *model() const { return m_model; }
    DsNeuButton *importButton() const { return m_import; }
    NeuSoftButton *checkAllButton() const { return m_checkAll; }
    NeuSoftButton *clearAllButton() const { return m_clearAll; }
    NeuField *filterField() const { return m_filter; }
    DsText *counter() const { return m_counter; }
    DsText *skippedLine() const { return m_skipped; }
    DsText *emptyText() const { return m_empty; }
    NeuPrimaryButton *applyButton() const { return m_apply; }
    NeuSoftButton *cancelButton() const { return m_cancel; }
    QWidget *closeButton() const { return m_close; }

    QSize sizeHint() const override;

signals:
    // true: "Primijeni"; false: "Odustani" or the close button.
    void finished(bool apply);

private:
    void sync();

    LabelImportDialogState &m_state;
    LabelImportRowsModel *m_model;
    QListView *m_list;
    DsNeuButton *m_import;
    NeuSoftButton *m_checkAll;
    NeuSoftButton *m_clearAll;
    NeuField *m_filter;
    DsText *m_counter;
    DsText *m_skipped;
    DsText *m_empty;
    QStackedLayout *m_listOrEmpty;
    NeuPrimaryButton *m_apply;
    NeuSoftButton *m_cancel;
    QWidget *m_close;
};

// Shows the dialog modally over a dark barrier (a press on it cancels) and
// answers true only for "Primijeni".
QCoro::Task<bool> showLabelImportDialog(const QWidget *context, LabelImportDialogState &state);
// The dialog shown last, while it is open (for tests).
LabelImportDialog *currentLabelImportDialog();
