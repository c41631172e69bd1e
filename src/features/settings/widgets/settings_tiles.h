#pragma once
// The settings pages' shared pieces: the navigation tile (icon box, bold
// title, muted subtitle, chevron; the whole tile is the tap target), the
// label/value row of a summary and the card with a title and a refresh
// button.
#include "app/widgets/neu_tap_surface.h"

#include <QString>
#include <functional>

class DsText;
class NeuSoftButton;
class NeuSwitch;
class QVBoxLayout;

class SettingsNavTile : public NeuTapSurface
{
    Q_OBJECT
public:
    SettingsNavTile(const QString &icon, const QString &title, const QString &subtitle, std::function<void()> onTap,
                    QWidget *parent = nullptr);
    void setSubtitle(const QString &text);
    QString title() const;
    QString subtitle() const;

private:
    DsText *m_title;
    DsText *m_subtitle;
};

// A summary row: the label in a column 92 wide, muted, the value beside it.
class SettingsKvRow : public QWidget
{
    Q_OBJECT
public:
    SettingsKvRow(const QString &label, QWidget *parent = nullptr);
    void setValue(const QString &value);
    QString value() const;

private:
    DsText *m_value;
};

// A raised card: a bold title with an optional "Osvježi" button at its
// right, then the content the caller adds to layout().
class SettingsCard : public QWidget
{
    Q_OBJECT
public:
    SettingsCard(const QString &title, std::function<void()> onRefresh, QWidget *parent = nullptr);
    QVBoxLayout *content() const { return m_content; }
    void setRefreshEnabled(bool on);
    NeuSoftButton *refreshButton() const { return m_refresh; }

private:
    QVBoxLayout *m_content;
    NeuSoftButton *m_refresh = nullptr;
};

// A switch row: the label, then the switch at the right end; a click on the
// label flips the switch too. The label is the switch's accessible name.
QWidget *settingsSwitchRow(const QString &label, NeuSwitch *sw);

class QWidget;
class QLayout;
// A pushed settings page: app bar with the title, icon, actions and the back
// button (which goes back on the page stack), over a scrolling column at most
// `maxWidth` wide; `page` takes it over. Returns the column's layout.
QVBoxLayout *settingsPageShell(QWidget *page, const QString &title, const QString &icon,
                               QList<QWidget *> actions = {}, int maxWidth = 780);
