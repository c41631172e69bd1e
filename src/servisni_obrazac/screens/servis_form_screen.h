#pragma once
#include "core/files/desktop_opener.h"
#include "core/files/folder_resolver.h"
#include "servisni_obrazac/vm/servis_form_state.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include "app/theme/neu_style.h"

#include <functional>

class NeuField;
class NeuSurface;
class NeuPrimaryButton;
class QBoxLayout;
class QScrollArea;
class QVBoxLayout;
class NeuSwitch;
class TesmorMetricChip;
class Preferences;
class ServisApi;
class UserActivityLogger;

// "Servisni obrazac": a device handed in for service; one button stores the
// form, writes its PDF into the chosen folder and opens it.
class ServisFormScreen : public QWidget, public ServisFormUi
{
    Q_OBJECT
public:
    // Without a chooser or an opener the platform's folder dialog and
    // default application are used.
    ServisFormScreen(ServisApi &api, Preferences &prefs, UserActivityLogger &logger, FolderChooser chooser = {},
                     FileOpener opener = {}, QWidget *parent = nullptr);
    ~ServisFormScreen() override;

    ServisFormState *state() const { return m_state; }
    // The text field of a value key ("ime", "model", …).
    NeuField *field(const QString &key) const { return m_fields.value(key); }
    NeuField *handOverDateField() const { return m_handOver; }
    NeuField *purchaseDateField() const { return m_purchase; }
    NeuSwitch *warrantySwitch() const { return m_warranty; }
    QList<TesmorMetricChip *> damageChips() const { return m_damageChips; }
    QList<TesmorMetricChip *> accessoryChips() const { return m_accessoryChips; }
    NeuPrimaryButton *saveButton() const { return m_save; }
    bool twoColumns() const { return m_twoColumns; }

    // ServisFormUi
    void showSnack(const QString &message, ServisSnack kind) override;
    void pointAt(const QString &field) override;
    QCoro::Task<bool> askForFolder(QString missingFolder) override;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void rebuild();
    void arrange();
    QCoro::Task<void> pickDate(bool purchase);
    // The day typed into a date field, stored when it reads as one.
    void takeTypedDate(bool purchase);

    ServisFormState *m_state;
    QHash<QString, NeuField *> m_fields;
    NeuField *m_handOver = nullptr;
    NeuField *m_purchase = nullptr;
    QWidget *m_purchaseRow = nullptr;
    NeuSwitch *m_warranty = nullptr;
    NeuSurface *m_warrantyPanel = nullptr;
    std::function<NeuStyle(const QWidget *)> m_warrantyStyle;
    QWidget *m_saveHost = nullptr;
    QList<TesmorMetricChip *> m_damageChips;
    QList<TesmorMetricChip *> m_accessoryChips;
    NeuPrimaryButton *m_save = nullptr;
    QWidget *m_content = nullptr;
    QBoxLayout *m_columns = nullptr;
    QList<QBoxLayout *> m_pairs;
    QScrollArea *m_scroll = nullptr;
    bool m_twoColumns = false;
    bool m_started = false;
    bool m_shownBusy = false;
};
