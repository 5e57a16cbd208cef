#include "convert/WriteSteps.h"

#include "image/Bitmap.h"
#include "image/Picture.h"
#include "platform/Errors.h"

#include <atomic>
#include <system_error>
#include <unistd.h>

namespace vantile {

void WriteBmpStep(TPicture& working, const std::filesystem::path& fileName,
                  const ConversionSettings&, Prompts&) {
    working.Bitmap().SaveToFile(fileName);
}

namespace {

std::filesystem::path TemporaryNameFor(const std::filesystem::path& fileName) {
    static std::atomic<unsigned> counter{0};
    // Hidden, beside the final file (same filesystem, so the rename is atomic),
    // and unique per process and call so parallel conversions never share one.
    std::string name(1, '.');
    name.append(fileName.filename().string())
        .append(1, '.')
        .append(std::to_string(::getpid()))
        .append(1, '-')
        .append(std::to_string(counter++))
        .append(".part");
    return fileName.parent_path() / name;
}

} // namespace

void WriteThroughTemporary(const std::filesystem::path& fileName,
                           const std::function<void(const std::filesystem::path&)>& write) {
    const std::filesystem::path temporary = TemporaryNameFor(fileName);
    try {
        write(temporary);
        std::error_code error;
        std::filesystem::rename(temporary, fileName, error);
        if (error)
            throw EFCreateError(FormatMessage(msg::CannotCreateFile, fileName.c_str()));
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw;
    }
}

} // namespace vantile
