#pragma once
// A screen that runs imports. The shell hands its flow the application's
// notices when it builds the screen (makeScreen), so that an import the user
// leaves still tells its outcome.
namespace imports {

class ImportFlow;

class ImportScreen
{
public:
    virtual ~ImportScreen() = default;
    virtual ImportFlow &importFlow() = 0;
};

} // namespace imports
