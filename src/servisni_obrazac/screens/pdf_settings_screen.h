#pragma once
#include "core/files/folder_resolver.h"
#include "servisni_obrazac/utils/servis_pdf_names.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

class NeuField;
class NeuSoftButton;
class Preferences;
class QLabel;
class QStackedLayout;
class QVBoxLayout;
class NeuSwitch;

// "Postavke PDF-a za servisne obrasce": the folder the intake PDFs are
// written into (stored when chosen) and how they are named (the prefix and
// five switches, stored on "Spremi postavke"), with a preview of the name.
class PdfSettingsScreen : public QWidget
{
    Q_OBJECT
public:
    // Without a chooser the platform's folder dialog asks.
    explicit PdfSettingsScreen(Preferences &prefs, FolderChooser chooser = {}, QWidget *parent = nullptr);

    void _loadSettings();
    QCoro::Task<void> _selectFolder();
    void _saveSettings();
    QString _fileNamePreview() const;
    // Whether leaving would lose the name settings changed since they were
    // read or last saved (the folder is stored when chosen).
    bool hasUnsavedWork() const { return !m_loading && m_settings != m_savedSettings; }

    // What the screen shows, for tests.
    bool loading() const { return m_loading; }
    QString folderText() const;
    QString previewText() const;
    NeuField *prefixField() const { return m_prefix; }
    QList<NeuSwitch *> switches() const { return m_switches; }
    QWidget *chooseButton() const { return m_choose; }
    NeuSoftButton *saveButton() const { return m_save; }

protected:
    void changeEvent(QEvent *e) override;

private:
    void refresh();
    void placeSaveButton();

    Preferences &m_prefs;
    FolderChooser m_chooser;
    servis::NameSettings m_settings;
    servis::NameSettings m_savedSettings; // as read or last saved
    QString m_folder;
    bool m_loading = true;
    QStackedLayout *m_stack = nullptr;
    QLabel *m_folderText = nullptr;
    QLabel *m_preview = nullptr;
    NeuField *m_prefix = nullptr;
    QList<NeuSwitch *> m_switches;
    QWidget *m_choose = nullptr;
    QWidget *m_saveHost = nullptr;
    NeuSoftButton *m_save = nullptr;
};
