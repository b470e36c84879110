// One rich news body built from its HTML (parse, walk, attachments, text
// layout) against libxml2 parsing the same HTML alone. Usage:
//   news_body_bench REPLY.json... [--rounds N]
// Takes the largest rich article of the demo-service replies given and
// prints "article", "bytes", "parse_us" and "layout_us" (per body) and
// their "ratio". Its pictures are put in the memory cache first, so no
// picture is fetched.
#include <libxml/HTMLparser.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>

#include <nlohmann/json.hpp>

#include "Classes/News/WNNewsRichTextBuilder.h"
#include "Classes/News/WNRichTextLabel.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageCache.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Article {
    std::string id;
    std::string html;
};

Article largestArticle(int argc, char** argv) {
    Article largest;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--rounds") {
            ++i;
            continue;
        }
        std::ifstream in(argv[i]);
        nlohmann::json data = nlohmann::json::parse(in)["data"];
        nlohmann::json list = data.contains("entries") ? data["entries"] : nlohmann::json::array({data});
        for (const auto& article : list) {
            std::string html = article.value("content", "");
            if (article.value("newsType", -1) == 0 && html.size() > largest.html.size())
                largest = {article["id"].dump(), html};
        }
    }
    return largest;
}

// Every picture address of the body answered from the memory cache.
void cachePictures(std::string& html) {
    html = std::regex_replace(html, std::regex(R"(\{host\})"), "127.0.0.1:9");
    auto picture = ui::Image::fromPixels(2, 2, std::vector<uint8_t>(16, 200));
    std::regex address(R"(https?://[^"'\s]+)");
    for (std::sregex_iterator it(html.begin(), html.end(), address), end; it != end; ++it)
        ui::ImageCache::shared().storeImage(it->str(), picture);
}

template <class Work>
double microsecondsPerRound(int rounds, Work work) {
    auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) work();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / rounds;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 2000;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--rounds") rounds = std::atoi(argv[i + 1]);
    Article article = largestArticle(argc, argv);
    if (article.html.empty()) {
        std::cerr << "no rich article in the replies given" << std::endl;
        return 1;
    }
    cachePictures(article.html);
    const std::string& html = article.html;
    auto parse = [&] {
        int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
        xmlFreeDoc(htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8", options));
    };
    auto layout = [&] {
        WNNewsRichTextBuilder builder({535, 4, 490, 490, 277, 45}, ui::Font::systemFont(14), {}, {});
        WNRichTextLabel label;
        label.setRuns(builder.build(html), 535, ui::Font::systemFont(14), 4);
    };
    parse();
    layout();
    double parseUs = microsecondsPerRound(rounds, parse);
    double layoutUs = microsecondsPerRound(rounds, layout);
    std::printf("article %s\nbytes %zu\nrounds %d\nparse_us %.2f\nlayout_us %.2f\nratio %.2f\n", article.id.c_str(),
                html.size(), rounds, parseUs, layoutUs, layoutUs / parseUs);
    return 0;
}
