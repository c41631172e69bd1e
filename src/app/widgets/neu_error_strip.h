#pragma once
#include <QString>
#include <QWidget>

class DsText;

// An error shown under a screen's body, in at most two lines.
class NeuErrorStrip : public QWidget
{
    Q_OBJECT
public:
    explicit NeuErrorStrip(QWidget *parent = nullptr);
    void setMessage(const QString &message);
    QString message() const;

private:
    DsText *m_text;
};
