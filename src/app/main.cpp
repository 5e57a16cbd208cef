/*
 * Starts the program: RunApplication does the work and gives the exit code.
 */
#include "app/Application.h"

int main(int argc, char** argv) {
    return vantile::RunApplication(argc, argv);
}
