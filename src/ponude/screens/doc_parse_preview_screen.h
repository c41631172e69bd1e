#pragma once
#include "core/files/folder_resolver.h"
#include "utils/file_opener.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

class CompanyProfileStore;
class DocParseApi;
class DocParsePreviewVM;
class NeuSoftButton;
class NeuIconAction;
class PonudaApi;
class Preferences;
class QScrollArea;
class QTableWidget;
class QWidget;

// "Import ponude (PDF)": a supplier's PDF read by the server's vendor
// profiles, its items corrected here and saved as a draft offer; a document
// no profile reads opens the teach wizard.
class DocParsePreviewScreen : public QWidget
{
    Q_OBJECT
public:
    // How the screen asks for a file and a folder and opens what it wrote;
    // tests give canned answers.
    struct Platform
    {
        std::function<QCoro::Task<std::optional<QString>>()> choosePdf;
        FolderChooser chooseFolder;
        FileOpener openFile;
    };
    // `store`: the company profile, whose name the teach wizard never takes
    // for the supplier's.
    DocParsePreviewScreen(DocParseApi &api, PonudaApi &ponude, CompanyProfileStore &store, Preferences &prefs,
                          Platform platform = {}, QWidget *parent = nullptr);
    ~DocParsePreviewScreen() override;

    QCoro::Task<void> _pickAndParse();

    // For tests.
    DocParsePreviewVM *vm() const { return m_vm; }
    NeuSoftButton *pickButton() const { return m_pick; }
    NeuSoftButton *saveButton() const { return m_save; }
    QTableWidget *itemsTable() const { return m_table; }
    QWidget *content() const;

private:
    void scheduleRebuild();
    void rebuild();
    QWidget *statusCard();
    QWidget *manualVendorCard();
    QWidget *documentCard();
    QWidget *itemsCard();
    QCoro::Task<std::optional<QString>> openTeach(QString rawText, qint64 userId, QString ownCompany);
    QCoro::Task<void> openProfiles();

    DocParseApi &m_api;
    Preferences &m_prefs;
    Platform m_platform;
    DocParsePreviewVM *m_vm;
    NeuSoftButton *m_save = nullptr;
    NeuSoftButton *m_pick = nullptr;
    NeuIconAction *m_profiles = nullptr;
    QScrollArea *m_scroll = nullptr;
    // The scroll area keeps one host and only the page inside it changes:
    // replacing the area's widget would put its bar back to the top.
    QWidget *m_pageHost = nullptr;
    QWidget *m_page = nullptr;
    QWidget *m_spinner = nullptr;
    QTableWidget *m_table = nullptr;
    bool m_rebuildPending = false;
};
