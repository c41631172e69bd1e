// The wheel over a control that does not hold the keyboard scrolls the page:
// every kind of control a wheel could change (drop-downs, number and date
// boxes, sliders, the design system's own) takes no focus from the wheel and
// keeps its value, while the page around it scrolls; once the user has put
// the focus on it, the wheel changes it. Scroll bars keep the wheel.
#include "app/widgets/neu_dropdown.h"
#include "app/widgets/neu_slider.h"
#include "app/widgets/wheel_guard.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>

namespace {

// A control of one kind: the widget, what it shows as its value, and where
// the wheel reaches it (a box's editor, a drop-down itself).
struct Control
{
    QWidget *widget = nullptr;
    std::function<QString()> value;
    QWidget *focusTarget = nullptr;
};
using Make = std::function<Control(QWidget *parent)>;

QStringList entries() { return {QStringLiteral("F-01"), QStringLiteral("F-22"), QStringLiteral("Polica")}; }

// A wheel turn as the window system delivers it, under the cursor at the
// middle of `w` (spontaneous: the toolkit then gives the focus by policy).
void turnWheelOver(QWidget *w)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&e);
    qApp->notify(w, &e);
}

} // namespace

class TstWheelGuard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { wheelOnlyForFocusedControls(); }

    void wheelScrollsThePageUnlessFocused_data()
    {
        QTest::addColumn<Make>("make");
        QTest::newRow("QComboBox") << Make([](QWidget *parent) {
            auto *c = new QComboBox(parent);
            c->addItems(entries());
            return Control{c, [c] { return c->currentText(); }, c};
        });
        QTest::newRow("NeuDropdown") << Make([](QWidget *parent) {
            auto *d = new NeuDropdown(QStringLiteral("sell"), parent);
            d->setEntries({{QStringLiteral("F-01"), QStringLiteral("0")}, {QStringLiteral("F-22"), QStringLiteral("1")}},
                          QStringLiteral("0"), QStringLiteral("sell"));
            return Control{d, [d] { return d->combo()->currentText(); }, d->combo()};
        });
        QTest::newRow("QSpinBox") << Make([](QWidget *parent) {
            auto *s = new QSpinBox(parent);
            s->setRange(0, 100);
            s->setValue(50);
            return Control{s, [s] { return s->text(); }, s};
        });
        QTest::newRow("QDoubleSpinBox") << Make([](QWidget *parent) {
            auto *s = new QDoubleSpinBox(parent);
            s->setRange(0, 100);
            s->setValue(50);
            return Control{s, [s] { return s->text(); }, s};
        });
        QTest::newRow("QDateEdit") << Make([](QWidget *parent) {
            auto *s = new QDateEdit(QDate(2026, 12, 16), parent);
            return Control{s, [s] { return s->text(); }, s};
        });
        QTest::newRow("QSlider") << Make([](QWidget *parent) {
            auto *s = new QSlider(Qt::Horizontal, parent);
            s->setRange(0, 100);
            s->setValue(50);
            return Control{s, [s] { return QString::number(s->value()); }, s};
        });
        QTest::newRow("NeuSlider") << Make([](QWidget *parent) {
            auto *s = new NeuSlider(parent);
            s->setRange(0, 100);
            s->setValue(50);
            return Control{s, [s] { return QString::number(s->value()); }, s};
        });
    }
    void wheelScrollsThePageUnlessFocused()
    {
        QFETCH(Make, make);
        QScrollArea area;
        area.resize(400, 300);
        auto *page = new QWidget;
        auto *v = new QVBoxLayout(page);
        const Control control = make(page);
        v->addWidget(control.widget);
        auto *elsewhere = new QSpinBox; // where the keyboard is
        v->addWidget(elsewhere);
        v->addSpacing(2000);
        area.setWidget(page);
        area.setWidgetResizable(true);
        area.show();
        QVERIFY(QTest::qWaitForWindowActive(&area));
        elsewhere->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(elsewhere->hasFocus());
        QVERIFY(wheelGuardedControl(control.focusTarget) != nullptr);

        const QString before = control.value();
        // Where the wheel lands: the deepest child under the cursor.
        QWidget *under = control.widget->childAt(control.widget->rect().center());
        turnWheelOver(under ? under : control.widget);
        QCOMPARE(control.value(), before);
        QVERIFY(elsewhere->hasFocus());
        QVERIFY2(area.verticalScrollBar()->value() > 0, "the page did not scroll");

        area.verticalScrollBar()->setValue(0);
        control.focusTarget->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(control.focusTarget->hasFocus());
        turnWheelOver(under ? under : control.widget);
        QVERIFY(control.value() != before);
        QCOMPARE(area.verticalScrollBar()->value(), 0);
    }

    // A scroll bar is no control the rule guards: the wheel moves it.
    void scrollBarsKeepTheWheel()
    {
        QScrollBar bar(Qt::Vertical);
        bar.setRange(0, 100);
        bar.resize(20, 200);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCOMPARE(wheelGuardedControl(&bar), nullptr);
        turnWheelOver(&bar);
        QVERIFY(bar.value() > 0);
    }
};

QTEST_MAIN(TstWheelGuard)
#include "tst_wheel_guard.moc"
