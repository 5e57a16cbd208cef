/*
 * Sets up the process, gives Main a Console tied to the terminal when one can be opened, and
 * returns Main's status as the exit code.
 */
#include "cli/CliRun.h"
#include "convert/StartUp.h"
#include "platform/Interrupt.h"
#include "platform/MemoryReuse.h"
#ifdef VANTILE_WITH_METAFILE
#include "metafile/MetafileModule.h"
#endif

#include <cstdio>

#include <unistd.h>

int main(int argc, char** argv) {
    vantile::InstallStopSignals();
    vantile::KeepFreedMemoryForReuse();
#ifdef VANTILE_WITH_METAFILE
    vantile::RegisterAllFormats(vantile::metafile::ModuleKinds());
#else
    vantile::RegisterAllFormats();
#endif
    vantile::cli::Console console;
    // Questions are asked on the terminal itself, whatever standard input and
    // standard error were redirected to.
    std::FILE* terminal = std::fopen("/dev/tty", "r+");
    // If the open fails, the Console defaults stand: interactiveInput stays false, so
    // ConsolePrompts answers without asking and never reads standard input.
    if (terminal != nullptr) {
        console.in = terminal;
        console.question = terminal;
        console.interactiveInput = true;
    }
    console.progress = ::isatty(STDERR_FILENO) != 0;
    const int status = vantile::cli::Main(std::vector<std::string>(argv + 1, argv + argc), console);
    if (terminal != nullptr)
        std::fclose(terminal);
    return status;
}
