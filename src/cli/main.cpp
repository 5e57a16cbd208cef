#include "convert/StartUp.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    vantile::RegisterAllFormats();
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("vantile-cli 0.1.0\n");
        return 0;
    }
    std::printf("Usage : vantile-cli [options] -o DOSSIER FICHIER...\n");
    return argc > 1 && std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
}
