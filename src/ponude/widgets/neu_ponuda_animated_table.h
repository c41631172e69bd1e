#pragma once
// The item table of the offer editor: a header, one animated row per item,
// and a footer with the item count, the MPC sum and the three ways of
// re-pricing every item at once (a new sum, a percentage, back to the prices
// the items were added with). Its figures are read from the editor's state
// at every sync(); rows are kept per item and only repainted.
#include "app/widgets/guarded_page.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class DsText;
class QFont;
class NeuTotalEditor;
class NovaPonudaScreenState;
class PonudaStavka;
class QBoxLayout;
class QLineEdit;
class QTimer;
class QVariantAnimation;
class QVBoxLayout;
class TypedSinceShown;
class TesmorPressable;
class TesmorSegmentedPill;

namespace ponuda_table {

// The widest text of each of the seven columns (heading included), with the
// cell's inset: the table cuts its columns from these so that no figure and
// no heading is cut short.
struct ColumnPlan
{
    std::array<double, 7> natural{};
    bool operator==(const ColumnPlan &) const = default;
};

// The seven cell rectangles of a row or of the header, `w` wide and `h` high.
QList<QRectF> columnRects(double w, double h, const ColumnPlan &plan);
QStringList headerLabels();
QFont headerFont();
QFont cellFont();

// One row: the item's figures painted in the header's columns, the delete
// button at the end, a warning look for a margin below the minimum, and the
// item's tooltip after the mouse has rested on it.
class NeuRow : public QWidget
{
    Q_OBJECT
public:
    NeuRow(std::shared_ptr<PonudaStavka> stavka, std::function<void()> onDelete,
           std::shared_ptr<const ColumnPlan> plan, QWidget *parent = nullptr);
    // Reads the item again; repaints only when something shown changed.
    void setFigures(double udio, bool warning);
    // Fades and slides in from 2 % of the width (ease-out cubic).
    void animateIn(int ms = 300);

    const std::shared_ptr<PonudaStavka> &stavka() const { return m_stavka; }
    QStringList cellTexts() const { return m_cells; }
    // Where each cell's text is drawn.
    QList<QRectF> cellRects() const;
    // Each cell's text width with its inset.
    const std::array<double, 7> &cellWidths() const { return m_cellWidths; }
    bool warning() const { return m_warning; }
    bool hovered() const { return m_hover; }
    TesmorPressable *deleteButton() const { return m_delete; }
    double entrance() const { return m_entrance; }
    QTimer *tooltipTimer() const { return m_tipTimer; }

    static constexpr int kHeight = 44;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    bool event(QEvent *e) override;

private:
    void showTip();

    std::shared_ptr<PonudaStavka> m_stavka;
    std::shared_ptr<const ColumnPlan> m_plan;
    QStringList m_cells;
    std::array<double, 7> m_cellWidths{};
    bool m_warning = false;
    bool m_hover = false;
    double m_entrance = 1;
    TesmorPressable *m_delete;
    QTimer *m_tipTimer;
    QVariantAnimation *m_anim = nullptr;
};

// The row drawn while an item leaves: red texts in an error-bordered card,
// collapsing and fading out together.
class RemovedRow : public QWidget
{
    Q_OBJECT
public:
    RemovedRow(const PonudaStavka &item, std::shared_ptr<const ColumnPlan> plan, QWidget *parent = nullptr);
    void animateOut(int ms);
    QStringList cellTexts() const { return m_cells; }
    // Where each cell's text is drawn: code, name, quantity, MPC and amount
    // in the table's columns.
    QList<QRectF> cellRects() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QStringList m_cells;
    std::shared_ptr<const ColumnPlan> m_plan;
    double m_t = 0;
    int m_startHeight = NeuRow::kHeight;
};

// The percent field of the re-pricing control.
class NeuPercentEditor : public QWidget
{
    Q_OBJECT
public:
    NeuPercentEditor(const leave_guard::GuardedPage &form, std::function<bool(double)> onApply,
                     QWidget *parent = nullptr);
    QLineEdit *lineEdit() const { return m_ctrl; }
    std::optional<double> lastApplied() const { return m_lastApplied; }
    void _commit();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    std::function<bool(double)> m_onApply;
    QLineEdit *m_ctrl;
    TypedSinceShown *m_typed;
    std::optional<double> m_lastApplied;
};

enum class MpcAdjustMode { manual, percent };

// "Ručno" (a new sum of MPCs) or "%" (a percentage), cross-fading between
// the two editors; each starts afresh when it is shown again.
class MpcAdjuster : public QWidget
{
    Q_OBJECT
public:
    MpcAdjuster(const leave_guard::GuardedPage &form, std::function<void(double)> onApplyTotal,
                std::function<bool(double)> onApplyPercent, QWidget *parent = nullptr);
    void setTotal(double total);
    MpcAdjustMode mode() const { return m_mode; }
    void setMode(MpcAdjustMode m);
    TesmorSegmentedPill *selector() const { return m_selector; }
    NeuTotalEditor *totalEditor() const;
    NeuPercentEditor *percentEditor() const { return m_percent; }

private:
    void buildEditor();

    leave_guard::GuardedPage m_form; // handed to the percent editor it builds
    std::function<void(double)> m_onApplyTotal;
    std::function<bool(double)> m_onApplyPercent;
    MpcAdjustMode m_mode = MpcAdjustMode::manual;
    double m_totalValue = 0;
    TesmorSegmentedPill *m_selector;
    QWidget *m_editorHost;
    QPointer<NeuTotalEditor> m_total;
    QPointer<NeuPercentEditor> m_percent;
};

} // namespace ponuda_table

class NeuPonudaAnimatedTable : public QWidget
{
    Q_OBJECT
public:
    // `onPercentRefused` shows the error of a percent of -100 or less.
    // Built by the offer page, whose leave check counts what its rows hold.
    NeuPonudaAnimatedTable(const leave_guard::GuardedPage &form, NovaPonudaScreenState &state,
                           std::function<void(const QString &)> onPercentRefused, QWidget *parent = nullptr);

    // Brings rows and footer in line with the state: new items get a row
    // (animated once the table is on screen), gone items lose theirs.
    void sync();
    // The editor removes the row at `index` with the leaving animation.
    void removeRowAnimated(int index, std::shared_ptr<const PonudaStavka> item, int ms = 350);

    QList<ponuda_table::NeuRow *> rows() const { return m_rows; }
    ponuda_table::MpcAdjuster *adjuster() const { return m_adjuster; }
    TesmorPressable *resetButton() const { return m_reset; }
    QString countText() const;
    QString sumText() const;
    QWidget *header() const { return m_header; }
    // Where each heading is drawn.
    QList<QRectF> headerCellRects() const;
    int removingRows() const;

    static QString _recalculateRefusedText() { return QStringLiteral("Neispravan postotak. Dozvoljeno je vise od -100%."); }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void layoutFooter();
    // The columns follow the widest texts: headings and every row's cells.
    void updatePlan();

    NovaPonudaScreenState &m_state;
    std::function<void(const QString &)> m_onPercentRefused;
    std::shared_ptr<ponuda_table::ColumnPlan> m_plan;
    QWidget *m_header;
    QVBoxLayout *m_list;
    QList<ponuda_table::NeuRow *> m_rows;
    bool m_shownOnce = false;
    QWidget *m_footer;
    QBoxLayout *m_footerLayout;
    DsText *m_count;
    DsText *m_sum;
    ponuda_table::MpcAdjuster *m_adjuster;
    TesmorPressable *m_reset;
};
