#pragma once
#include <QObject>
#include <QPointer>

namespace tesmor {

// A guarded pointer to a widget or object of class T that is null not only
// once the object is gone (as QPointer) but as soon as its own destructor has
// run, while its base classes are still being taken down. A widget deletes
// its children in QWidget's destructor, after the screen's own destructor
// and its members are gone: a focused editor losing the focus there sends
// editingFinished and focus changes, and a QPointer to the screen still
// answers, so a slot would run on a screen whose members have died. Whatever
// a child's signal may reach while its owner is destroyed (the focus
// leaving, a child's own destruction) holds its owner through this.
//
// How it knows: while a base's destructor runs the object is of that base's
// class, so the cast to T no longer finds a T.
template <class T>
class LivePointer
{
public:
    LivePointer() = default;
    LivePointer(T *object) : m_object(object) {} // NOLINT: as QPointer, made from `this`

    // The object while it is whole, nullptr once its destructor has run.
    T *get() const { return dynamic_cast<T *>(m_object.data()); }
    T *operator->() const { return get(); }
    T &operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    // As a QPointer for what outlives the destructor's start (a queued call
    // whose context it is).
    QPointer<T> pointer() const { return QPointer<T>(get()); }

private:
    QPointer<QObject> m_object;
};

} // namespace tesmor
