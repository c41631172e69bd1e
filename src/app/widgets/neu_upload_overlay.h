#pragma once
#include "app/widgets/focus_keeper.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class NeuSoftButton;
class QVariantAnimation;

// A blurred, darkened layer over its parent with a card showing a spinner, a
// status text and, when known, the progress. It takes all input while shown.
class NeuUploadOverlay : public QWidget
{
    Q_OBJECT
public:
    // The one way a busy layer is made, over `parent` (hidden until
    // setState shows it): the function that calls it is walked by the busy
    // layers' key test, which a layer built any other way would escape.
    static NeuUploadOverlay *create(QWidget *parent);
    void setState(bool visible, const QString &message, std::optional<double> progress);
    // A job the user may stop: an "Odustani" button under the progress (and
    // Escape) runs `onCancel`; an empty one takes the button away.
    void setCancel(std::function<void()> onCancel);
    NeuSoftButton *cancelButton() const { return m_cancel; }

    bool overlayVisible() const { return m_visible; }
    QString message() const { return m_message; }
    std::optional<double> progress() const { return m_progress; }
    // "50%" for 0.5; empty when no progress is known.
    static QString percentText(std::optional<double> progress);
    static double fraction(std::optional<double> progress);
    double entrance() const { return m_entrance; }
    QRectF cardRect() const;
    QRectF barRect() const;

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    // While it shows, Tab and Shift+Tab stay on it and its "Odustani", as in
    // a dialog: the screen beneath takes no keys.
    bool focusNextPrevChild(bool next) override;

private:
    explicit NeuUploadOverlay(QWidget *parent);
    void fitParent();
    void grabBackdrop();
    void placeCancel();

    bool m_visible = false;
    // Where the keyboard was when the layer appeared: it goes back there.
    FocusPlace m_return;
    QString m_message;
    std::optional<double> m_progress;
    double m_entrance = 1;
    double m_spin = 0;
    QVariantAnimation *m_enter;
    QVariantAnimation *m_spinner;
    QImage m_backdrop;
    std::function<void()> m_onCancel;
    NeuSoftButton *m_cancel = nullptr;
};
