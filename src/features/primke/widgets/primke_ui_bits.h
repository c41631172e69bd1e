#pragma once
// Small painted pieces the receipts screens share: the tinted section panel,
// the loading pill and the soft text of the tables.
#include "app/widgets/ds_color.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

class NeuSurface;

namespace primke_ui {

// A raised panel (corner 18, depth 6, hairline border) around `child`; with a
// tint the base colour takes it at (18 dark, 12 light) × strength of 255.
NeuSurface *section(QWidget *child, std::optional<QColor> tint = std::nullopt, double strength = 1.0,
                    bool flat = false, QWidget *parent = nullptr);
// Alpha of the tint over the base: b × strength rounded, within 0..40.
int tintAlpha(bool dark, double strength);

// A sunk pill with a turning spinner and a text ("Učitavam primku…").
class LoadingPill : public QWidget
{
    Q_OBJECT
public:
    explicit LoadingPill(QString text, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void timerEvent(QTimerEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    QString m_text;
    int m_timer = 0;
    int m_angle = 0;
};

// The icon-and-text error panel with a retry button ("Pokušaj ponovno").
QWidget *errorSection(const QString &text, std::function<void()> retry, QWidget *parent = nullptr);

// The on-surface text colour at alpha 230 (text) or 160 (muted).
QColor textColor(const QWidget *w, bool muted = false);
// The same, read when the text paints.
ColorFn bodyText();
ColorFn mutedText();

} // namespace primke_ui
