#pragma once
#include <string>

// One video embedded in a rich news text: its id and its cover picture.
struct NewsRichVideo {
    std::string data_vid;
    std::string imageUrl;
};
