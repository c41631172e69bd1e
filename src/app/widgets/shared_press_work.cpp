/*
 * Puts pressable controls of two types into one work group, either from a list or through a string
 * key. groupOf and setGroup hide the difference between the types, and a null group is taken as
 * "not a pressable".
 */
#include "app/widgets/shared_press_work.h"

#include "app/widgets/neu_tap_surface.h"
#include "app/widgets/tesmor_pressable.h"
#include "utils/work_group.h"

#include <QHash>
#include <QString>
#include <memory>

namespace {
std::shared_ptr<tesmor::WorkGroup> groupOf(QWidget *w)
{
    if (auto *p = qobject_cast<TesmorPressable *>(w))
        return p->workGroup();
    if (auto *s = qobject_cast<NeuTapSurface *>(w))
        return s->workGroup();
    return nullptr;
}

void setGroup(QWidget *w, std::shared_ptr<tesmor::WorkGroup> group)
{
    if (auto *p = qobject_cast<TesmorPressable *>(w))
        p->setWorkGroup(std::move(group));
    else if (auto *s = qobject_cast<NeuTapSurface *>(w))
        s->setWorkGroup(std::move(group));
}
} // namespace

bool sharePressWork(const QList<QWidget *> &controls)
{
    // Checked in a pass of its own before a group is set, so a list that fails leaves its controls
    // as they were.
    for (QWidget *w : controls)
        if (!groupOf(w))
            return false;
    if (controls.isEmpty())
        return true;
    const std::shared_ptr<tesmor::WorkGroup> group = groupOf(controls.first());
    for (QWidget *w : controls)
        setGroup(w, group);
    return true;
}

bool joinPressWork(QWidget *control, const QString &key)
{
    // Held weakly: a group lives while a control or a running task holds it.
    static QHash<QString, std::weak_ptr<tesmor::WorkGroup>> groups;
    const std::shared_ptr<tesmor::WorkGroup> own = groupOf(control);
    if (!own)
        return false;
    // A live group under the key wins over the control's own; an expired entry falls through and
    // is replaced by the insert below.
    if (const std::shared_ptr<tesmor::WorkGroup> shared = groups.value(key).lock()) {
        setGroup(control, shared);
        return true;
    }
    if (groups.size() > 512)
        groups.removeIf([](const auto &entry) { return entry.value().expired(); });
    groups.insert(key, own);
    return true;
}
