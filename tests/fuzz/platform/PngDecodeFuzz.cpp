// PNG files through libpng as the image loader reads them.
#include "platform/ui/PngCodec.h"
#include "tests/fuzz/platform/PictureDecoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::DecodePicture(data, size, {ui::PngCodec::matches, ui::PngCodec::decode}, /*headerTellsSize=*/true);
    return 0;
}
