#pragma once
// A folder chooser that records the titles it was asked with and answers
// what the test put in `answer` (nothing: cancelled).
#include "core/files/folder_resolver.h"

#include <QStringList>
#include <memory>
#include <optional>

struct ScriptedChooser
{
    std::shared_ptr<QStringList> asked = std::make_shared<QStringList>();
    std::shared_ptr<std::optional<QString>> answer = std::make_shared<std::optional<QString>>();
    FolderChooser fn() const
    {
        return [asked = asked, answer = answer](QString title) -> QCoro::Task<std::optional<QString>> {
            asked->append(title);
            co_return std::optional<QString>(*answer);
        };
    }
};
