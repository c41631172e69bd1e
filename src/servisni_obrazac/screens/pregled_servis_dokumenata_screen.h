#pragma once
#include "core/files/desktop_opener.h"
#include "servisni_obrazac/vm/pregled_servisa_vm.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

class ListLoadFailure;
class NeuField;
class NeuIconAction;
class NeuServisDocCard;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class QGridLayout;
class TesmorMetricChip;
class Preferences;
class ServisApi;
class UserActivityLogger;

// "Servisni dokumenti": the signed-in user's service documents, searched on
// the server, narrowed by two switches and a period, sorted, with details,
// the PDF and deletion on each card.
class PregledServisDokumenataScreen : public QWidget, public PregledServisaUi
{
    Q_OBJECT
public:
    // Without an opener the system's default application opens PDFs.
    PregledServisDokumenataScreen(ServisApi &api, Preferences &prefs, UserActivityLogger &logger,
                                  FileOpener opener = {}, QWidget *parent = nullptr);
    ~PregledServisDokumenataScreen() override;

    PregledServisaVM *vm() const { return m_vm; }
    NeuField *searchField() const { return m_search; }
    NeuIconAction *sortButton() const { return m_sort; }
    NeuIconAction *refreshButton() const { return m_refresh; }
    TesmorMetricChip *pdfChip() const { return m_pdfChip; }
    TesmorMetricChip *warrantyChip() const { return m_warrantyChip; }
    // 0 spinner, 1 empty list, 2 list, 3 no user, 4 a failed load.
    int contentIndex() const;
    // The cards built so far (they are built as the list scrolls).
    QList<NeuServisDocCard *> cards() const;
    QString periodText() const;

    void _showSortMenu();
    QCoro::Task<void> _pickRange();

    // PregledServisaUi
    void showSnack(const QString &message, ServisSnack kind) override;
    QCoro::Task<std::optional<bool>> confirmDelete(QString label) override;
    QCoro::Task<void> showDetails(qint64 id) override;

signals:
    // A details page opened from here has gone.
    void detailsClosed();

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void rebuild();
    void rebuildCards();
    void buildMoreCards();
    void placeFilterBar();

    ServisApi &m_api;
    Preferences &m_prefs;
    FileOpener m_opener;
    ListLoadFailure *m_failure = nullptr;
    PregledServisaVM *m_vm;
    NeuField *m_search;
    NeuIconAction *m_sort;
    NeuIconAction *m_refresh;
    NeuIconAction *m_range;
    NeuIconAction *m_clear;
    TesmorMetricChip *m_pdfChip;
    TesmorMetricChip *m_warrantyChip;
    QWidget *m_pillSlot;
    QWidget *m_pill = nullptr;
    QString m_shownPeriod;
    QWidget *m_filterHost;
    QGridLayout *m_filterGrid;
    QWidget *m_chipsRow;
    QWidget *m_buttonsRow;
    int m_filterRows = -1;
    QStackedLayout *m_content;
    QScrollArea *m_scroll;
    QVBoxLayout *m_list;
    QList<ServisForm> m_shownRows;
    QList<QPointer<NeuServisDocCard>> m_cards;
};
