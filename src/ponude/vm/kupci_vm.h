#pragma once
#include "core/offers/kupac.h"
#include "ponude/utils/catalogue_rules.h"
#include "core/api/state/debounced_list_vm.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

class PonudaApi;

// The customer list: loaded from the server for the search text (320 ms
// after the last change of the field), sorted here when it arrives.
class KupciVM : public DebouncedListVM
{
    Q_OBJECT
public:
    explicit KupciVM(PonudaApi &api, QObject *parent = nullptr);

    // Loads and sorts; only the newest of overlapping loads is applied.
    QCoro::Task<void> fetch() override;
    void setSortKey(ponude::catalogue::KupciSortBy key);
    void toggleDirection();

    const QList<Kupac> &kupci() const { return m_kupci; }
    ponude::catalogue::KupciSortBy sortKey() const { return m_sortKey; }
    bool descending() const { return m_descending; }

private:
    PonudaApi &m_api;
    QList<Kupac> m_kupci;
    ponude::catalogue::KupciSortBy m_sortKey = ponude::catalogue::KupciSortBy::naziv;
    bool m_descending = false;
};
