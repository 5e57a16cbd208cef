#include "cli/CliRun.h"
#include "convert/StartUp.h"
#include "platform/Interrupt.h"
#ifdef VANTILE_WITH_METAFILE
#include "metafile/MetafileModule.h"
#endif

#include <unistd.h>

int main(int argc, char** argv) {
    vantile::InstallStopSignals();
#ifdef VANTILE_WITH_METAFILE
    vantile::RegisterAllFormats(vantile::metafile::ModuleKinds());
#else
    vantile::RegisterAllFormats();
#endif
    vantile::cli::Console console;
    console.interactiveInput = ::isatty(STDIN_FILENO) != 0;
    console.progress = ::isatty(STDERR_FILENO) != 0;
    return vantile::cli::Main(std::vector<std::string>(argv + 1, argv + argc), console);
}
