#pragma once
#include <QList>
#include <QPointer>
#include <QWidget>

class CustomLabelTypesState;
class NeuField;
class NeuPrimaryButton;
class Preferences;
class QVBoxLayout;
class UserActivityLogger;
class WidthSwitch;

// "Prilagođene naljepnice": the form that adds a label sheet type of the
// user's own, and the list of all types (the built-in ones locked, each
// custom one with its delete button). Pushed as a page over either maker.
class CustomLabelTypeScreen : public QWidget
{
    Q_OBJECT
public:
    CustomLabelTypeScreen(Preferences &prefs, UserActivityLogger &logger, QWidget *parent = nullptr);

    CustomLabelTypesState *state() const { return m_state; }
    // The five fields: name, width, height, horizontal and vertical margin.
    const QList<NeuField *> &fields() const { return m_fields; }
    NeuPrimaryButton *saveButton() const { return m_save; }
    QWidget *clearButton() const { return m_clear; }
    // The delete button of the custom row `index`.
    QWidget *deleteButton(int index) const;
    QWidget *listSection() const { return m_listSection; }
    bool twoColumns() const;
    // What the layout is chosen by: one column below 980, two from 980.
    QWidget *body() const;

private:
    void arrange(bool wide);
    void refresh();
    void add();
    void clearFields();

    CustomLabelTypesState *m_state;
    QList<NeuField *> m_fields;
    NeuPrimaryButton *m_save = nullptr;
    QWidget *m_clear = nullptr;
    QWidget *m_header = nullptr;
    QVBoxLayout *m_pillHost = nullptr;
    QWidget *m_addSection = nullptr;
    QWidget *m_listSection = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QList<QPointer<QWidget>> m_deleteButtons;
    WidthSwitch *m_columns = nullptr;
};
