#pragma once
#include "app/widgets/guarded_page.h"
#include "core/offers/ponuda_stavka.h"

#include <QString>
#include <QWidget>
#include <functional>

class QLineEdit;

// The columns that name a row (Uredi, Šifra, Naziv), kept in view at the
// left of the table while it scrolls sideways: laid over the row at the
// scrolled distance, on the card's colour, so the cells scrolled under it
// are hidden and an item being edited far to the right stays named.
class FrozenLead : public QWidget
{
    Q_OBJECT
public:
    FrozenLead(QWidget *row, const QList<QWidget *> &cells, int leftMargin, int spacing);
    // How far the table is scrolled sideways.
    void setOffset(int offset);
    int offset() const { return m_offset; }
    // The width it takes at the row's left, its margin included.
    int leadWidth() const { return m_width; }
    // What stands in the row's layout in its place.
    QWidget *placeholder() const { return m_placeholder; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    void place();
    int m_offset = 0;
    int m_width = 0;
    QWidget *m_placeholder = nullptr;
};

// One row of the item table: the edit button, the texts, the editable cells
// (bound to the item's own texts) and the computed columns; tinted while the
// item is negative.
class PregledStavkiRow : public QWidget
{
    Q_OBJECT
public:
    enum Column { kolicina, nabavna, rabat, pdv, marza, kupcevRabat, ruc, mpc, columnCount };
    // Built by the offer details page, whose leave check counts its edits.
    PregledStavkiRow(const leave_guard::GuardedPage &form, const PonudaStavka &item, bool unlocked,
                     QWidget *parent = nullptr);
    QLineEdit *cell(Column c) const { return m_cells[c]; }
    QLineEdit *noteCell() const { return m_note; }
    QWidget *editButton() const { return m_edit; }
    FrozenLead *lead() const { return m_lead; }
    bool negativeTint() const { return m_negative; }
    QString cellText(Column c) const;
    QString mpcTotalText() const;
    QString rucTotalText() const;
    // The column titles above the rows, in the rows' widths.
    static QWidget *headerRow();
    // Sizes the computed columns (MPC and RUC in all) of `header` and every
    // row alike to the widest of their figures, never below their own width.
    static void fitTotals(QWidget *header, const QList<PregledStavkiRow *> &rows);
    // Rewrites the cells from the item's texts, except the one with focus.
    void refresh(const PonudaStavka &item);

    std::function<void(Column, const QString &)> onCellEdited;
    std::function<void()> onEdit;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QLineEdit *m_cells[columnCount] = {};
    QWidget *m_labels[columnCount] = {};
    QLineEdit *m_note = nullptr;
    QWidget *m_edit = nullptr;
    FrozenLead *m_lead = nullptr;
    QWidget *m_mpcTotal = nullptr;
    QWidget *m_rucTotal = nullptr;
    bool m_unlocked;
    bool m_negative = false;
};
