// The exception family of the program. Every failure a user can meet is one of
// these, carrying the exact text shown in the error box or printed by the CLI.
#pragma once

#include <exception>
#include <string>

namespace vantile {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }

private:
    std::string message_;
};

// Stream failures: short reads, failed writes, files that cannot be opened.
class EStreamError : public Exception {
    using Exception::Exception;
};
class EReadError : public EStreamError {
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
    using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
    using EStreamError::EStreamError;
};

// Checked arithmetic and indexing.
class EIntOverflow : public Exception {
    using Exception::Exception;
};
class ERangeError : public Exception {
    using Exception::Exception;
};

// Image model failures.
class EInvalidGraphic : public Exception {
    using Exception::Exception;
};
class EInvalidGraphicOperation : public Exception {
    using Exception::Exception;
};
class EOutOfMemory : public Exception {
    using Exception::Exception;
};
class EFileError : public Exception {
    using Exception::Exception;
};

namespace msg {
inline constexpr const char* ReadError = "Erreur de lecture du flux";
inline constexpr const char* WriteError = "Erreur d'écriture du flux";
inline constexpr const char* IntOverflow = "Débordement d'entier";
inline constexpr const char* RangeError = "Erreur de vérification d'étendue";
inline constexpr const char* InvalidPixelFormat = "Format de pixel incorrect";
inline constexpr const char* ScanLineOutOfRange = "Indice ligne hors limites";
inline constexpr const char* InvalidBitmap = "Image bitmap incorrecte";
inline constexpr const char* UnknownExtension = "Extension de fichier graphique inconnue (.%s)";
inline constexpr const char* OutOfMemory = "Mémoire insuffisante";
inline constexpr const char* ImageTooLarge =
    "Image trop grande : %d x %d pixels dépasse la limite de %lld pixels";
inline constexpr const char* CannotOpenFile = "Impossible d'ouvrir le fichier %s";
// A source that cannot be loaded, named as the user gave it, with the cause.
inline constexpr const char* FileNotFound = "Fichier introuvable : %s";
inline constexpr const char* IsAFolder = "%s est un dossier";
inline constexpr const char* EmptyFile = "Fichier vide : %s";
inline constexpr const char* PermissionDenied = "Permission refusée : %s";
// An image that loaded without a single pixel is never converted.
inline constexpr const char* NoPixels = "L'image ne contient aucun pixel";
// A header whose grid the rest of the file could not fill at the best packing.
inline constexpr const char* GridExceedsData =
    "Fichier tronqué : les données ne peuvent pas remplir l'image de %lld x %lld";
inline constexpr const char* CannotCreateFile = "Impossible de créer le fichier %s";
// An output that could not be made or finished: the file asked for, then the cause.
inline constexpr const char* CannotCreateFileBecause = "Impossible de créer le fichier %s : %s";
inline constexpr const char* CannotWriteFileBecause = "Impossible d'écrire le fichier %s : %s";
inline constexpr const char* CannotCreateFolderBecause = "Impossible de créer le dossier %s : %s";
} // namespace msg

// The cause of a failed system call, in words: "disque plein", "accès refusé", ...
std::string SystemErrorCause(int error);

// printf-style formatting of a message with one or more arguments.
std::string FormatMessage(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// The user's message for the exception being handled, called from inside a
// catch block: the program's own errors give their text, memory exhaustion
// "Mémoire insuffisante", another standard exception its what().
std::string CurrentErrorMessage();

} // namespace vantile
