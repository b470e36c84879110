// Replies of the news interface come from the network: any bytes must give
// News rows (or none) that every page can read, without crashing or reading
// out of bounds.
#include "tests/fuzz/app/NewsRows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static constexpr unsigned kKinds[] = {WNNewsAPI::kRecommend,    WNNewsAPI::kMenuNews, WNNewsAPI::kFocus,
                                          WNNewsAPI::kFollowedNews, WNNewsAPI::kRelated,  WNNewsAPI::kDetail};
    fuzzsupport::ReadNewsReply("news", kKinds, data, size);
    return 0;
}
