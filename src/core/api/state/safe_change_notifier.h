#pragma once
#include <QObject>

// Change notifier of the view models: after dispose() it never notifies, so a
// load that finishes after its screen has gone does no harm.
class SafeChangeNotifier : public QObject
{
    Q_OBJECT
public:
    explicit SafeChangeNotifier(QObject *parent = nullptr) : QObject(parent) {}

    void safeNotify()
    {
        if (!m_disposed)
            emit changed();
    }
    virtual void dispose()
    {
        m_disposed = true;
        disconnect(this, &SafeChangeNotifier::changed, nullptr, nullptr);
    }
    bool isDisposed() const { return m_disposed; }

signals:
    void changed();

private:
    bool m_disposed = false;
};
