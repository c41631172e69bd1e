#pragma once
#include "core/files/desktop_opener.h"

#include <QWidget>

class NeuIconAction;
class Preferences;
class QStackedLayout;
class QVBoxLayout;
class ServisApi;
class ServisDetaljiVM;

// "Detalji dokumenta": one service document read fresh from the server,
// pushed over the documents list; opens its PDF.
class ServisDokumentDetaljiScreen : public QWidget
{
    Q_OBJECT
public:
    ServisDokumentDetaljiScreen(ServisApi &api, Preferences &prefs, qint64 userId, qint64 formId,
                                FileOpener opener = {}, QWidget *parent = nullptr);
    ~ServisDokumentDetaljiScreen() override;

    ServisDetaljiVM *vm() const { return m_vm; }
    NeuIconAction *refreshButton() const { return m_refresh; }
    // 0 spinner, 1 "Nema podataka", 2 the record.
    int contentIndex() const;
    // The record's page as built last (tests read its texts).
    QWidget *recordPage() const { return m_recordPage; }
    QWidget *openPdfButton() const { return m_openPdf; }

private:
    void rebuild();

    ServisDetaljiVM *m_vm;
    NeuIconAction *m_refresh;
    QStackedLayout *m_content;
    QVBoxLayout *m_recordBox;
    QWidget *m_recordPage = nullptr;
    QWidget *m_openPdf = nullptr;
};
