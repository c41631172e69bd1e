#pragma once
#include "ponude/models/vendor_profile.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>

class DocParseApi;
class DocParseProfilesVM;
class NeuIconAction;
class Preferences;
class QVBoxLayout;
struct CatalogueFormDialog;

// "Vendor profili": the stored profiles, each opened in an editor that can
// try the patterns on a pasted text before saving.
class DocParseProfilesScreen : public QWidget
{
    Q_OBJECT
public:
    DocParseProfilesScreen(DocParseApi &api, Preferences &prefs, QWidget *parent = nullptr);
    ~DocParseProfilesScreen() override;

    QCoro::Task<void> _load();
    void _openEditor(std::optional<VendorProfile> profile);

    // For tests.
    DocParseProfilesVM *vm() const { return m_vm; }
    NeuIconAction *newButton() const { return m_new; }
    std::shared_ptr<CatalogueFormDialog> openDialog() const { return m_dialog; }

private:
    void rebuild();

    DocParseProfilesVM *m_vm;
    NeuIconAction *m_new = nullptr;
    QVBoxLayout *m_list = nullptr;
    QWidget *m_spinner = nullptr;
    std::shared_ptr<CatalogueFormDialog> m_dialog;
};
