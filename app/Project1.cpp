// The program's start: the window, or a console mode, as the command line asks. The window's
// backend comes from the window module (WindowModule.h), loaded only when the window opens.
#include "app/Program.h"
#include "os/Module.h"
#include "os/Program.h"
#include "os/SecretMemory.h"
#include "os/System.h"
#include "os/TempFiles.h"
#include "ui/UiBackend.h"
#include "ui/WindowModule.h"

#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace
{

class EWindowModule : public std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The module is looked for beside the program, whatever the current folder.
std::unique_ptr<TUiBackend> LoadWindowBackend(int &argc, char **argv)
{
    std::string path = os::ExecutablePath();
    path = path.substr(0, path.rfind('/') + 1) + kWindowModuleFile;
    std::string error;
    void *entry = os::ModuleSymbol(path, kWindowBackendEntry, error);
    if (!entry)
        throw EWindowModule(error);
    auto make = reinterpret_cast<TMakeWindowBackend>(entry);
    return std::unique_ptr<TUiBackend>(make(&argc, argv));
}

} // namespace

int main(int argc, char **argv)
{
    os::RecordMainThread();
    // In the window too: the toolkit leaves these signals at their default, which would end the
    // program with an attachment half written.
    os::RemovePartialFilesOnFatalSignals();
    // The password lives in this process's memory: a core dump would write it to disk.
    os::DisableCoreDumps();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto environment = [](const std::string &name) -> std::optional<std::string> {
        const char *value = std::getenv(name.c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    try {
        return RunProgram(arguments, environment, std::cout, std::cerr,
            [&]() -> std::unique_ptr<TUiBackend> { return LoadWindowBackend(argc, argv); });
    } catch (const EWindowModule &error) {
        std::cerr << "mailreader: the window cannot open: " << error.what() << "\n";
        return 1;
    }
}
