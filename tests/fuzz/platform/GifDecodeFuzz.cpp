// GIF files (their first frame) through giflib as the image loader reads them.
#include "platform/ui/GifDecoder.h"
#include "tests/fuzz/platform/PictureDecoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::DecodePicture(data, size, {ui::GifDecoder::matches, ui::GifDecoder::decode}, /*headerTellsSize=*/true);
    return 0;
}
