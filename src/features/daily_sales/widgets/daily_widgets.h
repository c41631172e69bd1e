#pragma once
#include <QCoro/QCoroTask>

// Starts a view-model operation without waiting for it: it runs on by itself
// and reports through the view model's state (the operations catch their own
// failures).
template <typename T> void launch(QCoro::Task<T> &&task)
{
    QCoro::Task<T> running = std::move(task);
    Q_UNUSED(running);
}
