#include "convert/WriteSteps.h"

#include "image/Bitmap.h"
#include "image/Picture.h"
#include "platform/SafeFile.h"

namespace vantile {

void WriteBmpStep(TPicture& working, TStream& out, const std::filesystem::path&,
                  const ConversionSettings&, Prompts&) {
    working.Bitmap().SaveToStream(out);
}

void WriteThroughTemporary(const std::filesystem::path& fileName,
                           const std::function<void(TStream&)>& write) {
    WriteFileSafely(fileName, write);
}

} // namespace vantile
