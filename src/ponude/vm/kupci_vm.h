#pragma once
#include "core/offers/kupac.h"
#include "ponude/utils/catalogue_rules.h"
#include "core/api/state/debounced_list_vm.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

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
    // A new customer (without `kupac`) or a change of one (`kupac` as the list
    // holds it, with the three texts its dialog edits; the rest is kept); then
    // deleting one. Each answers the failure's text ("Greška: " and why),
    // nothing once the server took it. The list shows no busy state meanwhile.
    QCoro::Task<std::optional<QString>> saveKupac(std::optional<Kupac> kupac, QString naziv, QString adresa,
                                                  QString oib);
    QCoro::Task<std::optional<QString>> deleteKupac(qint64 id);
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
