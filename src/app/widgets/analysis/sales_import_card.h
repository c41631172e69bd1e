#pragma once
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class DsText;
class NeuIconAction;
struct SalesImport;
class TesmorPrimaryButton;
namespace analysis_ui {
class Spinner;
}

// The card through which the analysis screens start imports and show their
// import history. It knows no record type: the screen reads each value of a
// record through an accessor (`SalesImportCard::tilesOf`) and gets every
// action back through a callback.
class SalesImportCard : public QWidget
{
    Q_OBJECT
public:
    // One import as the card shows it.
    struct Tile
    {
        qint64 id = 0;
        QString name;
        std::optional<QString> periodFrom;
        std::optional<QString> periodTo;
        qint64 workingDays = 0;
        qint64 lineCount = 0;
        qint64 uniqueArticles = 0;
        // What its deletion takes besides its own lines (other imports'
        // documents it replaced), said in the question; empty when nothing.
        QString deletionNote;
        // The lines of its file that were not stored (shown when any).
        qint64 skippedLines = 0;
    };
    template <typename T> struct Accessors
    {
        std::function<qint64(const T &)> id;
        std::function<QString(const T &)> name;
        std::function<std::optional<QString>(const T &)> periodFrom;
        std::function<std::optional<QString>(const T &)> periodTo;
        std::function<qint64(const T &)> workingDays;
        std::function<qint64(const T &)> lineCount;
        std::function<qint64(const T &)> uniqueArticles;
        std::function<QString(const T &)> deletionNote; // may be empty
        std::function<qint64(const T &)> skippedLines; // none: 0
    };
    template <typename T> static QList<Tile> tilesOf(const std::vector<T> &items, const Accessors<T> &a)
    {
        QList<Tile> out;
        for (const T &i : items)
            out.append(Tile{a.id(i), a.name(i), a.periodFrom(i), a.periodTo(i), a.workingDays(i), a.lineCount(i),
                            a.uniqueArticles(i), a.deletionNote ? a.deletionNote(i) : QString(),
                            a.skippedLines ? a.skippedLines(i) : 0});
        return out;
    }

    struct Params
    {
        QList<Tile> items;
        bool importsLoading = false;
        bool busy = false;
        bool uploading = false;
        std::function<void()> onRefresh;
        std::function<void()> onPickFile;
        std::function<QString(const QString &)> formatDate;
        std::function<QCoro::Task<void>(QStringList)> onDroppedPaths;
        std::function<QCoro::Task<void>(qint64)> onDelete;
        std::function<void()> onQuickImport;
        // "Nedovršeni uvozi": the imports started and never finished that
        // the user may take back.
        std::function<void()> onUnfinished;
        // Asks before a deletion (title, message); true deletes.
        std::function<QCoro::Task<bool>(QString, QString)> confirmDelete;
        QString title;
        QString quickImportLabel;
        QString hint;
        QString supportedFormats;
    };
    static constexpr int kMaxTiles = 8;

    explicit SalesImportCard(Params p, QWidget *parent = nullptr);
    void setParams(Params p);

    static bool isRealImport(const Tile &t);
    QList<Tile> realImports() const;
    QString counterText() const; // "8/23"; empty when no real import
    int tileCount() const { return m_tileCount; }
    NeuIconAction *refreshButton() const { return m_refresh; }
    NeuIconAction *unfinishedButton() const { return m_unfinished; }
    TesmorPrimaryButton *pickButton() const { return m_pick; }
    TesmorPrimaryButton *quickButton() const { return m_quick; }
    QWidget *uploadRow() const { return m_uploadRow; }
    bool dragOver() const { return m_dragOver; }
    QList<QWidget *> deleteButtons() const { return m_deleteButtons; }
    // The delete button's action: asks, then deletes (awaited).
    QCoro::Task<void> confirmDelete(Tile tile);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void rebuild();
    void restyleUploadRow();
    QWidget *tile(const Tile &t);

    Params m_p;
    bool m_dragOver = false;
    int m_tileCount = 0;
    NeuIconAction *m_refresh = nullptr;
    NeuIconAction *m_unfinished = nullptr;
    TesmorPrimaryButton *m_pick = nullptr;
    TesmorPrimaryButton *m_quick = nullptr;
    QWidget *m_uploadRow = nullptr;
    DsText *m_rowTitle = nullptr;
    DsText *m_rowHint = nullptr;
    QList<QWidget *> m_deleteButtons;
};

namespace analysis_ui {
// The import history of the retail or wholesale screen as the card shows it.
QList<SalesImportCard::Tile> importTiles(const std::vector<SalesImport> &imports);
} // namespace analysis_ui
