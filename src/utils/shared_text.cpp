#include "utils/shared_text.h"

#include <QByteArray>

namespace tesmor::detail {

SharedTextRef SharedTextRef::make(QString text)
{
    return SharedTextRef(new SharedTextNode{{1}, std::move(text)});
}

SharedTextRef SharedTextRef::immortal(QString text)
{
    return SharedTextRef(new SharedTextNode{{-1}, std::move(text)});
}

void SharedTextRef::release() noexcept
{
    if (!m_node || m_node->ref.load(std::memory_order_relaxed) < 0)
        return;
    // The last owner frees the node; acquire so that it sees every write
    // other owners made before letting go.
    if (m_node->ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete m_node;
    m_node = nullptr;
}

const QString &nullString() noexcept
{
    static const QString none;
    return none;
}

} // namespace tesmor::detail

char *toString(const SharedText &t)
{
    return qstrdup(('"' + t.str() + '"').toUtf8().constData());
}

char *toString(const OptionalText &t)
{
    return qstrdup(t ? ('"' + *t + '"').toUtf8().constData() : "nullopt");
}
