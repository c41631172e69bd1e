#pragma once
#include "features/primke/models/primke_models.h"
#include "features/primke/utils/primke_view_logic.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;
class PrimkeUploadRow;

// The first card of the receipts screen: a header with a refresh action, the
// upload row (pick, drop, quick import) and one tile per imported year with
// its delete action. It keeps no data: setInputs() rebuilds it.
class PrimkeImportCard : public QWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        std::vector<PrimkeImport> imports;
        bool loading = false;
        bool busy = false;
        bool uploading = false;
        std::function<void()> onRefresh;
        std::function<void()> onPickFile;
        std::function<void(QStringList)> onDropPaths;
        std::function<void(qint64)> onDeleteYear;
        std::function<void()> onQuickImport;
        // "Nedovršeni uvozi": uploads started and never finished that the
        // user may take back.
        std::function<void()> onUnfinished;
    };
    explicit PrimkeImportCard(QWidget *parent = nullptr);
    void setInputs(Inputs in);

    PrimkeUploadRow *uploadRow() const { return m_row; }
    // The shown tiles' titles ("Godina 2024") and the count text ("3/3").
    QStringList tileTitles() const { return m_tileTitles; }
    QString countText() const { return m_countText; }

    // Asks "Obrisati godinu …?", saying what the year holds; true only when
    // confirmed.
    static QCoro::Task<bool> confirmDelete(const QWidget *context, primke::YearTile tile);

private:
    Inputs m_in;
    bool m_built = false; // set by the first setInputs
    QWidget *m_header;
    PrimkeUploadRow *m_row;
    QWidget *m_years;
    QVBoxLayout *m_yearsLayout;
    QStringList m_tileTitles;
    QString m_countText;
};

// The row through which a file comes in: highlighted while files are
// dragged over it; a drop runs the drop action (or opens the chooser).
class PrimkeUploadRow : public QWidget
{
    Q_OBJECT
public:
    explicit PrimkeUploadRow(QWidget *parent = nullptr);
    void setInputs(bool busy, std::function<void()> onPick, std::function<void(QStringList)> onDrop,
                   std::function<void()> onQuick);
    bool dragging() const { return m_dragging; }
    QWidget *pickButton() const { return m_pick; }
    QWidget *quickButton() const { return m_quick; }

protected:
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragLeaveEvent(QDragLeaveEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    void rebuild();
    bool m_busy = false;
    bool m_dragging = false;
    std::function<void()> m_onPick;
    std::function<void(QStringList)> m_onDrop;
    std::function<void()> m_onQuick;
    QWidget *m_pick = nullptr;
    QWidget *m_quick = nullptr;
};
