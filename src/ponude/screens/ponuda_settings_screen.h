#pragma once
#include <memory>

namespace tesmor {
class WorkGroup;
}
#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <functional>

class CompanyProfileApi;
class CompanyProfileStore;
class CompanyProfileVM;
class DsText;
class HeaderPreview;
class ListLoadFailure;
class NeuField;
class NeuIconAction;
class PonudaApi;
class Preferences;
class QScrollArea;
class QSlider;
class QStackedLayout;
class NeuDropdown;
class WidthSwitch;

// "Profil tvrtke": the company data of the documents' header, its style with
// a live preview, the logo, and for managers and administrators the offers'
// minimal margin and payment data.
class PonudaSettingsScreen : public QWidget
{
    Q_OBJECT
public:
    // Answers the chosen image's path, or an empty text.
    using LogoChooser = std::function<QString(QWidget *parent)>;

    PonudaSettingsScreen(CompanyProfileApi &profileApi, CompanyProfileStore &store, PonudaApi &ponudaApi,
                         Preferences &prefs, QWidget *parent = nullptr);
    ~PonudaSettingsScreen() override;
    void setLogoChooser(LogoChooser chooser) { m_chooser = std::move(chooser); }

    QCoro::Task<void> _pickAndUploadLogo();

    // For tests.
    CompanyProfileVM *vm() const { return m_vm; }
    QList<NeuField *> companyFields() const { return m_companyFields; }
    QList<NeuField *> settingsFields() const { return m_settingsFields; }
    QList<QSlider *> sliders() const { return m_sliders; }
    QList<NeuDropdown *> weightLists() const { return m_weights; }
    HeaderPreview *preview() const { return m_preview; }
    NeuIconAction *appBarSave() const { return m_save; }
    QWidget *uploadButton() const { return m_upload; }
    QWidget *refreshLogoButton() const { return m_refreshLogo; }
    // Why the last logo upload was refused; hidden after a stored one.
    DsText *logoRefusalText() const { return m_logoRefusal; }
    QWidget *saveProfileButton() const { return m_saveProfile; }
    QWidget *saveStyleButton() const { return m_saveStyle; }
    // Why the profile cannot be changed by the signed-in user (shown while
    // their role may not); hidden otherwise.
    QWidget *rightsNote() const { return m_rightsNote; }
    QWidget *paymentBlock() const { return m_payment; }
    bool twoColumns() const;

private:
    void build();
    void rebuild();
    void buildContent();
    void fillFields();
    void readForm();
    // Whether one of `fields` is past its limit: then its refusal is shown
    // and nothing is to be saved.
    bool refusedPastLimits(const QList<NeuField *> &fields);

    CompanyProfileVM *m_vm;
    LogoChooser m_chooser;
    QStackedLayout *m_stack = nullptr;
    ListLoadFailure *m_failure = nullptr;
    NeuIconAction *m_save = nullptr;
    QWidget *m_content = nullptr;
    WidthSwitch *m_columns = nullptr;
    QList<NeuField *> m_companyFields;
    QList<NeuField *> m_settingsFields;
    QList<QSlider *> m_sliders;
    QList<QWidget *> m_sliderValues;
    QList<NeuDropdown *> m_weights;
    HeaderPreview *m_preview = nullptr;
    QWidget *m_logoBox = nullptr;
    DsText *m_logoRefusal = nullptr;
    QWidget *m_upload = nullptr;
    QWidget *m_refreshLogo = nullptr;
    QWidget *m_saveProfile = nullptr;
    QWidget *m_saveStyle = nullptr;
    QWidget *m_rightsNote = nullptr;
    QWidget *m_payment = nullptr;
    bool m_filling = false;
    // Every control that saves the profile or its settings (the app bar's,
    // "Spremi profil tvrtke", "Spremi izgled", "Spremi podatke"), rebuilt
    // ones too: a press of any keeps all inert until its save has ended.
    std::shared_ptr<tesmor::WorkGroup> m_saveWork;
    int m_saveWorkListener = -1;
};
