#pragma once
#include "app/widgets/neu_tap_surface.h"
#include "servisni_obrazac/models/servis_form.h"

#include <functional>

class NeuIconAction;
class DsSpinner;

// One service document of the list: its icon (a red PDF icon when it has a
// PDF), the device, the customer line, the date, point of sale and warranty,
// and the "Opcije" menu (Detalji, Otvori PDF, Obrisi). A tap elsewhere opens
// the details; pressed in while the pointer is over it. While busy it takes
// no taps and its menu shows a spinner.
class NeuServisDocCard : public NeuTapSurface
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> details;
        std::function<void()> pdf;
        std::function<void()> remove;
    };
    NeuServisDocCard(ServisForm form, Actions actions, bool busy, QWidget *parent = nullptr);

    const ServisForm &form() const { return m_form; }
    bool busy() const { return m_busy; }
    void setBusy(bool busy);
    QWidget *menuButton() const;
    QStringList infoTexts() const { return m_info; }
    // Opens the options menu as its button does.
    void openMenu();

private:
    ServisForm m_form;
    Actions m_actions;
    bool m_busy = false;
    QStringList m_info;
    NeuIconAction *m_menu = nullptr;
    DsSpinner *m_spinner = nullptr;
};
