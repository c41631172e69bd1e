#pragma once
#include "core/offers/dobavljac.h"
#include "core/offers/dobavljac_prijedlog.h"
#include "ponude/utils/catalogue_rules.h"
#include "core/api/state/debounced_list_vm.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class PonudaApi;

// The two supplier lists: the suppliers of the goods receipts ("Primke") and
// the offers' own draft suppliers ("Draft"), each with its own sort. The
// shown source is loaded for the search text 320 ms after the last change of
// the field, and sorted here when it arrives.
class DobavljaciVM : public DebouncedListVM
{
    Q_OBJECT
public:
    static constexpr int kPrimkeLimit = 500;

    explicit DobavljaciVM(PonudaApi &api, QObject *parent = nullptr);

    // Loads the current source; only the newest of overlapping loads applies.
    QCoro::Task<void> fetch() override;
    // A new draft supplier (no id) or a change of one, from the dialog's
    // fields (naziv, kontakt, email, telefon, adresa); then deleting one.
    // Each answers the failure's text ("Greška: " and why), nothing once the
    // server took it. The list shows no busy state meanwhile.
    QCoro::Task<std::optional<QString>> saveDobavljac(std::optional<qint64> id, QStringList fields);
    QCoro::Task<std::optional<QString>> deleteDobavljac(qint64 id);
    void setSource(ponude::catalogue::DobavljaciSource s);
    // A sort-menu key ("naziv", "kontakt", "email", "mjesto", "oib") of the
    // current source, or "toggle"; reloads.
    void chooseSort(const QString &key);

    ponude::catalogue::DobavljaciSource source() const { return m_source; }
    const QList<Dobavljac> &draft() const { return m_draft; }
    const QList<DobavljacPrijedlog> &primke() const { return m_primke; }
    int shownCount() const;
    ponude::catalogue::DraftDobavljaciSortBy draftSort() const { return m_draftSort; }
    bool draftDescending() const { return m_draftDesc; }
    ponude::catalogue::PrimkeDobavljaciSortBy primkeSort() const { return m_primkeSort; }
    bool primkeDescending() const { return m_primkeDesc; }
    bool descending() const;

private:
    PonudaApi &m_api;
    ponude::catalogue::DobavljaciSource m_source = ponude::catalogue::DobavljaciSource::primke;
    QList<Dobavljac> m_draft;
    QList<DobavljacPrijedlog> m_primke;
    ponude::catalogue::DraftDobavljaciSortBy m_draftSort = ponude::catalogue::DraftDobavljaciSortBy::naziv;
    bool m_draftDesc = false;
    ponude::catalogue::PrimkeDobavljaciSortBy m_primkeSort = ponude::catalogue::PrimkeDobavljaciSortBy::naziv;
    bool m_primkeDesc = false;
};
