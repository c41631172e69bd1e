#pragma once
#include "core/offers/ponuda_stavka.h"

#include <QString>
#include <QWidget>
#include <functional>

class QLineEdit;

// One row of the item table: the edit button, the texts, the editable cells
// (bound to the item's own texts) and the computed columns; tinted while the
// item is negative.
class PregledStavkiRow : public QWidget
{
    Q_OBJECT
public:
    enum Column { kolicina, nabavna, rabat, pdv, marza, kupcevRabat, ruc, mpc, columnCount };
    PregledStavkiRow(const PonudaStavka &item, bool unlocked, QWidget *parent = nullptr);
    QLineEdit *cell(Column c) const { return m_cells[c]; }
    QLineEdit *noteCell() const { return m_note; }
    QWidget *editButton() const { return m_edit; }
    bool negativeTint() const { return m_negative; }
    QString cellText(Column c) const;
    QString mpcTotalText() const;
    QString rucTotalText() const;
    // The column titles above the rows, in the rows' widths.
    static QWidget *headerRow();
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
    QWidget *m_mpcTotal = nullptr;
    QWidget *m_rucTotal = nullptr;
    bool m_unlocked;
    bool m_negative = false;
};
