#pragma once
#include "app/widgets/mouse_through.h"
#include "app/widgets/neu_field.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class NeuSurface;
class NeuIconBox;
class ShadowOverlay;
class QLineEdit;
class QToolButton;

struct TesmorNeuTextFieldParams
{
    QString hint;
    QString icon;
    QWidget *suffix = nullptr; // trailing button; the field takes it over
    TesmorInputAction textInputAction = TesmorInputAction::automatic;
    std::function<void(const QString &)> onSubmitted;
    QStringList autofillHints; // kept for the platform; nothing on this desktop reads them
    bool obscureText = false;
    bool enabled = true;
    QPointer<QWidget> nextFocus;
    std::function<void(const QString &)> onChanged;
};

// The larger field of the login screen and the support dialog: a hint
// instead of a label, an icon box at the left and a shadow while hovered.
class TesmorNeuTextField : public QWidget
{
    Q_OBJECT
public:
    explicit TesmorNeuTextField(const TesmorNeuTextFieldParams &p, QWidget *parent = nullptr);
    // The line edit's focus-out while children are torn down must not reach
    // this half-destroyed filter.
    ~TesmorNeuTextField() override;
    void setParams(const TesmorNeuTextFieldParams &p);
    const TesmorNeuTextFieldParams &params() const { return m_p; }

    QString text() const;
    void setText(const QString &t);
    QLineEdit *lineEdit() const { return m_edit; }
    bool hovered() const { return m_hovered; }
    bool hasFocus_() const { return m_hasFocus; }
    // The hover shadow is drawn while hovered, enabled and not focused.
    bool showsHoverShadow() const { return m_hovered && m_p.enabled && !m_hasFocus; }
    NeuSurface *surface() const { return m_surface; }
    // Where the field is seen, in its own coordinates (without the shadow room).
    QRectF faceRect() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void changeEvent(QEvent *e) override;
    bool event(QEvent *e) override;

private:
    void apply();
    void applyLook();
    void placeIconBox();

    TesmorNeuTextFieldParams m_p;
    NeuSurface *m_surface;
    QWidget *m_iconAnchor;
    ShadowOverlay *m_iconOverlay = nullptr;
    QPointer<NeuIconBox> m_iconBox;
    QLineEdit *m_edit;
    QPointer<QWidget> m_suffix;
    QWidget *m_row;
    bool m_hovered = false;
    bool m_hasFocus = false;
    MouseThrough m_through;
};

struct TesmorNeuPasswordFieldParams
{
    QString hint = QStringLiteral("Lozinka");
    TesmorInputAction textInputAction = TesmorInputAction::done;
    std::function<void(const QString &)> onSubmitted;
    bool enabled = true;
    QStringList autofillHints{QStringLiteral("password")};
    std::function<void(const QString &)> onChanged;
};

// The password field of the login screen: a lock icon and an eye button
// that shows or hides the characters.
class TesmorNeuPasswordField : public TesmorNeuTextField
{
    Q_OBJECT
public:
    explicit TesmorNeuPasswordField(const TesmorNeuPasswordFieldParams &p = {}, QWidget *parent = nullptr);
    void setPasswordParams(const TesmorNeuPasswordFieldParams &p);
    bool obscured() const { return m_obscured; }
    QToolButton *eyeButton() const { return m_eye; }

protected:
    void changeEvent(QEvent *e) override;

private:
    void rebuild();
    void paintEye();

    TesmorNeuPasswordFieldParams m_pp;
    bool m_obscured = true;
    QToolButton *m_eye = nullptr;
};
