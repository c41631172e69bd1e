#pragma once
#include "app/widgets/neu_field.h"

class QVariantAnimation;

struct NeuNumberFieldParams
{
    QString label;
    QPointer<QWidget> nextFocus;
    std::function<void(const QString &)> onChanged;
    std::function<void()> onEditingComplete;
    bool error = false;
    bool warning = false;
};

// A NeuField for decimal numbers with a status dot at its top right that
// fades in to flag an error (error colour) or a warning (orange).
class NeuNumberField : public QWidget
{
    Q_OBJECT
public:
    explicit NeuNumberField(const NeuNumberFieldParams &p, QWidget *parent = nullptr);
    void setParams(const NeuNumberFieldParams &p);

    NeuField *field() const { return m_field; }
    QString text() const { return m_field->text(); }
    void setText(const QString &t) { m_field->setText(t); }

    QColor statusColor() const;
    double dotOpacity() const; // where the dot is going (1 or 0)
    QRect dotRect() const;

protected:
    void resizeEvent(QResizeEvent *) override;
    void changeEvent(QEvent *e) override;

private:
    NeuFieldParams fieldParams() const;
    void placeDot();

    NeuNumberFieldParams m_p;
    NeuField *m_field;
    QWidget *m_dot;
    QVariantAnimation *m_fade;
    double m_opacity = 0;
    double m_target = 0;
    friend class NeuNumberDot;
};
