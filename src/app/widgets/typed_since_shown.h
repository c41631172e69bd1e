#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

class QLineEdit;

// Whether the user changed a line edit's text since the program last wrote
// it. A field that hands its figure over when it is left or on Enter asks
// `edited()` first, so passing through it with Tab, or typing and then
// restoring what it showed, changes no figure: a shown total rounded to the
// cent must not be taken back as a new total. It follows every setText of the
// program by itself.
class TypedSinceShown : public QObject
{
    Q_OBJECT
public:
    explicit TypedSinceShown(QLineEdit *edit);

    bool edited() const;

private:
    QPointer<QLineEdit> m_edit;
    QString m_shown;
};
