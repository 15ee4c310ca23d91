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
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace
{

class EWindowModule : public std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The module is looked for beside the program, where the build leaves it, then in
// ../lib/mailreader/, where an install puts it (the program in bin/). Both folders come from the
// program's own resolved location and never from the current folder or the environment: another
// user could have put a module of theirs there, and it would run with this user's rights.
std::vector<std::string> WindowModuleFolders()
{
    const std::string program = os::ExecutablePath();
    const std::size_t slash = program.rfind('/');
    if (slash == std::string::npos)
        throw EWindowModule("the program's own location is unknown");
    const std::string folder = program.substr(0, slash);
    const std::size_t up = folder.rfind('/');
    const std::string prefix = up == std::string::npos ? std::string() : folder.substr(0, up);
    return { folder, prefix + "/lib/mailreader" };
}

std::unique_ptr<TUiBackend> LoadWindowBackend(int &argc, char **argv)
{
    const std::vector<std::string> folders = WindowModuleFolders();
    // The first module that is there is the one: one that is there but fails to load is reported
    // as it is, never passed over for another.
    std::string path;
    for (const std::string &folder : folders) {
        std::error_code ignored;
        if (std::filesystem::exists(folder + "/" + kWindowModuleFile, ignored)) {
            path = folder + "/" + kWindowModuleFile;
            break;
        }
    }
    if (path.empty())
        throw EWindowModule(std::string("no ") + kWindowModuleFile + " in " + folders[0] + " or " + folders[1]);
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
