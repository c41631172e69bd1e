#pragma once
#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "naljepnice/models/label_item.h"

class LabelPreviewScreenState;
class OneShotTimer;
class TypeAheadField;

// The shelf-label maker's search field ("SKU ili naziv"): suggestions from
// the stock roll-up 300 ms after the last keystroke, a chosen suggestion or
// Enter adds the article to the labels, and the field empties once it is
// added.
class LabelSearchField : public QWidget
{
    Q_OBJECT
public:
    explicit LabelSearchField(LabelPreviewScreenState &state, QWidget *parent = nullptr);
    TypeAheadField *typeAhead() const { return m_field; }
    // The rows of the list now shown, in its order.
    const QList<LabelItem> &shownRows() const { return m_shown; }
    void setDebounceTimer(std::unique_ptr<OneShotTimer> timer);

private:
    void syncText();

    QPointer<LabelPreviewScreenState> m_state;
    TypeAheadField *m_field;
    QList<LabelItem> m_shown;
};
