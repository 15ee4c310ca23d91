// The window as a module of its own (mailreader-window.so beside the program, or in ../lib/mailreader/
// from an installed program), loaded only when the program opens the window: the command-line modes
// then start without the toolkit, which cost more than most of their work. The module resolves
// everything else against the program itself.
#pragma once

class TUiBackend;

// The module's file name and the entry point that makes its backend; the caller owns the result.
constexpr const char *kWindowModuleFile = "mailreader-window.so";
constexpr const char *kWindowBackendEntry = "MailreaderMakeWindowBackend";
using TMakeWindowBackend = TUiBackend *(*)(int *argc, char **argv);
