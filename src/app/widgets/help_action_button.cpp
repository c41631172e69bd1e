/*
 * Builds a soft icon button whose look comes from one parameter set handed to the base
 * constructor, and whose press starts the help dialog for the stored key and title without waiting
 * for it to close.
 */
#include "app/widgets/help_action_button.h"
#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/help_texts.h"
#include "utils/coro_utils.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace {
NeuSoftButton::Params helpParams(bool compact)
{
    NeuSoftButton::Params p;
    p.icon = TesmorIcon::helpOutline;
    p.iconSize = compact ? 18 : 20;
    p.fg = tesmor::withAlpha(tesmor::argb(TesmorTokens::brandOrange), 220);
    // Icon and padding shrink together: compact gives 18 + 2 * 8 = 34 across, the normal size 20 +
    // 2 * 10 = 40.
    const int pad = compact ? 8 : 10;
    p.padding = QMargins(pad, pad, pad, pad);
    p.corner = 12;
    p.depth = 2;
    p.strokeBorder = true;
    p.surfaceIntensity = 0.25;
    p.tooltip = QStringLiteral("Pomoć");
    return p;
}
} // namespace

HelpActionButton::HelpActionButton(const QString &helpKey, const QString &title, bool compact, QWidget *parent)
    : NeuSoftButton(helpParams(compact), parent), m_key(helpKey), m_title(title)
{
    setOnPressed([this] {
        // The dialog is modal over the window; nothing waits for it here.
        tesmor::fireAndForget(showHelpDialog(this, m_key, m_title), "help dialog");
    });
}
