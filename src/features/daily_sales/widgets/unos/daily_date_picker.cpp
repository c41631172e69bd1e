/*
 * Asks for a day in a modal calendar without blocking the caller. The coroutine builds the dialog,
 * opens it and suspends until it finishes, then returns what the finished handler stored. The
 * dialog deletes itself on closing, so the result lives outside it in a shared optional.
 */
#include "features/daily_sales/widgets/unos/daily_date_picker.h"

#include "app/theme/tesmor_material_theme.h"

#include <QCalendarWidget>
#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

QCoro::Task<std::optional<QDate>> pickDailyDate(QWidget *context, QDate first, QDate initial, QDate last)
{
    QPointer<QDialog> dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("DailyDatePicker"));
    dialog->setWindowTitle(QStringLiteral("Odaberi datum"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *col = new QVBoxLayout(dialog);
    auto *cal = new QCalendarWidget;
    cal->setLocale(QLocale(QLocale::Croatian, QLocale::Croatia));
    cal->setFirstDayOfWeek(Qt::Monday);
    cal->setGridVisible(false);
    cal->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    cal->setDateRange(first, last);
    // std::clamp needs first to be no later than last. With a range of 1 to 10 March, an initial
    // 12 March opens on the 10th.
    cal->setSelectedDate(std::clamp(initial, first, last));
    cal->setFont(TesmorMaterialTheme::font(13, 500));
    col->addWidget(cal);
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("Odustani"), QDialogButtonBox::RejectRole);
    buttons->addButton(QStringLiteral("U redu"), QDialogButtonBox::AcceptRole);
    col->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Double-clicking a day or pressing Enter on it accepts at once, like "U redu".
    QObject::connect(cal, &QCalendarWidget::activated, dialog, &QDialog::accept);
    // The choice is read when the dialog finishes, before it goes away.
    auto picked = std::make_shared<std::optional<QDate>>();
    // Connected before the co_await below attaches to the same signal, so the choice is stored
    // before the coroutine resumes. A dismissed dialog leaves the optional empty.
    QObject::connect(dialog, &QDialog::finished, dialog, [picked, cal](int result) {
        if (result == QDialog::Accepted)
            *picked = cal->selectedDate();
    });
    dialog->setModal(true);
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    co_return *picked;
}
