#pragma once
#include "db/user_rights.h"
#include "features/wholesale/models/wholesale_models.h"
#include "features/wholesale/utils/wholesale_format.h"
#include "features/wholesale/vm/wholesale_exclusion_rules_vm.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class NeuPrimaryButton;
class NeuIconAction;
class QVBoxLayout;
class WholesaleApi;

// The exclusion rules of the wholesale analysis: every rule, active or not,
// with adding, editing and deleting, each change sent to the server and the
// list read again after it (the state is WholesaleExclusionRulesVM). The
// rules act at the next import.
class WholesaleExclusionRulesDialog : public QWidget
{
    Q_OBJECT
public:
    explicit WholesaleExclusionRulesDialog(WholesaleApi &api, QWidget *parent = nullptr);
    ~WholesaleExclusionRulesDialog() override;

    // Opens the dialog over the window of `context` and waits until it closes.
    // The rules are shared settings: only a manager is offered to change them.
    static QCoro::Task<void> open(const QWidget *context, WholesaleApi &api, UserRights rights);
    // Whether adding, editing and deleting are offered (they are by default).
    void setMayChange(bool may);

    // Stores a draft for the editor: no value once stored, else the refusal
    // the editor shows while it stays open.
    using Submit = std::function<QCoro::Task<std::optional<QString>>(wholesale::RuleDraft)>;
    // The editor: the draft once `submit` stored it (without one, once it
    // reads), or none when it was cancelled. Tests replace it.
    using Editor = std::function<QCoro::Task<std::optional<wholesale::RuleDraft>>(
        const QWidget *context, std::optional<WholesaleExclusionRule> initial, Submit submit)>;
    void setEditor(Editor editor) { m_editor = std::move(editor); }
    static QCoro::Task<std::optional<wholesale::RuleDraft>> openEditor(const QWidget *context,
                                                                       std::optional<WholesaleExclusionRule> initial,
                                                                       Submit submit = {});

    QCoro::Task<void> loadRules();
    QCoro::Task<void> createRule();
    QCoro::Task<void> editRule(WholesaleExclusionRule rule);
    // True once stored.
    QCoro::Task<bool> saveDraft(wholesale::RuleDraft draft);
    QCoro::Task<void> deleteRule(WholesaleExclusionRule rule);

    bool loading() const { return m_vm->loading(); }
    bool saving() const { return m_vm->saving(); }
    const std::optional<QString> &error() const { return m_vm->error(); }
    const std::vector<WholesaleExclusionRule> &rules() const { return m_vm->rules(); }
    NeuPrimaryButton *addButton() const { return m_add; }
    NeuIconAction *refreshButton() const { return m_refresh; }
    // The edit and delete buttons of the shown rules, in list order.
    QList<NeuIconAction *> rowButtons() const { return m_rowButtons; }

    QSize sizeHint() const override { return QSize(920, 560); }

private:
    Submit submitter();
    void rebuild();
    QWidget *ruleRow(const WholesaleExclusionRule &rule);

    Editor m_editor;
    WholesaleExclusionRulesVM *m_vm;

    QWidget *m_count = nullptr;
    NeuIconAction *m_refresh = nullptr;
    NeuPrimaryButton *m_add = nullptr;
    QWidget *m_errorLine = nullptr;
    QVBoxLayout *m_listArea = nullptr;
    QList<NeuIconAction *> m_rowButtons;
    bool m_mayChange = true;
};
