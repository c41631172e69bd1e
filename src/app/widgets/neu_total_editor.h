#pragma once
#include "utils/typed_amount.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class OneShotTimer;
class NeuSurface;
class TypedSinceShown;

struct NeuTotalEditorParams
{
    double value = 0;                        // the current total
    std::function<QString(double)> format;   // the caller's number format
    std::function<void(double)> onChanged;   // each accepted amount
    QColor cursorColor;
    double width = 140;
    double height = 40;
    int debounceMs = 400;
    QString hint = QStringLiteral("Novi ukupni");
};

// A small sunk box for typing a new positive total. Typed amounts are read
// as tesmor::TypedAmount reads them ("12,5" = "12.5", "1.234,50") and
// reported after a pause, at once on enter and when the box loses focus, but
// only once the user changed the text it showed; an unusable text is replaced
// by the current total when the box is left.
class NeuTotalEditor : public QWidget
{
    Q_OBJECT
public:
    explicit NeuTotalEditor(const NeuTotalEditorParams &p, QWidget *parent = nullptr);
    ~NeuTotalEditor() override;
    // While the box has focus nothing changes, so typing is never overwritten.
    void setParams(const NeuTotalEditorParams &p);
    const NeuTotalEditorParams &params() const { return m_p; }

    QLineEdit *lineEdit() const { return m_edit; }
    bool reportPending() const;
    // The timer of the pause after typing (a real one unless a test gives its own).
    void setDebounceTimer(std::unique_ptr<OneShotTimer> timer);
    NeuSurface *frame() const { return m_frame; }

    // The reading rule (any readable number) and the acceptance rule (above zero).
    static std::optional<double> _tryParse(const tesmor::TypedAmount &typed);
    static std::optional<double> accepted(const tesmor::TypedAmount &typed);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void _schedule(const QString &text);
    void report(double v);
    QString formatted(double v) const;
    void applyLook();

    NeuTotalEditorParams m_p;
    QLineEdit *m_edit;
    NeuSurface *m_frame;
    TypedSinceShown *m_typed;
    std::unique_ptr<OneShotTimer> m_debounce;
    double m_pending = 0;
};
