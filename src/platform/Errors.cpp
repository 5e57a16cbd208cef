/*
 * Builds message texts: formats printf patterns, turns errno values into French causes and maps
 * the exception in flight to its message. SystemErrorCause falls back on FormatMessage for a code
 * it has no words for.
 */
#include "platform/Errors.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <vector>

namespace vantile {

std::string FormatMessage(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    va_list copy;
    // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
    // second pass.
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, pattern, copy);
    va_end(copy);
    std::string out;
    // A failed format (negative) or an empty one gives an empty string.
    if (needed > 0) {
        std::vector<char> buffer(static_cast<size_t>(needed) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), pattern, args);
        out.assign(buffer.data(), static_cast<size_t>(needed));
    }
    va_end(args);
    return out;
}

std::string SystemErrorCause(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return "disque plein";
    case EACCES:
    case EPERM:
        return "accès refusé";
    case EROFS:
        return "système de fichiers en lecture seule";
    case ENAMETOOLONG:
        return "nom trop long";
    case ENOENT:
    case ENOTDIR:
        return "dossier introuvable";
    case EISDIR:
        return "un dossier porte ce nom";
    case ELOOP:
        return "trop de liens symboliques";
    case EIO:
        return "erreur d'entrée-sortie";
    default:
        return FormatMessage("erreur système %d", error);
    }
}

std::string CurrentErrorMessage() {
    try {
        // Rethrows the exception being handled so the clauses below can sort it by type; with none
        // in flight this ends in std::terminate. Exception must be caught before its base,
        // std::exception.
        throw;
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::bad_alloc&) {
        return msg::OutOfMemory;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Erreur inattendue";
    }
}

} // namespace vantile
