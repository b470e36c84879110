// JPEG files through libjpeg-turbo as the image loader reads them. The size
// is not compared with the header reader's: libjpeg also takes files whose
// frame header follows bytes it skips.
#include "platform/ui/JpegCodec.h"
#include "tests/fuzz/platform/PictureDecoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::DecodePicture(data, size, {ui::JpegCodec::matches, ui::JpegCodec::decode}, /*headerTellsSize=*/false);
    return 0;
}
