#pragma once
#include "core/files/folder_resolver.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

class DsText;
class NeuSoftButton;
class Preferences;
class QStackedLayout;

// "PDF ponude": shows, chooses and forgets the folder offer PDFs are written
// into (the preference pdf_ponude_folder), with a line that says whether the
// folder exists.
class PdfPonudeSettingsScreen : public QWidget
{
    Q_OBJECT
public:
    // Without a chooser the platform's folder dialog asks.
    explicit PdfPonudeSettingsScreen(Preferences &prefs, FolderChooser chooser = {}, QWidget *parent = nullptr);

    QCoro::Task<void> _loadFolder();
    QCoro::Task<void> _chooseFolder();
    QCoro::Task<void> _resetFolder();

    // What the screen shows, for tests.
    bool loading() const { return m_loading; }
    std::optional<QString> folder() const { return m_folder; }
    QString folderText() const;
    QString statusText() const;
    bool resetShown() const;
    QWidget *chooseButton() const { return m_choose; }
    QWidget *resetButton() const;

private:
    void rebuild();

    Preferences &m_prefs;
    FolderChooser m_chooser;
    std::optional<QString> m_folder;
    bool m_loading = true;
    QStackedLayout *m_stack = nullptr;
    DsText *m_folderText = nullptr;
    DsText *m_status = nullptr;
    QWidget *m_choose = nullptr;
    NeuSoftButton *m_reset = nullptr;
};
