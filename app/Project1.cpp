// The program's start: the window, or a console mode, as the command line asks.
#include "app/Program.h"
#include "platform/os/System.h"
#include "platform/qt/QtBackend.h"

#include <cstdlib>
#include <iostream>

int main(int argc, char **argv)
{
    os::RecordMainThread();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto environment = [](const std::string &name) -> std::optional<std::string> {
        const char *value = std::getenv(name.c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    return RunProgram(arguments, environment, std::cout, std::cerr,
        [&]() -> std::unique_ptr<TUiBackend> { return std::make_unique<TQtBackend>(argc, argv); });
}
